/*
 * Exercises the language switch: which table folder the stored AppLanguage value picks, and how
 * lookups, menus, the title and the pull-down follow it at once. It also checks which Qt catalogue
 * each preferred language loads and which face draws each script. FixtureResources supplies the
 * tables; Launched loads and shows the interface.
 */
#include "controls/PullDownButton.h"
#include "controls/ZYKButton.h"
#include "fixtures.h"
#include "shell/AppDelegate.h"
#include "shell/LanguageSupport.h"
#include "shell/MainInterface.h"
#include "kit/NSBundle_Language.h"
#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Top-level menus are found by tag rather than by text, since their texts change with the
// language. It returns null when no menu has the tag.
QAction* topItem(QMenuBar* bar, int tag) {
    for (QAction* a : bar->actions())
        if (menuTag(a) == tag) return a;
    return nullptr;
}

QAction* itemIn(QMenu* menu, int tag) {
    for (QAction* a : menu->actions())
        if (menuTag(a) == tag) return a;
    return nullptr;
}

struct Launched {
    std::unique_ptr<MainInterface> ui = MainInterface::load();
    Launched() {
        ui->window->show();
        ui->delegate->applicationDidFinishLaunching();
    }
    AppDelegate* d() { return ui->delegate.get(); }
};

// Registered as the handler for http and https. QDesktopServices calls the slot by the name
// "open", so the class needs Q_OBJECT and the moc output included further down.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// An absent value, -1 and 0 give en, and values past the end stay at ar (8 and 9). A text value is
// read as a number when it is one ("3" gives fr) and as en otherwise. The folder name is returned
// even where the fixture has no such folder.
TEST(Language, StoredChoiceToFolder) {
    FixtureResources resources;
    auto& defaults = kiv::UserDefaults::standard();
    struct Case {
        QVariant stored; // invalid: absent
        const char* folder;
    } cases[] = {{QVariant(), "en"}, {-1, "en"}, {0, "en"},      {1, "zh-Hans"}, {7, "pt-PT"},
                 {8, "ar"},          {9, "ar"},  {"junk", "en"}, {"3", "fr"}};
    for (const Case& c : cases) {
        if (c.stored.isValid())
            defaults.setObject(c.stored, "AppLanguage");
        else
            defaults.removeObjectForKey("AppLanguage");
        EXPECT_EQ(NSBundle::currentLanguageFolder(), c.folder) << c.stored.toString().toStdString();
    }
}

// Each lookup reads the stored value again, so no restart is needed. The last rows show that the
// default is used only when the folder's table exists but lacks the key: with no fr table, even
// "x" is passed over in favour of the key.
TEST(Language, LookupsFollowTheStoredChoiceAtOnce) {
    FixtureResources resources;
    auto& defaults = kiv::UserDefaults::standard();
    EXPECT_EQ(NSBundle::localizedStringForKey("ProjestName"), "KIV Player");
    defaults.setInteger(1, "AppLanguage");
    EXPECT_EQ(NSBundle::localizedStringForKey("ProjestName"), QString::fromUtf8("KIV 播放器"));
    defaults.setInteger(4, "AppLanguage");
    EXPECT_EQ(NSBundle::localizedStringForKey("ProjestName"), "KIV-Player");
    EXPECT_EQ(NSBundle::localizedStringForKey("lbHomePage"), "lbHomePage");   // missing key: the key
    EXPECT_EQ(NSBundle::localizedStringForKey("lbHomePage", "Home"), "Home"); // or the default
    defaults.setInteger(3, "AppLanguage");                                    // no "fr" folder here
    EXPECT_EQ(NSBundle::localizedStringForKey("ProjestName", "x"), "ProjestName");
}

// Tag 10 is the application menu, with About (100) and Quit (200); 20 is the language menu and 30
// is help. English is item 1 of the pull-down.
TEST(Language, MenuSwitchStoresRetitlesAndWritesThePreferredLanguage) {
    FixtureResources resources;
    Launched app;
    QMenuBar* bar = app.d()->mainMenu();
    EXPECT_EQ(topItem(bar, 10)->text(), "KIV Player");
    EXPECT_EQ(itemIn(topItem(bar, 10)->menu(), 100)->text(), "About KIV Player");
    EXPECT_EQ(itemIn(topItem(bar, 10)->menu(), 200)->text(), "Quit KIV Player");
    EXPECT_EQ(topItem(bar, 20)->text(), "Language");
    EXPECT_FALSE(app.d()->helpMenuItem()->isVisible());
    EXPECT_EQ(app.d()->titleLabel()->text(), "KIV Player");
    EXPECT_EQ(app.d()->langeuagePopBtn()->indexOfSelectedItem(), 1);

    // Item 104 stores 4 and writes de as the preferred language. It then retitles the menus, the
    // title label, the button and the pull-down's item 0, which shows the menu title.
    itemIn(topItem(bar, 20)->menu(), 104)->trigger();
    auto& defaults = kiv::UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey("AppLanguage"), 4);
    EXPECT_EQ(defaults.objectForKey("AppleLanguages").toStringList(), QStringList{"de"});
    EXPECT_EQ(topItem(bar, 10)->text(), "KIV-Player");
    EXPECT_EQ(topItem(bar, 20)->text(), "Sprache");
    EXPECT_EQ(topItem(bar, 30)->text(), "Hilfe");
    EXPECT_EQ(app.d()->titleLabel()->text(), "KIV-Player");
    EXPECT_EQ(app.d()->languageBtn()->contentTitle(), "Sprache");
    EXPECT_EQ(app.d()->langeuagePopBtn()->itemTitleAtIndex(0), "Sprache");
    EXPECT_EQ(app.d()->langeuagePopBtn()->indexOfSelectedItem(), -1); // no item for German there

    // Item 2 of the pull-down stores 1, and the preferred language is written as zh_CN, not as the
    // folder name zh-Hans.
    app.d()->langeuagePopBtn()->chooseItemAtIndex(2);
    EXPECT_EQ(defaults.integerForKey("AppLanguage"), 1);
    EXPECT_EQ(defaults.objectForKey("AppleLanguages").toStringList(), QStringList{"zh_CN"});
    EXPECT_EQ(app.d()->titleLabel()->text(), QString::fromUtf8("KIV 播放器"));
    EXPECT_EQ(itemIn(topItem(bar, 10)->menu(), 200)->text(), QString::fromUtf8("退出"));
}

