// The pieces under opening a package: kinds by extension, the library's records read within their
// fields, the password box and its tries, and the site settings copied into the cache.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "NDFPackage.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "kivpack_fixture.h"
#include "platform/defaults/Bookmarks.h"
#include "model/site/SiteCache.h"
#include "model/site/SiteHome.h"
#include "model/PackageKinds.h"
#include "model/ItemExtraction.h"
#include "concerns/package/PackageRecords.h"
#include "concerns/package/PasswordDialog.h"
#include "window/ViewController.h"

using namespace kiv;

// Only the text after the last dot of the last component counts. Both slashes and backslashes
// separate components, so dots in folders such as x.y or a.b are ignored. A name starting with a
// dot, such as .hidden, has all of its text after that dot as the extension.
TEST(PackageKinds, OnlyTheExtensionIsFolded) {
    struct Case {
        const char* path;
        const char* extension;
        // The fields after extension give the expected answer of isPackagePath (exact case),
        // isPackagePathAnyCase and isLumnotePath.
        bool packageExact, packageAnyCase, lumnote;
    } cases[] = {
        {"/home/Ann/Films/Demo.kiv", "kiv", true, true, false},
        {"/home/Ann/Films/Demo.KIV", "KIV", false, true, false},
        {"/home/Ann/x.y/Notes.LumNote", "LumNote", false, false, true},
        {"/home/Ann/x.y/readme", "", false, false, false},
        {"/home/Ann/Photo.PNG", "PNG", false, false, false},
        {"\\public\\a.b\\c", "", false, false, false},
        {"/Home/Clips/A.MP4", "MP4", false, false, false},
        {"/a/b.tar.GZ", "GZ", false, false, false},
        {"/a/.hidden", "hidden", false, false, false},
        {"\\public\\.site", "site", false, false, false},
        {"/a/.LUMNOTE", "LUMNOTE", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathExtension(c.path), QString(c.extension));
        EXPECT_EQ(lowerExtension(c.path), QString(c.extension).toLower());
        EXPECT_EQ(isPackagePath(c.path), c.packageExact);
        EXPECT_EQ(isPackagePathAnyCase(c.path), c.packageAnyCase);
        EXPECT_EQ(isLumnotePath(c.path), c.lumnote);
    }
}

// The fixed char fields are filled without a terminating NUL, so reading each one must stop at its
// field size.
TEST(PackageRecords, TextsStopAtTheirFieldAndAddressesAreParsed) {
    NDF_PLAYER_CONFIG record{};
    // A title that fills its field to the last byte, followed by the next field's bytes.
    std::memset(record.szPlayerTitle, 'T', sizeof record.szPlayerTitle);
    // Fills the bytes that, per the comment above, follow the title; any overrun would then add
    // 'X' characters to the title.
    std::memset(record.reserved3, 'X', sizeof record.reserved3);
    std::memset(record.szWatermark, 'W', sizeof record.szWatermark);
    std::strcpy(record.szStartPlayUrl, "www.a.b");
    std::strcpy(record.szEndPlayUrl, "javascript:x");
    record.nWatermarkClr = 0xff;
    PlayerConfig config;
    NoPwCellConfig nopw;
    fillPlayerConfig(record, config, nopw);
    // 1024 'T's: the whole title field and nothing past it.
    EXPECT_EQ(config.szPlayerTitle(), QString(1024, 'T'));
    EXPECT_EQ(nopw.szWatermark(), QString(64, 'W'));
    EXPECT_EQ(config.szStartPlayUrl(), "http://www.a.b");
    EXPECT_EQ(config.szEndPlayUrl(), "");
    EXPECT_EQ(config.nWatermarkClr(), 0xffu);
}

