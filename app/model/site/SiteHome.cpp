/*
 * Finds a site's home page inside its extracted folder and keeps every file read inside that
 * folder. confinedFile is the shared test: it canonicalizes a path, which resolves links and "..",
 * and accepts it only as an existing regular file under the root followed by a slash. mayRead
 * applies that test to file: URLs. findHomePage first looks up a "homepage" setting through
 * readIniFile over the files that settingsFiles picks, which are names made only of digits plus
 * ".ini". When that setting is absent or refused, it falls back to scanning the folder's top level
 * for an .html file.
 */
#include "SiteHome.h"
#include "SiteSettings.h"
#include "WebLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kiv::web {

QString confinedFile(const QString& canonicalRoot, const QString& path) {
    // An empty root is refused here because the prefix would otherwise become "/", and every
    // absolute file would pass.
    if (canonicalRoot.isEmpty() || path.isEmpty()) return {};
    const QFileInfo info(path);
    // The canonical path is empty for a missing file, and a link is judged by its target, so a
    // link leading out of the root fails the prefix test.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return {};
    // The trailing slash keeps a sibling out: with root "/s/a", the file "/s/ab/x.html" does not
    // start with "/s/a/". The root itself is never returned because it is a folder.
    const QString prefix = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
    return canonical.startsWith(prefix) ? canonical : QString();
}

bool mayRead(const QString& canonicalRoot, const QUrl& url) {
    if (url.scheme().compare(u"file", Qt::CaseInsensitive) != 0) return true;
    // A file: URL may have an empty host or "localhost"; any other host is refused before the path
    // is looked at.
    if (!url.host().isEmpty() && url.host().compare(u"localhost", Qt::CaseInsensitive) != 0) return false;
    // A folder fails confinedFile's regular-file check, so a file: URL naming a folder is refused.
    return !confinedFile(canonicalRoot, url.toLocalFile()).isEmpty();
}

QStringList settingsFiles(const QString& settingsFolder) {
    // The anchors make the pattern match the whole name: "42.ini" passes, while "x42.ini" and
    // "42.ini.bak" do not. It is static, so it is compiled once.
    static const QRegularExpression hashName(QStringLiteral("\\A[0-9]+\\.ini\\z"));
    const QDir dir(settingsFolder);
    QStringList files;
    // Sorting is by name, not number, so "10.ini" comes before "9.ini". Hidden files are listed
    // too.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (hashName.match(name).hasMatch()) files << dir.filePath(name);
    return files;
}

namespace {

// The "homepage" value of the first matching section, or nullopt when no settings file has one.
std::optional<QString> homepageSetting(const QStringList& files, const QString& sectionName) {
    for (const QString& file : files) {
        const auto sections = readIniFile(file);
        // A missing, unreadable or undecodable file is skipped, and the search goes on with the
        // next file.
        if (!sections) continue;
        for (const IniSection& s : *sections) {
            auto it = s.items.constFind(QStringLiteral("homepage"));
            // A section with the right name but without "homepage" does not stop the search; a
            // later section or file can still supply the value.
            if (s.section == sectionName && it != s.items.constEnd()) return *it;
        }
    }
    return std::nullopt;
}

} // namespace

QString findHomePage(const QString& siteFolder, const QStringList& files, const QString& sectionName) {
    // A missing site folder has no canonical path, so the result is empty.
    const QString root = QFileInfo(siteFolder).canonicalFilePath();
    if (root.isEmpty()) return {};
    if (const auto value = homepageSetting(files, sectionName)) {
        // Joined as a path component: "/etc/passwd" stays inside like any other relative name.
        const QString page = confinedFile(root, root + u'/' + *value);
        if (!page.isEmpty()) return page;
        // A refused setting is only logged, and the search falls through to the .html scan.
        qCWarning(lcWeb) << "homepage outside the site or missing:" << *value;
    }
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // Only the last suffix counts: "index.HTML" passes, but "a.html.bak" and "page.htm" do
        // not.
        if (QFileInfo(name).suffix().compare(u"html", Qt::CaseInsensitive) != 0) continue;
        // confinedFile also drops entries that are links leading outside the root.
        const QString page = confinedFile(root, dir.filePath(name));
        if (!page.isEmpty()) return page;
    }
    return {};
}

} // namespace kiv::web
