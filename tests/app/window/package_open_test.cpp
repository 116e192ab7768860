// Opening a package and listing its items, over packages made with kivpack at test time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "NDFPackage.h"
#include "ViewControllerTestSeam.h"
#include "controls/FileTableCellView.h"
#include "controls/TextLabel.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "kivpack_fixture.h"
#include "platform/defaults/Bookmarks.h"
#include "model/site/SiteCache.h"
#include "model/site/SiteHome.h"
#include "window_fixture.h"

namespace {

// The password every password-protected package here is made with, and the one given as the right
// answer or kept entry password; its 5 UTF-8 bytes are the stored length the tests expect.
const QString kRight = "right";

// Packages shared by the tests of this file: made once per run.
class Packages {
  public:
    // A function-local static, built on the first call and kept to the end of the run, so the
    // temporary folder and every package made in it are shared by all the tests of the file.
    static Packages& get() {
        static Packages p;
        return p;
    }
    // kind: "kiv", "wyn" or "qeb"; type: dwHXFileType; password: whether one is needed.
    QString package(const QString& kind, int type, bool password) {
        // The name holds all three choices, with the kind also serving as extension: kind "kiv",
        // type 0 with a password gives "kiv-0-pw.kiv". The same three choices always give the same
        // path, which lets the existence check below reuse a package.
        const QString path =
            dir.filePath(QString("%1-%2-%3.%1").arg(kind).arg(type).arg(password ? "pw" : "open"));
        // Only a missing package is built, so each combination is made once per run and later
        // calls return the same file.
        if (!QFileInfo::exists(path)) {
            // The type is written into the package's configuration; the combination test reads it
            // back through the player configuration.
            QStringList args{"-o", path, "--kind", kind, "--config", QString("dwHXFileType=%1").arg(type)};
            if (password) args << "--password" << kRight;
            // Two items, both holding the same 5000 bytes of media, which is why a listed package
            // is expected to show exactly two items.
            args << "--name"
                 << "clip.mp4" << media << "--name"
                 << "doc.pdf" << media;
            // kivpack answers an empty string when it succeeds; a failure is recorded but the path
            // is still returned.
            EXPECT_EQ(kivpack(args), "");
        }
        return path;
    }
    // Removed with this object at the end of the run, taking the packages and the media file with
    // it.
    QTemporaryDir dir;
    QString media;

