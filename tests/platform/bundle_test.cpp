/*
 * Tests Bundle's lookups of localized strings and pictures against a resource folder built for
 * each test. Resources writes the string tables and images, points KIV_RESOURCES_DIR at them, and
 * clears Bundle's cache when it is created and destroyed, so each test sees only its own folder.
 * The cases pin the language table, the fallback from a language folder to the main table, and the
 * rules that keep picture names inside the bundle.
 */
#include "platform/bundle/Bundle.h"
#include "qt_fixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

// A small resource folder made at test time; KIV_RESOURCES_DIR points at it while the fixture lives.
struct Resources {
    // The destructor body runs before dir is removed, so the variable is unset and the cache
    // cleared while the folder still exists.
    QTemporaryDir dir;
    Resources() {
        EXPECT_TRUE(kivfixtures::writeFile(dir.filePath("en.lproj/Main.strings"), "\"btnOK\" = \"OK\";\n"));
        EXPECT_TRUE(
            kivfixtures::writeFile(dir.filePath("ar.lproj/Main.strings"), "\"btnOK\" = \"موافق\";\n"));
        EXPECT_TRUE(kivfixtures::writeFile(dir.filePath("Main.strings"), "\"btnOK\" = \"Main OK\";\n"));
        EXPECT_TRUE(kivfixtures::writeSolidPng(dir.filePath("Settings.bundle/images/h1.png"), 4, 4, Qt::red));
        EXPECT_TRUE(kivfixtures::writeSolidPng(dir.filePath("Settings.bundle/NewImages/1：1_默认.png"), 4, 4,
                                               Qt::red));
        EXPECT_TRUE(
            kivfixtures::writeSolidPng(dir.filePath("Settings.bundle/images/next@2x.png"), 8, 8, Qt::red));
        EXPECT_TRUE(
            kivfixtures::writeSolidPng(dir.filePath("Settings.bundle/images/prev@3x.png"), 9, 9, Qt::red));
        EXPECT_TRUE(
            kivfixtures::writeSolidPng(dir.filePath("Settings.bundle/images/prev@2x.png"), 6, 6, Qt::red));
        EXPECT_TRUE(kivfixtures::writeSolidPng(dir.filePath("outside.png"), 4, 4, Qt::red));
        EXPECT_TRUE(
            kivfixtures::writeFile(dir.filePath("Settings.bundle/images/broken.png"), "not a picture"));
        // The variable is set and the cache cleared only after all files exist, so no lookup can
        // hold results from an earlier folder.
        qputenv("KIV_RESOURCES_DIR", dir.path().toLocal8Bit());
        Bundle::clearCache();
    }
    ~Resources() {
        qunsetenv("KIV_RESOURCES_DIR");
        Bundle::clearCache();
    }
};

} // namespace

// Index -1 gives English; index 9 and 1<<40 give the folder "ar" with the preferred language "en".
TEST(Bundle, LanguageTable) {
    struct Case {
        qint64 index;
        const char* folder;
        const char* preferred;
    } cases[] = {{-1, "en", "en"},   {0, "en", "en"}, {1, "zh-Hans", "zh_CN"}, {2, "zh-Hant", "zh_HK"},
                 {3, "fr", "fr"},    {4, "de", "de"}, {5, "ja", "ja"},         {6, "es", "es"},
                 {7, "pt-PT", "pt"}, {8, "ar", "ar"}, {9, "ar", "en"},         {1LL << 40, "ar", "en"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle::languageFolder(c.index), c.folder) << c.index;
        EXPECT_EQ(Bundle::preferredLanguage(c.index), c.preferred) << c.index;
    }
}

