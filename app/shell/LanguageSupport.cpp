#include "shell/LanguageSupport.h"

#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

// Catalogues of the Qt modules the program shows texts of.
const char* const kCatalogues[] = {"qtbase", "qtwebengine"};

std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// The locales whose catalogues stand for a preferred language, best first. Qt ships Traditional
// Chinese as zh_TW and no European Portuguese: the Brazilian texts stand in.
QStringList catalogueLocales(const QString& preferred) {
    const QString p = QString(preferred).replace('-', '_');
    if (p.startsWith("zh_HK") || p.startsWith("zh_TW") || p.startsWith("zh_Hant")) return {"zh_TW"};
    if (p.startsWith("zh")) return {"zh_CN"};
    if (p.startsWith("pt")) return {p, "pt", "pt_BR"};
    return {p, p.section('_', 0, 0)};
}

} // namespace

QString preferredPlatformLanguage(kiv::UserDefaults& defaults) {
    const QStringList preferred = defaults.objectForKey("AppleLanguages").toStringList();
    if (!preferred.isEmpty() && !preferred.first().isEmpty()) return preferred.first();
    return QLocale::system().name();
}

QString installQtTranslations(const QString& preferred) {
    for (auto& t : installed())
        QCoreApplication::removeTranslator(t.get());
    installed().clear();
    if (preferred.isEmpty() || preferred.startsWith("en")) return {};

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& locale : catalogueLocales(preferred)) {
        bool any = false;
        for (const char* catalogue : kCatalogues) {
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(QString("%1_%2").arg(catalogue, locale), folder)) continue;
            QCoreApplication::installTranslator(translator.get());
            installed().push_back(std::move(translator));
            any = true;
        }
        if (any) return locale;
    }
    return {};
}

QString languageFontFamily(int languageIndex) {
    switch (kiv::Bundle::clampLanguage(languageIndex)) {
    case 1:
        return "Noto Sans CJK SC";
    case 2:
        return "Noto Sans CJK TC";
    case 5:
        return "Noto Sans CJK JP";
    case 8:
        return "Noto Sans Arabic";
    default:
        return {};
    }
}

void applyLanguageFont(int languageIndex) {
    // The application's own default, as it was before any language changed it.
    static const QFont base = QApplication::font();
    QFont font = base;
    const QString face = languageFontFamily(languageIndex);
    // The language's face first: Qt keeps the fallback it found for a first face, whatever follows it.
    // The default face (as it resolves; its name may be an alias) draws what the language's face lacks.
    if (!face.isEmpty()) font.setFamilies({face, QFontInfo(base).family()});
    QApplication::setFont(font);
}