  private:
    // Private, so get() is the only way in; the media file is written once, before any package
    // needs it.
    Packages() {
        media = dir.filePath("bytes.bin");
        EXPECT_TRUE(kivfixtures::writeFile(media, QByteArray(5000, 'm')));
    }
};

class Opening : public ::testing::Test {
  protected:
    // The window is shown first, then the open-file flag is raised, since the tests check that an
    // opening leaves it lowered.
    void SetUp() override {
        f.vc->viewDidAppear();
        f.delegate->setIsOpenFile(true);
    }
    // Runs after every test, passed or not, so a package handle still open by the end of any test
    // is reported there.
    void TearDown() override { EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a package was left open"; }

    // The list holds path alone, current, in file-list mode.
    bool open(const QString& path, std::optional<QString> entryPassword = std::nullopt) {
        FileEntry entry(path);
        if (entryPassword) {
            entry.password = *entryPassword;
            entry.passwordLength = int(entryPassword->toUtf8().size());
        }
        f.vc->listController().setEntries({entry}, 0, true);
        f.alerts.clear();
        f.passwordPrompts.clear();
        return f.chooseKiv().value_or(false);
    }
    // The first, and in these tests the only, entry of the file list; the list must not be empty
    // when this is called.
    const FileEntry& entry() const { return f.vc->listState().kivFiles.first(); }
    // The latest alert's text, or an empty string when none came up.
    QString message() const { return f.alerts.isEmpty() ? QString() : f.alerts.last().message; }

    WindowFixture f{true};
};

// Localized text for key, so expected messages follow whatever language the bundle gives.
QString text(const char* key) {
    return NSBundle::localizedStringForKey(key);
}

} // namespace

TEST_F(Opening, EveryKindTypeAndPasswordCombination) {
    // The password box is cancelled whenever it comes up: the user's own choice, which is not reported.
    enum Outcome { Listed, OpenFailed, ListingFailed, Cancelled };
    // By type: type 1 never asks, and fails to open when the package has a password; type 0 asks
    // only when the package has a password and the entry brings none; type 7 asks whenever the
    // entry brings none, even for an open package. qeb departs from this: its type 7 without an
    // entry password fails at listing with no box, and its type 1 with both passwords fails at
    // listing rather than at opening.
    struct Case {
        const char* kind;
        int type;
        bool entryPassword, packagePassword;
        Outcome outcome;
        // Whether a password box came up; since each box is cancelled, no case sees more than one.
        bool asked;
    } cases[] = {
        {"kiv", 1, false, false, Listed, false},        {"kiv", 1, false, true, OpenFailed, false},
        {"kiv", 1, true, false, Listed, false},         {"kiv", 1, true, true, OpenFailed, false},
        {"kiv", 0, false, false, Listed, false},        {"kiv", 0, false, true, Cancelled, true},
        {"kiv", 0, true, false, Listed, false},         {"kiv", 0, true, true, Listed, false},
        {"kiv", 7, false, false, Cancelled, true},      {"kiv", 7, false, true, Cancelled, true},
        {"kiv", 7, true, false, Listed, false},         {"kiv", 7, true, true, Listed, false},
        {"wyn", 1, false, false, Listed, false},        {"wyn", 1, false, true, OpenFailed, false},
        {"wyn", 1, true, false, Listed, false},         {"wyn", 1, true, true, OpenFailed, false},
        {"wyn", 0, false, false, Listed, false},        {"wyn", 0, false, true, Cancelled, true},
        {"wyn", 0, true, false, Listed, false},         {"wyn", 0, true, true, Listed, false},
        {"wyn", 7, false, false, Cancelled, true},      {"wyn", 7, false, true, Cancelled, true},
        {"wyn", 7, true, false, Listed, false},         {"wyn", 7, true, true, Listed, false},
        {"qeb", 1, false, false, Listed, false},        {"qeb", 1, false, true, OpenFailed, false},
        {"qeb", 1, true, false, Listed, false},         {"qeb", 1, true, true, ListingFailed, false},
        {"qeb", 0, false, false, Listed, false},        {"qeb", 0, false, true, Cancelled, true},
        {"qeb", 0, true, false, Listed, false},         {"qeb", 0, true, true, Listed, false},
        {"qeb", 7, false, false, ListingFailed, false}, {"qeb", 7, false, true, ListingFailed, false},
        {"qeb", 7, true, false, Listed, false},         {"qeb", 7, true, true, Listed, false},
    };
    // 36 cases: three kinds, three types, and each pairing of entry and package password.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " type " << c.type << (c.entryPassword ? " entry pw" : "")
                     << (c.packagePassword ? " package pw" : ""));
        const QString path = Packages::get().package(c.kind, c.type, c.packagePassword);
        // The previous case left the flag lowered, so it is raised again before each opening.
        f.delegate->setIsOpenFile(true);
        // An entry password, when given, is always the right one, so these cases differ only in
        // whether a password is already kept.
        const bool result = open(path, c.entryPassword ? std::optional<QString>(kRight) : std::nullopt);
        EXPECT_EQ(result, c.outcome == Listed);
        // Listed and Cancelled expect no message, OpenFailed the localized play error,
        // ListingFailed the fixed directory text.
        EXPECT_EQ(message(), c.outcome == Listed || c.outcome == Cancelled ? QString()
                             : c.outcome == OpenFailed                     ? text("strErrorPlayCode1")
                                                       : QString("error:directory is nil"));
        EXPECT_LE(f.alerts.size(), 1);
        for (const Alert& a : f.alerts)
            EXPECT_EQ(a.title, text("MessageError"));
        // Every outcome, success or not, leaves the open-file flag lowered.
        EXPECT_FALSE(f.delegate->isOpenFile());
        EXPECT_EQ(f.passwordPrompts.size(), c.asked ? 1 : 0);
        EXPECT_EQ(entry().hasItems(), c.outcome == Listed);
        if (c.outcome == Listed) {
            // A listed package also takes the list out of file-list mode to show its items.
            EXPECT_EQ(entry().items->size(), 2);
            EXPECT_FALSE(f.vc->listState().isSelectedKivList);
        }
        // The player configuration is read even when opening or listing fails, so it is checked in
        // every case.
        ASSERT_NE(f.vc->package().playerConfig(), nullptr);
        EXPECT_EQ(f.vc->package().playerConfig()->dwHXFileType(), uint32_t(c.type));
        // Only qeb packages leave the code path empty.
        EXPECT_EQ(f.vc->package().playerConfig()->codemd5Path().isEmpty(), QString(c.kind) == "qeb");
        // Each opening closes its handle itself, not only by the end of the test.
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }
}

