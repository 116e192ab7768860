// A small web site for the web-site tests, as zip entries, files on disk or a package.
#pragma once

#include "fixtures.h"
#include "qt_fixtures.h"

#include <QString>

namespace sitefixture {

// index.html (CSS background rgb(1, 2, 3), picture pic.png), page2.html, page3.html (reached by a link
// with target _blank), pages/home.html (its own CSS and picture from the folders above), sub/a.html,
// data.txt, and probe.html, which asks for file:///etc/hostname by link, picture and XHR.
kivfixtures::ZipEntries demoSite();

// Writes entries into folder (made when missing); true on success.
bool writeSite(const QString& folder, const kivfixtures::ZipEntries& entries);

} // namespace sitefixture