// Names come from the record's fixed field. Only a name that stays a single plain component under
// the folder becomes an item.
TEST(PackageRecords, ItemNamesThatCouldLeaveTheirFolderAreNotListed) {
    struct Case {
        QByteArray name;
        bool listed;
    } cases[] = {
        {"clip.mp4", true},
        {QString::fromUtf8("说明 书.pdf").toUtf8(), true},
        {QByteArray(127, 'n'), true},
        {QByteArray(128, 'n'), false}, // no NUL inside the field
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\x01"
         "b",
         false},
        {"tab\there", false},
        {"bad\xff", false},
    };
    for (const Case& c : cases) {
        NDF_FIND_DATA record{};
        // Copies at most the field's size, so the 128-byte name fills the field with no NUL
        // inside.
        std::memcpy(record.cFileName, c.name.constData(),
                    std::min<size_t>(c.name.size(), sizeof record.cFileName));
        record.nFileType = 3;
        record.nFileSize = 77;
        // The item's path is the pattern's folder plus the name, as tempPath shows.
        const auto item = itemFromFindData(record, "\\public\\*.*");
        EXPECT_EQ(item != nullptr, c.listed) << c.name.toStdString();
        if (item) {
            EXPECT_EQ(item->tempPath(), "\\public\\" + QString::fromUtf8(c.name));
            EXPECT_EQ(item->nFileType(), 3);
            EXPECT_EQ(item->nFileSize(), 77);
        }
    }
}

// ---- the password's tries, over a fake box

namespace {

// Record of one run against the fake box and the fake library.
struct Tries {
    QStringList typed;      // what the fake box answers, in order; past the end: cancel
    QList<QString> errors;  // the error line of each prompt
    QStringList handedOver; // what reached the library
};

// Drives askPackagePassword with two fakes. The box answers from t.typed and records each prompt's
// error line. The library records the bytes it receives and accepts only right.
PasswordOutcome runTries(Tries& t, const QString& right) {
    PasswordAsk ask = [&t](const PasswordPrompt& prompt) -> std::optional<QString> {
        t.errors << prompt.error;
        // errors already holds this prompt, so its size is the 1-based prompt number. For example,
        // with two typed answers the third prompt gives 3 > 2, which means cancel.
        if (t.errors.size() > t.typed.size()) return std::nullopt;
        return t.typed[t.errors.size() - 1];
    };
    return askPackagePassword(ask, [&](const PasswordBuffer& b) {
        // Uses the buffer's own length rather than looking for a terminator.
        t.handedOver << QString::fromUtf8(b.data(), b.length());
        return QString::fromUtf8(b.data(), b.length()) == right ? PasswordAnswer::Opened
                                                                : PasswordAnswer::Wrong;
    });
}

} // namespace

// At most three prompts. The first prompt has no error line, and every later prompt shows the
// wrong-password line.
TEST(PasswordTries, UpToThreeWithWrongPasswordBetween) {
    const QString wrong = "nope";
    // Eight characters at three UTF-8 bytes each make 24 bytes, the longest accepted.
    const QString right = QString::fromUtf8("密码密码密码密码"); // 24 bytes
    // At 25 bytes this answer never reaches the library, yet it still uses up a prompt. Two such
    // answers followed by a cancel end after three prompts.
    const QString tooLong = QString(25, 'x');
    using End = PasswordOutcome::End;
    struct Case {
        const char* label;
        QStringList typed;
        End end;
        int prompts;
        QStringList handedOver;
    } cases[] = {
        {"right first", {right}, End::Opened, 1, {right}},
        {"wrong then right", {wrong, right}, End::Opened, 2, {wrong, right}},
        {"three wrong", {wrong, wrong, wrong, right}, End::Wrong, 3, {wrong, wrong, wrong}},
        {"cancel", {}, End::Cancelled, 1, {}},
        {"wrong then cancel", {wrong}, End::Cancelled, 2, {wrong}},
        {"two too long then cancel", {tooLong, tooLong}, End::Cancelled, 3, {}},
        {"three too long", {tooLong, tooLong, tooLong}, End::Wrong, 3, {}},
        {"25 bytes never reach the library", {tooLong, right}, End::Opened, 2, {right}},
    };
    // The same localized line is expected after a too-long answer as after a wrong one.
    const QString wrongLine = NSBundle::localizedStringForKey("strPasswordWrong");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tries t;
        t.typed = c.typed;
        const PasswordOutcome result = runTries(t, right);
        EXPECT_EQ(result.end, c.end);
        // A password is returned only when the outcome is Opened.
        EXPECT_EQ(result.password.has_value(), c.end == End::Opened);
        if (result.password) {
            EXPECT_EQ(*result.password, right);
        }
        ASSERT_EQ(t.errors.size(), c.prompts);
        EXPECT_EQ(t.errors.first(), QString());
        for (int i = 1; i < t.errors.size(); ++i)
            EXPECT_EQ(t.errors[i], wrongLine);
        EXPECT_EQ(t.handedOver, c.handedOver);
    }
}