TEST_F(Opening, FilesThatAreNotOpenedAsPackages) {
    const QString lumnote = f.dir.filePath("notes.LumNote");
    // A real, openable package copied under a LumNote name is still not opened, and no message is
    // raised.
    QFile::copy(Packages::get().package("kiv", 1, false), lumnote);
    // A plain text file is neither opened nor reported.
    const QString plain = f.touch("readme.txt");
    // An empty file under a .kiv name reaches the package reader and fails with the bad-format
    // code in the message.
    const QString fakeKiv = f.touch("fake.kiv");
    struct Case {
        QString path;
        bool result;
        QString message;
    } cases[] = {
        {lumnote, false, ""},
        {plain, false, ""},
        {f.dir.filePath("gone.kiv"), false, text("strMustPlayInNoFile")},
        {fakeKiv, false, QString("GetPlayerConfig Fail,  errorCode:%1").arg(NDF_ERR_BAD_FORMAT)},
    };
    // None of these is opened: no items appear and the list stays in file-list mode, whether or
    // not a message comes up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        f.delegate->setIsOpenFile(true);
        EXPECT_EQ(open(c.path), c.result);
        EXPECT_EQ(message(), c.message);
        EXPECT_FALSE(f.delegate->isOpenFile());
        EXPECT_FALSE(entry().hasItems());
        EXPECT_TRUE(f.vc->listState().isSelectedKivList);
    }
    // No current entry at all.
    f.vc->listController().setEntries({}, 0, true);
    f.delegate->setIsOpenFile(true);
    // chooseKiv answers a value of false, not an empty optional, when there is no current entry,
    // and still lowers the flag.
    EXPECT_EQ(f.chooseKiv(), false);
    EXPECT_FALSE(f.delegate->isOpenFile());
}

