/*
 * Finds the resources folder and reads localized strings and pictures from it. Strings come from
 * ".strings" tables, each parsed with parseStringsTable on first use and kept in a static cache
 * keyed by path until clearCache. Language folders are "<folder>.lproj" under the resources
 * folder. setLanguageRedirection stores the folder that mainLocalizedString reads from. The cache
 * and the redirection are plain statics, shared by every caller.
 */
#include "platform/bundle/Bundle.h"

#include "platform/bundle/StringsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace kiv {
namespace {

struct LanguageRow {
    const char* folder;
    const char* preferred;
};
// Nine rows, indexed 0 to 8, with English at 0; clampLanguage keeps every index inside this range.
constexpr LanguageRow kLanguages[] = {{"en", "en"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_HK"},
                                      {"fr", "fr"}, {"de", "de"},         {"ja", "ja"},
                                      {"es", "es"}, {"pt-PT", "pt"},      {"ar", "ar"}};

QHash<QString, QHash<QString, QString>>& tableCache() {
    static QHash<QString, QHash<QString, QString>> cache;
    return cache;
}

QString& redirection() {
    static QString folder;
    return folder;
}

// Looks key up in one table file; nullopt when the file is missing or lacks the key.
std::optional<QString> lookup(const QString& path, const QString& key) {
    auto& cache = tableCache();
    auto it = cache.find(path);
    // A missing or unreadable file is cached as an empty table, so it is not opened again until
    // clearCache.
    if (it == cache.end()) {
        QFile f(path);
        QHash<QString, QString> table;
        if (f.open(QIODevice::ReadOnly)) table = parseStringsTable(f.readAll());
        it = cache.insert(path, table);
    }
    auto v = it->constFind(key);
    if (v == it->constEnd()) return std::nullopt;
    return *v;
}

QString tablePath(const QString& folder, const QString& table) {
    QString dir = Bundle::resourcesDirectory();
    if (folder.isEmpty()) return dir + "/" + table + ".strings";
    return dir + "/" + folder + ".lproj/" + table + ".strings";
}

QString platformLookup(const QString& path, const QString& key, const QString& value) {
    if (auto v = lookup(path, key)) return *v;
    // When the table lacks the key, value is returned, or the key itself when value is empty.
    return value.isEmpty() ? key : value;
}

} // namespace

QString Bundle::resourcesDirectory() {
    QByteArray env = qgetenv("KIV_RESOURCES_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    // Build tree: beside the executable; installed: <prefix>/share/kivplayer/resources.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString staged = dir + "/resources";
    if (QFileInfo(staged).isDir()) return staged;
    const QString installed = QDir::cleanPath(dir + "/../share/kivplayer/resources");
    if (QFileInfo(installed).isDir()) return installed;
    // When neither folder exists, the staged path is still returned, so every table lookup then
    // falls back to its key or value.
    return staged;
}

// For example, -3 or 0 gives 0 ("en"), 12 gives 8 ("ar"), and 3 gives "zh-Hant".
int Bundle::clampLanguage(qint64 index) {
    if (index < 1) return 0;
    if (index > 8) return 8;
    return static_cast<int>(index);
}

QString Bundle::languageFolder(qint64 index) {
    return QString::fromLatin1(kLanguages[clampLanguage(index)].folder);
}

QString Bundle::preferredLanguage(qint64 index) {
    // Unlike languageFolder, out-of-range values are not clamped: 9 gives "en" rather than "ar",
    // and 0 gives "en" through row 0.
    if (index < 1 || index > 8) return QStringLiteral("en");
    return QString::fromLatin1(kLanguages[index].preferred);
}

bool Bundle::hasLanguageFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(resourcesDirectory() + "/" + folder + ".lproj").isDir();
}

QString Bundle::localizedString(const QString& folder, const QString& key, const QString& value,
                                const QString& table) {
    if (hasLanguageFolder(folder)) return platformLookup(tablePath(folder, table), key, value);
    // For an unknown folder, the root table is read instead, and the given value is dropped, so a
    // missing key comes back as the key.
    return platformLookup(tablePath(QString(), table), key, QString());
}

void Bundle::setLanguageRedirection(const QString& folder) {
    // An unknown or empty folder clears the redirection, so mainLocalizedString then reads the
    // root table "<resources>/<table>.strings".
    redirection() = hasLanguageFolder(folder) ? folder : QString();
}

QString Bundle::mainLocalizedString(const QString& key, const QString& value, const QString& table) {
    return platformLookup(tablePath(redirection(), table), key, value);
}

QString Bundle::picturePath(const QString& name) {
    // Absolute names, backslashes, NUL and any ".." are refused; "." and empty parts are dropped,
    // so "a//./b.png" becomes "a/b.png".
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains(QChar(0))) return {};
    QStringList parts;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == "..") return {};
        if (part != ".") parts << part;
    }
    if (parts.isEmpty()) return {};
    QString path = resourcesDirectory() + "/Settings.bundle/" + parts.join('/');
    return QFileInfo(path).isFile() ? path : QString();
}

QImage Bundle::picture(const QString& name) {
    QString path = picturePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage Bundle::pictureWithVariants(const QString& name) {
    struct Variant {
        const char* suffix;
        qreal ratio;
    };
    // Tried in order: the name as given, then with ".png", "@3x.png" and "@2x.png". The first
    // picture that loads wins, and its ratio makes a 3x picture draw at a third of its pixel size.
    constexpr Variant variants[] = {{"", 1}, {".png", 1}, {"@3x.png", 3}, {"@2x.png", 2}};
    for (const Variant& v : variants) {
        QImage img = picture(name + QLatin1String(v.suffix));
        if (!img.isNull()) {
            img.setDevicePixelRatio(v.ratio);
            return img;
        }
    }
    return {};
}

QImage Bundle::namedImage(const QString& name) {
    // Only a bare file name directly in the resources folder is allowed, not under
    // Settings.bundle, and no pixel ratio is set.
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(QChar(0)) ||
        name == "." || name == "..")
        return {};
    for (const QString& file : {name, name + ".png"}) {
        QString path = resourcesDirectory() + "/" + file;
        if (!QFileInfo(path).isFile()) continue;
        QImage img(path);
        if (!img.isNull()) return img;
    }
    return {};
}

void Bundle::clearCache() {
    // Only the parsed tables are dropped, so edited files are read again; the redirection stays.
    tableCache().clear();
}

} // namespace kiv