// Each row gets a fresh launch, because the selection is set when the interface starts. Only
// stored values -1, 0 and 1 select an item.
TEST(Language, PullDownSelectionForEveryStoredValue) {
    FixtureResources resources;
    struct Case {
        int stored, selected;
    } cases[] = {{-1, 1}, {0, 1}, {1, 2}, {2, -1}, {8, -1}, {9, -1}};
    for (const Case& c : cases) {
        kiv::UserDefaults::standard().setInteger(c.stored, "AppLanguage");
        Launched app;
        EXPECT_EQ(app.d()->langeuagePopBtn()->indexOfSelectedItem(), c.selected) << c.stored;
        EXPECT_EQ(app.d()->langeuagePopBtn()->numberOfItems(), 3);
    }
}

TEST(Language, EmptyHomepageAddressOpensNothing) {
    FixtureResources resources; // its "HomepageUrl" is ""
    Launched app;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    EXPECT_TRUE(app.d()->homepageBtn()->isHidden());
    // The button is hidden, so its action is called directly. The short wait lets any queued open
    // arrive before the handlers are removed.
    app.d()->homepageBtn()->mouseDownAction()(app.d()->homepageBtn());
    QTest::qWait(10);
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_TRUE(catcher.opened.isEmpty());
}

#include "language_test.moc"

// zh_HK loads zh_TW, pt loads pt_BR, and en loads nothing. Rows without a text check only that the
// shown text differs from the English one exactly when a catalogue was loaded. The last row leaves
// no catalogue, so the untranslated text comes back afterwards.
TEST(Language, QtsOwnTextsFollowThePreferredLanguage) {
    const QString lookIn = "Look in:";
    struct Case {
        const char* preferred;
        const char* catalogue;
        const char* text; // the translation of lookIn, or null when only "not English" is checked
    } cases[] = {
        {"zh_CN", "zh_CN", "查找范围："},
        {"zh_HK", "zh_TW", nullptr},
        {"fr", "fr", nullptr},
        {"de", "de", nullptr},
        {"ja", "ja", nullptr},
        {"es", "es", nullptr},
        {"pt", "pt_BR", nullptr},
        {"ar", "ar", nullptr},
        {"en", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        EXPECT_EQ(installQtTranslations(c.preferred), c.catalogue);
        const QString shown = QCoreApplication::translate("QFileDialog", "Look in:");
        if (c.text) {
            EXPECT_EQ(shown, QString::fromUtf8(c.text));
        } else {
            EXPECT_EQ(shown != lookIn, *c.catalogue != 0);
        }
    }
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);

    // The preferred language is the one the language switch stores.
    kiv::UserDefaults defaults(QDir::temp().filePath("kiv-language-test.conf"));
    defaults.setObject(QStringList{"zh_CN"}, "AppleLanguages");
    EXPECT_EQ(preferredPlatformLanguage(defaults), "zh_CN");
    defaults.removeObjectForKey("AppleLanguages");
    EXPECT_EQ(preferredPlatformLanguage(defaults), QLocale::system().name());
}

// The face that draws text in the application font.
QString faceOf(const QString& text) {
    // Laying out one line creates the glyph runs. The first run's raw font names the face chosen
    // after fallback, and empty text gives an empty name.
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

// The same Han characters must get different faces under languages 1, 2 and 5, so the face is
// checked per language rather than per script.
TEST(Language, EachScriptIsDrawnWithTheFaceOfTheChosenLanguage) {
    struct Case {
        int language;
        const char* text;
        const char* face;
    } cases[] = {
        {1, "汉字中文", "Noto Sans CJK SC"},
        {2, "漢字中文", "Noto Sans CJK TC"},
        {5, "日本語の漢字", "Noto Sans CJK JP"},
        {8, "العربية", "Noto Sans Arabic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        applyLanguageFont(c.language);
        EXPECT_EQ(faceOf(QString::fromUtf8(c.text)), c.face);
    }
    // Switching the language changes the faces at once.
    {
        FixtureResources resources;
        Launched app;
        // setLange changes the face at once in a running program. Language 0 is set back before
        // the block ends, so later checks start from the default.
        app.d()->setLange(5);
        EXPECT_EQ(faceOf(QString::fromUtf8("漢字")), "Noto Sans CJK JP");
        app.d()->setLange(1);
        EXPECT_EQ(faceOf(QString::fromUtf8("漢字")), "Noto Sans CJK SC");
        app.d()->setLange(0);
    }
    // Latin letters keep the default face where the language's face has none.
    applyLanguageFont(0);
    // The face that language 0 uses for Latin is recorded first, so the Arabic setting can be
    // checked to keep it.
    const QString latin = faceOf("Open");
    applyLanguageFont(8);
    EXPECT_EQ(faceOf("Open"), latin);
    applyLanguageFont(0);
}