TEST_F(Opening, PasswordBoxTries) {
    const QString path = Packages::get().package("kiv", 0, true);
    const QString wrong = "wrong";
    struct Case {
        const char* label;
        std::optional<QString> entryPassword;
        // Answers for successive boxes, in order; an empty one cancels the box. Answers beyond the
        // last box asked are left unused.
        QList<std::optional<QString>> answers;
        bool listed;
        int prompts;
        // The one message afterwards: none when listed or cancelled.
        const char* message;
    } cases[] = {
        {"right first", std::nullopt, {kRight}, true, 1, nullptr},
        {"wrong then right", std::nullopt, {wrong, kRight}, true, 2, nullptr},
        {"three wrong", std::nullopt, {wrong, wrong, wrong, kRight}, false, 3, "strPasswordRefused"},
        {"cancel", std::nullopt, {std::nullopt}, false, 1, nullptr},
        {"cancel after a wrong one", std::nullopt, {wrong, std::nullopt}, false, 2, nullptr},
        {"25 bytes refused", std::nullopt, {QString(25, 'r'), kRight}, true, 2, nullptr},
        {"a kept password that no longer opens", QString("stale"), {kRight}, true, 1, nullptr},
        {"a kept password, then cancel", QString("stale"), {std::nullopt}, false, 1, nullptr},
    };
    // Three wrong answers end the tries: no fourth box comes though a right answer is queued, and
    // strPasswordRefused is reported. A 25-character answer is refused and the box comes again. A
    // kept password that no longer opens brings one box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        f.passwordAnswers = c.answers;
        f.delegate->setIsOpenFile(true);
        EXPECT_EQ(open(path, c.entryPassword), c.listed);
        // ASSERT so the prompts read below exist; every case brings at least one box.
        ASSERT_EQ(f.passwordPrompts.size(), c.prompts);
        // The first box carries no error line, even after a kept password fails; each later one
        // says the last answer was wrong.
        EXPECT_EQ(f.passwordPrompts.first().title, text("strPasswordTitle"));
        EXPECT_EQ(f.passwordPrompts.first().error, "");
        for (int i = 1; i < c.prompts; ++i)
            EXPECT_EQ(f.passwordPrompts[i].error, text("strPasswordWrong"));
        EXPECT_EQ(f.alerts.size(), c.message ? 1 : 0);
        EXPECT_EQ(message(), c.message ? text(c.message) : QString());
        // A failed or cancelled opening leaves the file list showing.
        if (!c.listed) {
            EXPECT_TRUE(f.vc->listState().isSelectedKivList) << "the list stays as it was";
        }
        EXPECT_FALSE(f.delegate->isOpenFile());
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
        // The answer that opened the package is kept on the entry and copied onto every item, each
        // with its byte length.
        if (c.listed) {
            EXPECT_EQ(entry().password, kRight);
            EXPECT_EQ(entry().passwordLength, 5);
            for (const auto& item : *entry().items) {
                EXPECT_EQ(item->password(), kRight);
                EXPECT_EQ(item->pwLenth(), 5);
            }
        }
    }
    // The password is never written to the user defaults.
    f.passwordAnswers = {kRight};
    // Added as a real add is, then settled so the opening has finished before the list and the
    // defaults file are read.
    f.vc->addfileWithFilelist({path});
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.vc->listState().kivFiles.last().password, kRight);
    // The defaults file must exist by now; its bytes must not hold the password anywhere.
    QFile defaults(f.dir.filePath("defaults.conf"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_FALSE(defaults.readAll().contains(kRight.toUtf8()));
}

TEST_F(Opening, MultiByteAndLongPasswordsCountBytes) {
    const QString pw = QString::fromUtf8("密码密码密码密码"); // 8 characters, 24 bytes
    const QString path = f.dir.filePath("cjk.kiv");
    // No --kind, so kivpack's default kind is made, locked with the 24-byte password.
    ASSERT_EQ(kivpack({"-o", path, "--password", pw, Packages::get().media}), "");
    f.passwordAnswers = {pw};
    EXPECT_TRUE(open(path));
    // The stored length counts UTF-8 bytes, 24, not the 8 characters, both on the entry and in the
    // player configuration.
    EXPECT_EQ(entry().passwordLength, 24);
    EXPECT_EQ(f.vc->package().playerConfig()->passwordLenth(), 24);
    // Kept in the entry: the next opening needs no box.
    f.passwordPrompts.clear();
    // The files tab is pressed through its mouse-down action, as a click would, then the package
    // is chosen again: the kept password opens it with no box.
    ZYKButton* tab = f.vc->outlets().playListBtn;
    tab->mouseDownAction()(tab);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.chooseKiv(), true);
    EXPECT_TRUE(f.passwordPrompts.isEmpty());
}

