// A small web site for the web-site tests, as zip entries, files on disk or a package.
#pragma once

#include "fixtures.h"

#include <QByteArray>
#include <QStringList>
#include <ostream>

// Readable texts in test failures.
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);

namespace sitefixture {

// A 16x16 PNG picture of one colour.
QByteArray pngPicture(Qt::GlobalColor color);

// index.html (CSS background rgb(1, 2, 3), picture pic.png), page2.html, page3.html (reached by a link
// with target _blank), pages/home.html (its own CSS and picture from the folders above), sub/a.html,
// data.txt, and probe.html, which asks for file:///etc/hostname by link, picture and XHR.
kivfixtures::ZipEntries demoSite();

// Writes entries into folder (made when missing); true on success.
bool writeSite(const QString& folder, const kivfixtures::ZipEntries& entries);

} // namespace sitefixture
