// Every key the code looks up exists in all nine strings tables, and every picture it names loads,
// checked against the resources staged by the build.
#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "shell/AppDelegate.h"
#include "shell/MainInterface.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/bundle/StringsTable.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Sets, so a name used in many places is listed and checked once; variantPictures holds the names
// looked up with variants, which are loaded a different way.
struct Uses {
    QSet<QString> keys;
    QSet<QString> pictures;
    QSet<QString> variantPictures;
};

// Drops each backslash and keeps the character after it as written, so the captured text a\"b
// becomes a"b; a lone backslash at the end is kept.
QString unescape(const QString& literal) {
    QString out;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
        out += literal[i];
    }
    return out;
}

// Reads every .cpp and .h file under app and platform as raw text and matches calls whose first
// argument is a string literal, so a key or name built at run time is not found; files that fail
// to open are skipped.
Uses scanSources() {
    Uses uses;
    static const QRegularExpression key(R"re(localizedStringForKey\(\s*"((?:[^"\\]|\\.)*)")re");
    // Group 2 is non-empty only when NSBundle::ImageLookup::WithVariants follows the name, and
    // that decides which set the name goes into.
    static const QRegularExpression picture(
        R"re(imageWithfileName\(\s*"((?:[^"\\]|\\.)*)"\s*(,\s*NSBundle::ImageLookup::WithVariants)?)re");
    // The four state pictures of a button: by a pattern and its naming, or by four names.
    static const QRegularExpression statePattern(
        R"re(setStatePictures\(\s*[^,;]+,\s*"((?:[^"\\]|\\.)*)"\s*,\s*StateNaming::(\w+)([^;]*))re");
    // [^}]* stops at the first closing brace, so only the literals inside one
    // StatePictureNames{...} list are taken.
    static const QRegularExpression stateNames(R"re(StatePictureNames\{([^}]*)\})re");
    static const QRegularExpression literal(R"re("((?:[^"\\]|\\.)*)")re");
    // A naming missing from this map fails the check below, and value() then hands
    // statePictureNames a default-constructed StateNaming.
    static const QMap<QString, StateNaming> namings{{"Numbered", StateNaming::Numbered},
                                                    {"Chinese", StateNaming::Chinese},
                                                    {"Words", StateNaming::Words}};
    for (const char* dir : {"app", "platform"}) {
        QDirIterator it(QString(KIV_SOURCE_DIR) + "/" + dir, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = key.globalMatch(text); m.hasNext();)
                uses.keys << unescape(m.next().captured(1));
            for (auto m = picture.globalMatch(text); m.hasNext();) {
                auto match = m.next();
                (match.captured(2).isEmpty() ? uses.pictures : uses.variantPictures)
                    << unescape(match.captured(1));
            }
            // The pattern is expanded by the same statePictureNames helper the code calls, so the
            // four names checked are the ones the buttons would ask for.
            for (auto m = statePattern.globalMatch(text); m.hasNext();) {
                auto match = m.next();
                EXPECT_TRUE(namings.contains(match.captured(2))) << match.captured(0).toStdString();
                const StatePictureNames names =
                    statePictureNames(unescape(match.captured(1)), namings.value(match.captured(2)));
                // Group 3 is the rest of the statement up to its semicolon, so a WithVariants
                // lookup anywhere in it sends all four names to variantPictures.
                auto& into = match.captured(3).contains("PictureLookup::WithVariants") ? uses.variantPictures
                                                                                       : uses.pictures;
                into << names.normal << names.on << names.down << names.disabled;
            }
            // Empty literals in the list are skipped rather than looked up.
            for (auto m = stateNames.globalMatch(text); m.hasNext();) {
                const QString list = m.next().captured(1);
                for (auto l = literal.globalMatch(list); l.hasNext();)
                    if (const QString name = unescape(l.next().captured(1)); !name.isEmpty())
                        uses.pictures << name;
            }
        }
    }
    return uses;
}

// The constructor sets the variable before it clears the cache, so no picture or table cached from
// other resources survives. The destructor unsets it and clears again, so later tests do not see
// the staged files.
struct StagedResources {
    StagedResources() {
        qputenv("KIV_RESOURCES_DIR", KIV_STAGED_RESOURCES);
        kiv::Bundle::clearCache();
    }
    ~StagedResources() {
        qunsetenv("KIV_RESOURCES_DIR");
        kiv::Bundle::clearCache();
    }
};

} // namespace

TEST(Completeness, EveryKeyInEveryTable) {
    StagedResources staged;
    const Uses uses = scanSources();
    // Guards against a broken pattern that matches nothing, which would let the loop below pass
    // without checking anything.
    ASSERT_GT(uses.keys.size(), 5); // the scan found the code's lookups
    // Indexes 0 to 8: the nine tables, each read from its language folder's Main.strings.
    for (int i = 0; i <= 8; ++i) {
        const QString folder = kiv::Bundle::languageFolder(i);
        QFile f(QString(KIV_STAGED_RESOURCES) + "/" + folder + ".lproj/Main.strings");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << folder.toStdString();
        const auto table = kiv::parseStringsTable(f.readAll());
        for (const QString& k : uses.keys)
            EXPECT_TRUE(table.contains(k))
                << "key \"" << k.toStdString() << "\" missing in " << folder.toStdString();
    }
}

TEST(Completeness, EveryPictureLoads) {
    StagedResources staged;
    const Uses uses = scanSources();
    ASSERT_GT(uses.pictures.size(), 3);
    // The names the state-picture helper makes are among them.
    for (const char* name : {"NewImages/fullback3.png", "images/停止不可用.png",
                             "images/btnCommon_Disable.png", "images//上一个移动.png", "images/h4.png"})
        EXPECT_TRUE(uses.pictures.contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(uses.variantPictures.contains("NewImages/btnSpinDown_On@2x.png"));
    // isNull on the returned picture means the load failed; plain and variant names go through
    // their own lookups.
    for (const QString& name : uses.pictures)
        EXPECT_FALSE(kiv::Bundle::picture(name).isNull()) << "picture \"" << name.toStdString() << "\"";
    for (const QString& name : uses.variantPictures)
        EXPECT_FALSE(kiv::Bundle::pictureWithVariants(name).isNull())
            << "picture \"" << name.toStdString() << "\"";
}

TEST(Completeness, EveryLanguageSwitchesWithTheRealTablesAndKeepsTheLayout) {
    StagedResources staged;
    // Removed before the launch so it starts from the default language, and removed again at the
    // end so the choice made here does not reach other tests.
    kiv::UserDefaults::standard().removeObjectForKey("AppLanguage");
    auto ui = MainInterface::load();
    ui->window->show();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();
    // Taken before any switch and compared after each one, so a longer title that moves the button
    // fails.
    const QRect buttonPlace = d->languageBtn()->geometry();
    QMenu* languages = nullptr;
    for (QAction* a : d->mainMenu()->actions())
        if (menuTag(a) == 20) languages = a->menu();
    ASSERT_NE(languages, nullptr);
    for (QAction* item : languages->actions()) {
        // Each item's tag minus 100 is the language index, so a tag of 103 opens
        // languageFolder(3).
        const int index = menuTag(item) - 100;
        item->trigger();
        QFile f(QString(KIV_STAGED_RESOURCES) + "/" + kiv::Bundle::languageFolder(index) +
                ".lproj/Main.strings");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto table = kiv::parseStringsTable(f.readAll());
        // Checked against the staged table itself, not against hard-coded text.
        EXPECT_EQ(d->titleLabel()->text(), table.value("ProjestName")) << index;
        EXPECT_EQ(d->languageBtn()->contentTitle(), table.value("lblMenuLang")) << index;
        EXPECT_EQ(ui->window->layoutDirection(), Qt::LeftToRight) << index;
        EXPECT_EQ(d->languageBtn()->geometry(), buttonPlace) << index;
    }
    kiv::UserDefaults::standard().removeObjectForKey("AppLanguage");
}

// Each of these texts must appear in exactly one source file, Palette.h.
TEST(Completeness, SharedColoursAndMetricsAreDefinedOnce) {
    const char* const values[] = {"33, 176, 235", "50, 50, 50", "23, 26, 32", "kTitleBarHeight ="};
    QMap<QString, QStringList> found;
    for (const char* dir : {"app", "platform"}) {
        QDirIterator it(QString(KIV_SOURCE_DIR) + "/" + dir, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (const char* v : values)
                if (text.contains(v)) found[v] << path.mid(QString(KIV_SOURCE_DIR).size() + 1);
        }
    }
    for (const char* v : values)
        EXPECT_EQ(found.value(v), QStringList{"app/controls/Palette.h"}) << v;
}