TEST_F(Opening, ListingKeepsTheLibrarysOrderAndInnerPaths) {
    const QString path = f.dir.filePath("order.wyn");
    const QString m = Packages::get().media;
    QStringList args{"-o", path, "--kind", "wyn"};
    args << "--config"
         << "szPlayerTitle=Course One"
         << "--config"
         << "szWatermark=Mark";
    args << "--config"
         << "szStartPlayUrl=www.a.b"
         << "--config"
         << "szEndPlayUrl=javascript:x";
    args << "--name"
         << "b.mp4" << m;
    // --type applies to the next --name only, so A.pdf gets 3 and the markup-named item 12.
    args << "--type"
         << "3"
         << "--name"
         << "A.pdf" << m;
    args << "--type"
         << "12"
         << "--name"
         << "<b>c&amp;.jpg" << m;
    args << "--name"
         << "z.LUMNOTE" << m;
    ASSERT_EQ(kivpack(args), "");
    ASSERT_TRUE(open(path));
    const auto& items = *entry().items;
    // Expected in packing order, not sorted: b before A, and the uppercase LUMNOTE last.
    const QStringList names{"b.mp4", "A.pdf", "<b>c&amp;.jpg", "z.LUMNOTE"};
    ASSERT_EQ(items.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(items[i]->cFileName(), names[i]);
        EXPECT_EQ(items[i]->tempPath(), "\\public\\" + names[i]);
        // The package has no password, so every item's password length is 0.
        EXPECT_EQ(items[i]->pwLenth(), 0);
    }
    EXPECT_EQ(items[1]->nFileType(), 3);
    EXPECT_EQ(items[2]->nFileType(), 12);
    EXPECT_EQ(f.vc->listState().currentSelectKivIndex, 0);

    const auto& config = *f.vc->package().playerConfig();
    EXPECT_EQ(config.szPlayerTitle(), "Course One");
    EXPECT_EQ(config.noPasswordCellCfg()->szWatermark(), "Mark");
    EXPECT_EQ(config.szStartPlayUrl(), "http://www.a.b");
    EXPECT_EQ(config.szEndPlayUrl(), "");
    // For this wyn package the code path is the MD5 text of the package's own path.
    EXPECT_EQ(config.codemd5Path(), *ViewController::md5Text(path));

    // The list now shows the items, titled by their names as they stand.
    ASSERT_EQ(f.vc->tableCells().size(), names.size());
    // Each row shows its name exactly as packed, markup included.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(f.vc->tableCells()[i]->titleLabel()->text(), names[i]);
}

TEST_F(Opening, AnEmptyPublicFolderFailsAndClosesThePackage) {
    const QString path = f.dir.filePath("empty.kiv");
    // The only item sits in the vipvip folder, leaving the public folder empty: listing fails with
    // the directory message and the handle is still closed.
    ASSERT_EQ(kivpack({"-o", path, "--folder", "vipvip", "--name", "webpage.ini", Packages::get().media}),
              "");
    EXPECT_FALSE(open(path));
    EXPECT_EQ(message(), "error:directory is nil");
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    EXPECT_FALSE(entry().hasItems());
    EXPECT_TRUE(f.vc->listState().isSelectedKivList);
}

TEST_F(Opening, SiteSettingsLandWhereTheSiteStepReadsThem) {
    const QString ini = f.dir.filePath("webpage.ini");
    // Settings for a.site only; B.SITE and c.mp4 are packed beside it.
    ASSERT_TRUE(kivfixtures::writeFile(ini, "[a.site]\nhomepage=index.html\n"));
    const QString m = Packages::get().media;
    const QString path = f.dir.filePath("sites.kiv");
    // Two sites, one named in uppercase, one media item, and the settings file in the vipvip
    // folder.
    ASSERT_EQ(kivpack({"-o", path, "--name", "a.site", m, "--name", "B.SITE", m, "--name", "c.mp4", m,
                       "--folder", "vipvip", "--name", "webpage.ini", ini}),
              "");
    ASSERT_TRUE(open(path));
    const kiv::web::SiteCache& cache = *f.vc->webState().siteCache;
    const QString folder = cache.settingsFolder(path);
    ASSERT_FALSE(folder.isEmpty());
    // Once, under the hash of the settings item's own path, whatever the number of sites.
    const QStringList expected{folder + "/" + QString::number(kiv::pathHash("\\vipvip\\webpage.ini")) +
                               ".ini"};
    // Exactly one settings file, named by the hash of the item's inner path.
    EXPECT_EQ(kiv::web::settingsFiles(folder), expected);
    // Hidden files are counted too, so no second settings file can go unseen under a dot name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // site_zip holds no files after the opening; it is removed so later tests start without it.
    EXPECT_EQ(QDir(cache.root() + "/site_zip").entryList(QDir::Files), QStringList());
    QDir(cache.root() + "/site_zip").removeRecursively();
}