// A library answer of Failed ends the asking at once, after the first prompt, with no password.
TEST(PasswordTries, AnotherFailureStopsAsking) {
    int prompts = 0;
    const PasswordOutcome result = askPackagePassword(
        [&](const PasswordPrompt&) -> std::optional<QString> {
            ++prompts;
            return QString("pw");
        },
        [](const PasswordBuffer&) { return PasswordAnswer::Failed; });
    EXPECT_EQ(result.end, PasswordOutcome::Failed);
    EXPECT_FALSE(result.password);
    EXPECT_EQ(prompts, 1);
}

// ---- the real box (offscreen)

namespace {

// Runs the box modally and plays steps on it once it is up.
std::optional<QString> playBox(PasswordWindowController& box, std::function<void()> steps) {
    // The box is shown before its modal loop runs this.
    QTimer::singleShot(0, [&box, steps] {
        EXPECT_TRUE(box.window()->isVisible());
        steps();
    });
    // runModal returns only once the steps close the box. Its answer is the accepted text, or
    // nothing.
    return box.runModal();
}

} // namespace

// A 25-byte entry is refused inside the box: it stays open, shows the too-long line and clears the
// field. A 24-byte entry confirmed with Return is then taken.
TEST(PasswordBox, RefusesMoreThan24BytesAndKeepsAsking) {
    PasswordWindowController box;
    box.setTitleLabelString("Password");
    box.setTooLongString("too long");
    QString lineAfterTooLong;
    bool stayedOpen = false;
    const auto result = playBox(box, [&] {
        QLineEdit* field = box.passwordField();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QString(25, 'x'));
        // Presses OK the way code does, through the button's mouse-down action.
        box.okBtn()->mouseDownAction()(box.okBtn());
        stayedOpen = box.window()->isVisible();
        lineAfterTooLong = box.errorLabel()->text();
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClicks(field, QString(24, 'y'));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(lineAfterTooLong, "too long");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QString(24, 'y'));
    // The field is cleared after an accepted answer too.
    EXPECT_TRUE(box.passwordField()->text().isEmpty());
    // The title is shown as plain text, so markup in it is not interpreted.
    EXPECT_EQ(box.titleLabel()->textFormat(), Qt::PlainText);
}

TEST(PasswordBox, CancelEscapeAndAnEmptyFieldTakeNothing) {
    // Pass 0 presses Cancel and pass 1 presses Escape; both discard the typed text.
    for (int way = 0; way < 2; ++way) {
        PasswordWindowController box;
        const auto result = playBox(box, [&] {
            QTest::keyClicks(box.passwordField(), "secret");
            if (way == 0)
                box.cancelBtn()->mouseDownAction()(box.cancelBtn());
            else
                QTest::keyClick(box.passwordField(), Qt::Key_Escape);
        });
        EXPECT_FALSE(result) << way;
        EXPECT_TRUE(box.passwordField()->text().isEmpty());
    }
    PasswordWindowController box;
    bool open = false;
    const auto result = playBox(box, [&] {
        // OK on an empty field leaves the box open; cancelAction then ends it with nothing.
        box.okBtn()->mouseDownAction()(box.okBtn());
        open = box.window()->isVisible();
        box.cancelAction();
    });
    EXPECT_TRUE(open);
    EXPECT_FALSE(result);
}

// ---- site settings in the cache: what the listing writes is what the site step reads

class SiteSettings : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(NDF_DebugOpenHandleCount(), 0); }
    // The settings items of package, copied as the listing does.
    QStringList list(const QString& package, QStringList* items = nullptr) {
        HNDFPACKAGE h = NDF_Open(package.toUtf8().constData(), nullptr, 0);
        EXPECT_NE(h, nullptr);
        // Settings files are extracted through the same open handle, which is why the handle is
        // closed only after copySettings returns.
        const QStringList found = siteSettingsItems(h);
        if (items) *items = found;
        const QStringList written =
            cache.copySettings(package, found, [h](const QString& item, const QString& out) {
                return extractItem(item, h, out);
            });
        NDF_Close(h);
        return written;
    }
    QTemporaryDir dir;
    web::SiteCache cache{dir.filePath("data")};
};

