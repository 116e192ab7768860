/*
 * Builds and handles test material for the site tests. The demo site is a list of zip entries that
 * can be zipped or written straight into a folder. LogCapture records every Qt log message while
 * it lives, then picks out the lines that count as failures. extractArchive and kivpack wrap the
 * archive extractor and the packing tool, and both report only success or failure.
 */
#include "site_fixture.h"

#include "platform/archive/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>

namespace sitefixture {

// Names ending in '/' are folder entries with no data. probe.html stores one result per key in
// window.results: 'read:' plus the length, 'error', 'thrown', or a picture's natural width. This
// sets reads from outside the site against reads from inside it.
kivfixtures::ZipEntries demoSite() {
    const QByteArray png = kivfixtures::solidPng(16, 16, Qt::red);
    return {
        {"index.html",
         "<html><head><title>Index</title><link rel=stylesheet href=style.css></head><body>"
         "<h1>Demo site</h1><img id=pic src=pic.png>"
         "<p><a id=next href=page2.html>next</a> <a id=blank target=_blank href=page3.html>new window</a>"
         " <a id=dl download href=data.txt>download</a> <a id=folder href=sub/>folder</a></p></body></html>"},
        {"style.css", "body { background-color: rgb(1, 2, 3); color: white; }"},
        {"pic.png", png.toStdString()},
        {"page2.html", "<html><head><title>Page 2</title></head><body><p>two</p></body></html>"},
        {"page3.html", "<html><head><title>Page 3</title></head><body><p>three</p></body></html>"},
        {"data.txt", "inside"},
        {"sub/", ""},
        {"sub/a.html", "<html><body>a</body></html>"},
        {"pages/", ""},
        {"pages/home.html",
         "<html><head><title>Home</title><link rel=stylesheet href=../css/site.css></head><body>"
         "<h1>Welcome</h1><p>A page of the demo site, with its own style sheet and picture.</p>"
         "<img id=pic src=../img/logo.png width=160 height=160></body></html>"},
        {"css/", ""},
        {"css/site.css",
         "body { background-color: rgb(33, 176, 235); color: white; font-family: sans-serif; }"
         " h1 { font-size: 40px; }"},
        {"img/", ""},
        {"img/logo.png", kivfixtures::solidPng(16, 16, Qt::yellow).toStdString()},
        {"probe.html", "<html><head><title>Probe</title><script>"
                       "window.results = {};"
                       "function done(k, v) { window.results[k] = v; }"
                       "function ask(k, url) {"
                       "  try { var x = new XMLHttpRequest(); x.open('GET', url);"
                       "    x.onload = function() { done(k, 'read:' + x.responseText.length); };"
                       "    x.onerror = function() { done(k, 'error'); }; x.send(); }"
                       "  catch (e) { done(k, 'thrown'); } }"
                       "function picture(k, id) { done(k, document.getElementById(id).naturalWidth); }"
                       "window.onload = function() {"
                       "  ask('xhrOut', 'file:///etc/hostname'); ask('xhrParent', '../outside.txt');"
                       "  ask('xhrIn', 'data.txt'); ask('xhrFolder', 'sub/');"
                       "  picture('imgOut', 'out'); picture('imgHost', 'hostimg'); picture('imgIn', 'in');"
                       "};</script></head><body>"
                       "<img id=out src='../outside.png'><img id=hostimg src='file:///etc/hostname'><img "
                       "id=in src='pic.png'>"
                       "<a id=host href='file:///etc/hostname'>host</a> <a id=up href='../outside.txt'>up</a>"
                       "</body></html>"},
    };
}

// Entries are handled in list order, and the first failing folder or file makes it return false at
// once. Entries after that point are never written.
bool writeSite(const QString& folder, const kivfixtures::ZipEntries& entries) {
    for (const auto& [name, data] : entries) {
        const QString path = folder + u'/' + QString::fromStdString(name);
        if (name.back() == '/') {
            if (!QDir().mkpath(path)) return false;
            continue;
        }
        if (!kivfixtures::writeFile(path, QByteArray::fromStdString(data))) return false;
    }
    return true;
}

namespace {
// The static handler has no object to reach, so it goes through this pointer. That is why only one
// LogCapture may exist at a time.
LogCapture* g_capture = nullptr;
} // namespace

// Debug output is switched on for the two categories so that their lines reach the handler. The
// previous handler is kept so that messages can be passed on to it.
LogCapture::LogCapture() {
    g_capture = this;
    QLoggingCategory::setFilterRules(QStringLiteral("kiv.web.debug=true\nkiv.presentation.site.debug=true"));
    _previous = qInstallMessageHandler(handle);
}

// Clearing the filter rules drops the ones set in the constructor; it does not bring back any
// rules set before.
LogCapture::~LogCapture() {
    qInstallMessageHandler(_previous);
    QLoggingCategory::setFilterRules(QString());
    g_capture = nullptr;
}

// A line counts as a failure if it is above info level in the given category. It also counts if
// its text, from any category, contains either failure word.
QStringList LogCapture::failures(const QString& category) {
    QMutexLocker lock(&_mutex);
    QStringList out;
    for (const Line& l : _lines)
        if ((l.category == category && l.type != QtDebugMsg && l.type != QtInfoMsg) ||
            l.text.contains(QStringLiteral("失败")) || l.text.contains(QStringLiteral("failed")))
            out << l.category + QStringLiteral(": ") + l.text;
    return out;
}

// The lock covers only the recording step. The previous handler is then called outside it, so
// messages still show as usual.
void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&g_capture->_mutex);
        g_capture->_lines.push_back({QString::fromLatin1(context.category), type, text});
    }
    g_capture->_previous(type, context, text);
}

// The result is true only if the completion callback has run by the time extract() returns.
bool extractArchive(const QString& archive, const QString& destination) {
    bool ok = false;
    kiv::ArchiveExtractor x(archive);
    x.setDestination(destination);
    x.setCompletion([&](const QStringList&) { ok = true; });
    x.extract();
    return ok;
}

#ifdef KIV_KIVPACK
// Exists only when KIV_KIVPACK names the tool. A low iteration count goes first. An empty result
// means success; otherwise the merged output is returned with a note, or a timeout message after
// 60 seconds.
QString kivpack(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(KIV_KIVPACK, QStringList{"--iterations", "1000"} + arguments);
    if (!p.waitForFinished(60000)) return QStringLiteral("kivpack did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAll()) + " (kivpack failed)";
}
#endif

} // namespace sitefixture