TEST_F(Opening, KivListButtonNeedsAListedPackage) {
    const QString path = Packages::get().package("kiv", 1, false);
    FileEntry listed(path);
    // Setting items, even to an empty list, marks the entry as listed; FileEntry(path) leaves them
    // unset.
    listed.items = QList<std::shared_ptr<KivFileInfo>>();
    struct Case {
        QList<FileEntry> list;
        qint64 current;
        bool switched;
    } cases[] = {
        {{}, 0, false},
        {{listed}, 3, false},
        {{listed}, -1, false},
        {{FileEntry(path)}, 0, false},
        {{FileEntry(f.touch("plain.mp4"))}, 0, false},
        {{listed}, 0, true}, // an empty item list still switches
    };
    // No current entry, an index past the end or below zero, an unlisted package and a plain file
    // all refuse to switch.
    for (const Case& c : cases) {
        f.vc->listController().setEntries(c.list, c.current, true);
        EXPECT_EQ(f.vc->kivListBtnAction(), c.switched);
        // The list leaves file-list mode exactly when the button switched it.
        EXPECT_EQ(f.vc->listState().isSelectedKivList, !c.switched);
    }
}

// While a package's contents are listed (the Contents tab), another file is added (a start hands it over,
// a drop, the open panel): it becomes the current entry. A package that opens shows its own contents;
// anything else (a plain file, a package whose password box is cancelled, a file that is gone) shows the
// opened files with it as the current row, never an empty contents list.
TEST_F(Opening, AFileAddedWhileAPackagesContentsAreListedLeavesAListThatShowsIt) {
    // An open kiv package, a password-protected one whose box is cancelled, and an open wyn
    // package.
    const QString open = Packages::get().package("kiv", 1, false);
    const QString locked = Packages::get().package("kiv", 0, true);
    const QString other = Packages::get().package("wyn", 1, false);
    struct Case {
        const char* name;
        QString added;
        bool contents; // the list shows the added package's items
    } cases[] = {
        {"a plain file", f.touch("film.mp4"), false},
        {"a package whose password box is cancelled", locked, false},
        {"a file that is gone", f.dir.filePath("gone.mp4"), false},
        {"a package that opens", other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list, then adds and lists the first package so its two
        // items are showing.
        f.vc->listController().setEntries({}, 0, true);
        f.vc->addfileWithFilelist({open});
        ASSERT_TRUE(f.settle());
        ASSERT_FALSE(f.vc->listState().isSelectedKivList) << "the package's contents are listed";
        ASSERT_EQ(f.vc->tableCells().size(), 2);

        // The added file becomes the second entry and the current one, index 1.
        f.vc->addfileWithFilelist({c.added});
        ASSERT_TRUE(f.settle());
        const ListState& list = f.vc->listState();
        EXPECT_EQ(list.currentPlayIndex, 1);
        EXPECT_EQ(list.isSelectedKivList, !c.contents);
        // The files tab is selected exactly when file-list mode is on, the contents tab exactly
        // when it is off.
        EXPECT_EQ(f.vc->outlets().playListBtn->selected(), !c.contents);
        EXPECT_EQ(f.vc->outlets().kivListBtn->selected(), c.contents);
        // Two rows either way: the two opened files, or the two items of the added package.
        ASSERT_EQ(f.vc->tableCells().size(), 2);
        // The first item when contents show, else the added file's row.
        const qint64 selected = c.contents ? 0 : 1;
        for (qint64 row = 0; row < 2; ++row)
            EXPECT_EQ(f.vc->tableCells()[row]->selectedRow(), row == selected) << "row " << row;
        if (!c.contents) {
            // The added file's row is titled by its file name, even when the file is gone.
            EXPECT_EQ(f.vc->tableCells()[1]->titleLabel()->text(), QFileInfo(c.added).fileName());
        }
    }
}