// Of the vipvip items, WebPage.INI and news_webpage.ini are listed as settings items and
// readme.txt is not.
TEST_F(SiteSettings, CopiedUnderTheirOwnHashNamesOnly) {
    const QString shop = dir.filePath("webpage.ini"), news = dir.filePath("news.ini"),
                  site = dir.filePath("s.bin");
    ASSERT_TRUE(kivfixtures::writeFile(shop, "[shop.site]\nhomepage=index.html\n"));
    ASSERT_TRUE(kivfixtures::writeFile(news, "[News.SITE]\nhomepage=news.html\n"));
    ASSERT_TRUE(kivfixtures::writeFile(site, "zip bytes"));
    const QString package = dir.filePath("Two Sites.kiv");
    ASSERT_EQ(kivpack({"-o",        package,    "--name",   "shop.site",        site,          "--name",
                       "News.SITE", site,       "--folder", "vipvip",           "--name",      "readme.txt",
                       site,        "--folder", "vipvip",   "--name",           "WebPage.INI", shop,
                       "--folder",  "vipvip",   "--name",   "news_webpage.ini", news}),
              "");
    // A settings file of an earlier listing that the package no longer holds.
    const QString folder = cache.settingsFolder(package);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Stale file named 1.ini, which the next listing must remove.
    ASSERT_TRUE(kivfixtures::writeFile(folder + "/1.ini", "[shop.site]\nhomepage=old.html\n"));

    QStringList items;
    const QStringList written = list(package, &items);
    EXPECT_EQ(items, QStringList({"\\vipvip\\WebPage.INI", "\\vipvip\\news_webpage.ini"}));
    // The folder is the cache's data path, then site_zip, then the MD5 text of the package path.
    EXPECT_EQ(folder, dir.filePath("data") + "/site_zip/" + *ViewController::md5Text(package));
    // Each file is named after the pathHash of its item path, not after the item's own name.
    const QStringList expected{folder + "/" + QString::number(pathHash(items[0])) + ".ini",
                               folder + "/" + QString::number(pathHash(items[1])) + ".ini"};
    EXPECT_EQ(written, expected);
    // The site step reads exactly these files, and nothing else is left.
    QStringList sorted = expected;
    // Compared with a sorted copy because settingsFiles is expected in name order.
    sorted.sort();
    EXPECT_EQ(web::settingsFiles(folder), sorted);
    // Exactly two files remain, hidden ones included, so the stale 1.ini is gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    const auto folderMask = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
    const auto ownerMask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QByteArray contents[] = {"[shop.site]\nhomepage=index.html\n", "[News.SITE]\nhomepage=news.html\n"};
    for (int i = 0; i < 2; ++i) {
        QFile f(expected[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << expected[i].toStdString();
        EXPECT_EQ(f.readAll(), contents[i]);
        // Each file is readable and writable by its owner only.
        EXPECT_EQ(f.permissions() & (ownerMask | folderMask), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Neither the package's folder nor site_zip gives group or others any access.
    EXPECT_EQ(QFile::permissions(folder) & folderMask, 0);
    EXPECT_EQ(QFile::permissions(dir.filePath("data") + "/site_zip") & folderMask, 0);
    // Nothing lands in site_zip itself.
    EXPECT_EQ(QDir(dir.filePath("data") + "/site_zip").entryList(QDir::Files), QStringList());
}

// With no settings item, nothing is written and site_zip is never created.
TEST_F(SiteSettings, NothingWithoutASettingsItem) {
    const QString site = dir.filePath("s.bin");
    ASSERT_TRUE(kivfixtures::writeFile(site, "zip bytes"));
    const QString package = dir.filePath("p.kiv");
    ASSERT_EQ(kivpack({"-o", package, "--name", "shop.site", site, "--folder", "vipvip", "--name",
                       "other.ini", site}),
              "");
    EXPECT_EQ(list(package), QStringList());
    EXPECT_FALSE(QDir(dir.filePath("data") + "/site_zip").exists());
}
