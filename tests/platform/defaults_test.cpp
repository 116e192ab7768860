/*
 * Tests UserDefaults persistence in an ini file, and Bookmarks, which store a file's canonical
 * path under a key hashed from the path as given. Each test uses its own file in a temporary
 * folder and reopens it with a fresh UserDefaults to see what reached disk.
 */
#include "platform/defaults/Bookmarks.h"
#include "platform/defaults/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

TEST(UserDefaults, KeysWithSeparatorsSurviveAReload) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("d.conf");
    const QStringList keys = {"AppLanguage", "Access:12345678901234567890",
                              "a/b/c",       "back\\slash",
                              "per%2Fcent",  "with space",
                              "中文键",      "kOPENFILEPATHS"};
    {
        // Scoped so this instance is gone before reread opens the same file.
        UserDefaults d(ini);
        int i = 0;
        for (const QString& k : keys)
            d.setObject(QString("v%1").arg(i++), k);
    }
    UserDefaults reread(ini);
    int i = 0;
    for (const QString& k : keys)
        EXPECT_EQ(reread.stringForKey(k), QString("v%1").arg(i++)) << k.toStdString();
    // keys() must give back the names exactly as set, with '/', '\\', '%' and spaces unaltered.
    QStringList stored = reread.keys();
    stored.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(stored, expected);
    reread.removeObjectForKey("a/b/c");
    EXPECT_FALSE(UserDefaults(ini).hasKey("a/b/c"));
}

TEST(UserDefaults, IntegersAndDictionaries) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("d.conf"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
    d.setInteger(-1, "n");
    EXPECT_EQ(d.integerForKey("n"), -1);
    // A value that is not a number reads back as 0, like an absent key.
    d.setObject("junk", "n");
    EXPECT_EQ(d.integerForKey("n"), 0);
    QVariantMap history{{"0cc175b9c0f1b6a831c399e269772661", "/home/u/a b/x.kiv"}};
    d.setObject(history, "kOPENFILEPATHS");
    EXPECT_EQ(UserDefaults(dir.filePath("d.conf")).dictionaryForKey("kOPENFILEPATHS"), history);
}

TEST(Bookmarks, KeepTheCanonicalPathUnderTheHashKey) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("d.conf"));
    Bookmarks b(d);
    QFile f(dir.filePath("file.kiv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString indirect = dir.path() + "/./file.kiv";

    EXPECT_EQ(pathHash("abc"), 0xe71fa2190541574bull); // FNV-1a 64: fixed across runs
    // The key is "Access:" followed by the decimal form of pathHash, here of "abc".
    EXPECT_EQ(bookmarkKey("abc"), "Access:16654208175385433931");
    EXPECT_FALSE(b.startAccessing(indirect));
    EXPECT_TRUE(b.save(indirect));
    // The key comes from the path as passed, with its "/./", while the stored value is the
    // resolved canonical path.
    EXPECT_EQ(d.stringForKey(bookmarkKey(indirect)), QFileInfo(f).canonicalFilePath());
    EXPECT_TRUE(b.startAccessing(indirect));
    EXPECT_FALSE(b.stopAccessing(indirect));
    // Saving a file that does not exist fails and stores no key.
    EXPECT_FALSE(b.save(dir.path() + "/missing.kiv"));
    EXPECT_FALSE(d.hasKey(bookmarkKey(dir.path() + "/missing.kiv")));
    EXPECT_TRUE(b.remove(indirect));
    EXPECT_FALSE(b.remove(indirect));
}
