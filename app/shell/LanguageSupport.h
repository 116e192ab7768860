// What the chosen language asks of the platform beyond the program's own texts: Qt's own texts
// (standard dialogs and buttons) and the font faces of the language's script. Main thread, after the
// application object exists.
#pragma once

#include <QString>

namespace kiv {
class UserDefaults;
}

// The preferred language of the platform's texts: the first entry of "AppleLanguages" ("zh_CN",
// "zh_HK", "pt", ...), else the system's language.
QString preferredPlatformLanguage(kiv::UserDefaults& defaults);

// Installs Qt's own translations for a preferred language, replacing those installed before. Returns
// the locale of the catalogue installed ("zh_TW" for "zh_HK"), empty when there is none (English, or
// no catalogue on this system).
QString installQtTranslations(const QString& preferred);

// The face that draws the language's script in its own forms (index 0..8 as "AppLanguage"): Simplified,
// Traditional or Japanese forms of the CJK face, the Arabic face; empty for the Latin-script languages.
QString languageFontFamily(int languageIndex);
// The application font for a language: the language's face, the default face for what it lacks.
void applyLanguageFont(int languageIndex);
