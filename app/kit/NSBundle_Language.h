// Localized texts and pictures of the program's resources. Class operations; main thread.
// Every text lookup reads "AppLanguage" again, so a language switch applies to the next lookup.
#pragma once

#include <QImage>
#include <QString>

class NSBundle {
  public:
    NSBundle() = delete;

    enum class ImageLookup {
        Exact,       // the name inside "Settings.bundle", extension included
        WithVariants // also name + ".png", "@3x.png", "@2x.png" (the class-level lookup)
    };

    // The text of key in table "Main" of the chosen language. A missing key shows the default when
    // that is not empty, else the key itself; a missing language folder falls back to the main table.
    static QString localizedStringForKey(const QString& key);
    static QString localizedStringForKey(const QString& key, const QString& value);
    // A picture by name ("images/h1.png"); a null image when missing.
    static QImage imageWithfileName(const QString& name, ImageLookup lookup = ImageLookup::Exact);

    // "AppLanguage" clamped to 0..8 (absent or not a number: 0), and its language folder.
    static int currentLanguageIndex();
    static QString currentLanguageFolder();
    // Points the program's own lookups at the current language's folder (cleared when it is missing).
    static void setLanguage();
    // The folder that holds the pictures.
    static QString resourceBundle();
    static QString getCurrentBundleIdentifier();
    // The program's version ("0.1").
    static QString getCurrentVersion();
};