// A missing key shows the key itself unless a non-empty default is given; a missing language
// folder falls back to the main table and, failing that, shows the key and ignores the default.
TEST(Bundle, LocalizedLookupAndItsFallbacks) {
    Resources r;
    struct Case {
        const char* folder;
        const char* key;
        const char* value;
        QString expected;
    } cases[] = {
        {"en", "btnOK", nullptr, "OK"},
        {"ar", "btnOK", nullptr, QString::fromUtf8("موافق")},
        {"en", "missing", nullptr, "missing"},     // a missing key shows itself
        {"en", "missing", "fallback", "fallback"}, // or the non-empty default
        {"en", "missing", "", "missing"},
        {"de", "btnOK", "ignored", "Main OK"},   // a missing folder uses the main table
        {"de", "missing", "ignored", "missing"}, // without passing the default on
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bundle::localizedString(c.folder, c.key, c.value ? QString(c.value) : QString()),
                  c.expected)
            << c.folder << " " << c.key;

    EXPECT_EQ(Bundle::mainLocalizedString("btnOK", {}), "Main OK");
    // Redirecting to "ar" makes the main lookup read the Arabic table; redirecting to a folder
    // that does not exist clears the redirection.
    Bundle::setLanguageRedirection("ar");
    EXPECT_EQ(Bundle::mainLocalizedString("btnOK", {}), QString::fromUtf8("موافق"));
    Bundle::setLanguageRedirection("de"); // missing folder: the redirection is cleared
    EXPECT_EQ(Bundle::mainLocalizedString("btnOK", {}), "Main OK");
}

// Names are taken exactly as given, apart from "//". No extension is added, a backslash is no
// separator, and an absolute name or one that leaves Settings.bundle yields no picture.
TEST(Bundle, PicturesByExactName) {
    Resources r;
    struct Case {
        const char* name;
        bool loads;
    } cases[] = {
        {"images/h1.png", true},
        {"images//h1.png", true},          // "//" counts as one separator
        {"NewImages/1：1_默认.png", true}, // full-width colon kept as it stands
        {"NewImages/1:1_默认.png", false},
        {"images/h1", false}, // the exact name only
        {"images/missing.png", false},
        {"images/broken.png", false}, // not a picture
        {"../outside.png", false},    // never leaves the bundle
        {"images/../../outside.png", false},
        {"/etc/passwd", false},
        {"images\\h1.png", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Bundle::picture(QString::fromUtf8(c.name)).isNull(), c.loads) << c.name;
    // picturePath refuses the escaping name too and returns an empty path.
    EXPECT_TRUE(Bundle::picturePath("../outside.png").isEmpty());
}

// Variant lookup adds ".png" and tries scale suffixes, @3x before @2x; the scale found becomes the
// devicePixelRatio, so next@2x gives 2.0.
TEST(Bundle, PicturesWithVariants) {
    Resources r;
    EXPECT_EQ(Bundle::pictureWithVariants("images/h1.png").width(), 4);
    EXPECT_EQ(Bundle::pictureWithVariants("images/h1").width(), 4);
    QImage next = Bundle::pictureWithVariants("images/next");
    EXPECT_EQ(next.width(), 8);
    EXPECT_EQ(next.devicePixelRatio(), 2.0);
    EXPECT_EQ(Bundle::pictureWithVariants("images/prev").width(), 9); // "@3x" before "@2x"
    EXPECT_TRUE(Bundle::pictureWithVariants("images/none").isNull());
    EXPECT_TRUE(Bundle::pictureWithVariants("../outside").isNull());
}

// Named images resolve against the resource root, where outside.png lives, and ".png" is added
// when absent; names with folders, "..", or no name at all give width 0.
TEST(Bundle, NamedApplicationImages) {
    Resources r;
    struct Case {
        const char* name;
        int width; // 0: no picture
    } cases[] = {
        {"outside", 4},     // ".png" added
        {"outside.png", 4}, // exact name
        {"missing", 0},
        {"Settings.bundle/images/h1.png", 0}, // application images only, no folders
        {"../outside", 0},
        {"..", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bundle::namedImage(QString::fromUtf8(c.name)).width(), c.width) << c.name;
}
