// A small web site for the web-site tests, as zip entries, files on disk or a package.
#pragma once

#include "fixtures.h"
#include "qt_fixtures.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QMessageLogger>

namespace sitefixture {

// index.html (CSS background rgb(1, 2, 3), picture pic.png), page2.html, page3.html (reached by a link
// with target _blank), pages/home.html (its own CSS and picture from the folders above), sub/a.html,
// data.txt, and probe.html, which asks for file:///etc/hostname by link, picture and XHR.
kivfixtures::ZipEntries demoSite();

// Writes entries into folder (made when missing); true on success.
bool writeSite(const QString& folder, const kivfixtures::ZipEntries& entries);

// Extracts archive into destination with the program's extractor; true when it completed.
bool extractArchive(const QString& archive, const QString& destination);

#ifdef KIV_KIVPACK
// Writes a package with kivpack (1000 key iterations, so it is quick); its output, empty on success.
QString kivpack(const QStringList& arguments);
#endif

// The messages logged while it lives (any thread), the web-site categories down to their debug lines.
// One at a time.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The warnings and worse of category, and every line that says something failed.
    QStringList failures(const QString& category);

  private:
    struct Line {
        QString category;
        QtMsgType type;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    QtMessageHandler _previous = nullptr;
    QMutex _mutex;
    QList<Line> _lines;
};

} // namespace sitefixture
