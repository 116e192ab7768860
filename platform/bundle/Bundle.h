// The program's resources: strings tables per language and pictures inside "Settings.bundle".
// They live in <directory of the executable>/resources (installed: `<prefix>/share/kivplayer/resources`), or in $KIV_RESOURCES_DIR when it is set.
// Main thread only (parsed tables are cached for the life of the process).
#pragma once

#include <QHash>
#include <QImage>
#include <QString>

namespace kiv {

class Bundle {
  public:
    static QString resourcesDirectory();

    // The language table: index 0..8 -> "en", "zh-Hans", "zh-Hant", "fr", "de", "ja", "es", "pt-PT", "ar".
    // Values below 1 give 0, values above 8 give 8.
    static int clampLanguage(qint64 index);
    static QString languageFolder(qint64 index);
    // The preferred-language value of the same table: "en", "zh_CN", "zh_HK", "fr", "de", "ja", "es",
    // "pt", "ar"; "en" for any index outside 1..8.
    static QString preferredLanguage(qint64 index);

    // Whether <resources>/<folder>.lproj exists.
    static bool hasLanguageFolder(const QString& folder);
    // The key's text in <resources>/<folder>.lproj/<table>.strings. A missing key gives the default
    // when that is not empty, else the key itself. A missing folder falls back to the main table
    // <resources>/<table>.strings with the default "".
    static QString localizedString(const QString& folder, const QString& key, const QString& value,
                                   const QString& table = QStringLiteral("Main"));

    // The program's own lookups (the main bundle's), redirected to a language folder once one is set.
    // An empty folder clears the redirection.
    static void setLanguageRedirection(const QString& folder);
    static QString mainLocalizedString(const QString& key, const QString& value,
                                       const QString& table = QStringLiteral("Main"));

    // The file of a picture named relative to "Settings.bundle" ("images/h1.png"); repeated "/" count as
    // one. Empty for a missing file and for a name that could leave the bundle (absolute, "..", "\").
    static QString picturePath(const QString& name);
    // The picture by its exact name; a null image when missing or not a picture.
    static QImage picture(const QString& name);
    // The exact name, then name + ".png", name + "@3x.png", name + "@2x.png"; the first that loads.
    // A "@3x" or "@2x" picture carries its device pixel ratio.
    static QImage pictureWithVariants(const QString& name);

    // An application image by name, as the named-image lookup finds it: <resources>/<name>, then
    // <resources>/<name>.png. Null for an empty name and for a name with "/", "\\" or "..".
    static QImage namedImage(const QString& name);

    // Drops the cached tables (tests that rewrite them).
    static void clearCache();
};

} // namespace kiv
