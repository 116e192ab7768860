// Selecting rows: a click selects an opened file or an item, a double click activates it, and the
// launch refresh re-selects the current row. Packages are made with kivpack at test time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "HXMoviePlayer.h"
#include "model/MoviePlayer.h"
#include "NDFPackage.h"
#include "ViewControllerTestSeam.h"
#include "controls/FileTableCellView.h"
#include "controls/ZYKButton.h"
#include "fixtures.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "kivpack_fixture.h"
#include "window_fixture.h"

namespace {

// Each test gets its own fixture window and directory. The 3000-byte junk file is the content of
// every package item, so items differ only in name and type code.
class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        f.vc->viewDidAppear();
        junk = f.dir.filePath("junk.bin");
        EXPECT_TRUE(kivfixtures::writeFile(junk, QByteArray(3000, 'j')));
    }
    void TearDown() override {
        f.vc->setWtPlayer(nullptr);
        // A job dropped by a newer selection holds its handles until it stops.
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a package was left open";
    }

    // A package at path (folders are made) holding items given as name -> type code.
    QString package(const QString& path, const QList<std::pair<QString, int>>& items,
                    const QString& kind = "kiv", const QString& title = "Course") {
        // The folders are made first, so nested paths such as "Mixed Case/Demo.KIV" can be
        // written. kivpack answers with an empty string on success. Each item adds its type code,
        // its name and the junk file, and the title goes in as the szPlayerTitle setting.
        QDir().mkpath(QFileInfo(path).path());
        QStringList args{"-o", path, "--kind", kind, "--config", "szPlayerTitle=" + title};
        for (const auto& [name, type] : items)
            args << "--type" << QString::number(type) << "--name" << name << junk;
        EXPECT_EQ(kivpack(args), "");
        return path;
    }
    // The list holds paths in file-list mode, current entry current, with its rows made.
    void list(const QStringList& paths, qint64 current) {
        QList<FileEntry> entries;
        for (const QString& p : paths)
            entries.append(FileEntry(p));
        // refreshPlayListView builds the table cells that click and doubleClick read, so it must
        // follow setEntries.
        f.vc->listController().setEntries(entries, current, true);
        f.vc->refreshPlayListView();
    }
    void click(qint64 row) {
        const auto& cells = f.vc->tableCells();
        // For a row outside the cells, a null cell is passed with the row unchanged, so the
        // handler's own range checks are what the tests exercise. settle then waits for queued
        // work before any state is read.
        f.vc->actionMouseDownForFileTableCellViewBlock(row >= 0 && row < cells.size() ? cells[row] : nullptr,
                                                       row, false);
        EXPECT_TRUE(f.settle());
    }
    void doubleClick(qint64 row) {
        const auto& cells = f.vc->tableCells();
        f.vc->actionMouseDoubleDownForFileTableCellViewBlock(
            row >= 0 && row < cells.size() ? cells[row] : nullptr, row);
        EXPECT_TRUE(f.settle());
    }
    // The file-list tab clicked.
    void showFiles() {
        ZYKButton* tab = f.vc->outlets().playListBtn;
        // The tab's mouse-down action is called directly to return from a package's item list to
        // the file list.
        tab->mouseDownAction()(tab);
        EXPECT_TRUE(f.settle());
    }
    std::unique_ptr<MoviePlayer> player() {
        const QString clip = f.dir.filePath("clip.mp4");
        // The clip is encoded once per fixture directory and reused by later calls.
        if (!QFileInfo::exists(clip)) {
            EXPECT_EQ(kivfixtures::makeRedBlueClip(clip.toStdString()), "");
        }
        return wrapEngine(HXMoviePlayer::initWithString(clip, QRectF(0, 0, 160, 120)));
    }
    const ListState& state() const { return f.vc->listState(); }
    QStringList messages() const {
        QStringList out;
        for (const Alert& a : f.alerts)
            out << a.message;
        return out;
    }

    WindowFixture f{true};
    QString junk;
};

} // namespace

TEST_F(Selection, MixedCasePathsOpen) {
    const QString pkg =
        package(f.dir.filePath("Mixed Case/Demo.KIV"), {{"Guide.pdf", 3}}, "kiv", "Demo Title");
    const QString picture = f.touch("Photo.PNG");
    list({picture, pkg}, 1);

    click(1);
    EXPECT_EQ(messages(), QStringList());
    ASSERT_TRUE(state().kivFiles[1].hasItems());
    EXPECT_FALSE(state().isSelectedKivList);
    EXPECT_EQ(f.window->windowTitle(), "Demo Title");

    showFiles();
    // Back in the file list, a click on the picture moves the play index to row 0, and only that
    // row is highlighted.
    click(0);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(state().currentPlayIndex, 0);
    EXPECT_TRUE(f.vc->tableCells()[0]->selectedRow());
    EXPECT_FALSE(f.vc->tableCells()[1]->selectedRow());
}

// Only the clip item may raise the player-failure message. The site raises exactly one other
// message, and the PDF, picture and note raise none.
TEST_F(Selection, ThePlayerFailureIsReportedOnceAndOnlyForMedia) {
    // The first opening of the current package shows its first item once: a damaged clip is one fault,
    // one box. The site, whose bytes are no archive, is said once as such.
    struct Case {
        const char* first;
        int type;
        bool reported;
        int messages;
    } cases[] = {{"Guide.pdf", 3, false, 0},
                 {"Photo.jpg", 12, false, 0},
                 {"Shop.site", 1, false, 1},
                 {"Notes.lumnote", 1, false, 0},
                 {"Film.mp4", 1, true, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Each case writes its own numbered package, so no case opens a package left open by an
        // earlier one.
        const QString pkg = package(f.dir.filePath(QString("p%1.kiv").arg(n++)), {{c.first, c.type}});
        list({pkg}, 0);
        // Alerts are cleared after listing, so only messages from the click are counted.
        f.alerts.clear();
        click(0);
        ASSERT_TRUE(state().kivFiles[0].hasItems());
        EXPECT_EQ(messages().size(), c.messages) << messages().join('|').toStdString();
        const QString failure = QString::fromUtf8("初始化播放器失败");
        EXPECT_EQ(!messages().filter(failure).isEmpty(), c.reported) << messages().join('|').toStdString();
    }
}

// After row 0 opens the package, its item list is shown with item 0 current. Clicking item 0 again
// keeps the very same player object.
TEST_F(Selection, TheCurrentItemAgainDoesNothingAnotherReplacesThePlayer) {
    const QString pkg = package(f.dir.filePath("two.kiv"), {{"a.pdf", 3}, {"b.pdf", 3}});
    list({pkg}, 0);
    click(0);
    ASSERT_FALSE(state().isSelectedKivList);

    std::unique_ptr<MoviePlayer> made = player();
    ASSERT_NE(made, nullptr);
    const MoviePlayer* shown = made.get();
    f.vc->setWtPlayer(std::move(made));
    click(0);
    EXPECT_EQ(f.vc->wtPlayer(), shown);
    EXPECT_EQ(state().currentSelectKivIndex, 0);

    // A double click on the current item only toggles play and pause: the player stays.
    doubleClick(0);
    EXPECT_EQ(f.vc->wtPlayer(), shown);

    // Selecting another item drops the player and moves both the index and the row highlight.
    click(1);
    EXPECT_EQ(state().currentSelectKivIndex, 1);
    EXPECT_EQ(f.vc->wtPlayer(), nullptr);
    EXPECT_TRUE(f.vc->tableCells()[1]->selectedRow());
    EXPECT_FALSE(f.vc->tableCells()[0]->selectedRow());

    // A double click on another item selects and shows it.
    f.vc->setWtPlayer(player());
    doubleClick(0);
    EXPECT_EQ(state().currentSelectKivIndex, 0);
    EXPECT_EQ(f.vc->wtPlayer(), nullptr);
}

// A kiv package keeps its item list across later clicks (the same first item object), while a qeb
// package builds a new one on every click.
TEST_F(Selection, AQebPackageReopensOnEveryClickAKivPackageOnlyOnce) {
    const QString kiv = package(f.dir.filePath("a.kiv"), {{"a.pdf", 3}});
    const QString qeb = package(f.dir.filePath("b.qeb"), {{"b.pdf", 3}}, "qeb");
    list({kiv, qeb}, 0);
    click(0);
    ASSERT_TRUE(state().kivFiles[0].hasItems());
    const auto kivItem = state().kivFiles[0].items->first();

    showFiles();
    click(0);
    EXPECT_EQ(state().kivFiles[0].items->first(), kivItem) << "listed again";
    EXPECT_FALSE(state().isSelectedKivList);

    showFiles();
    click(1);
    ASSERT_TRUE(state().kivFiles[1].hasItems());
    const auto qebItem = state().kivFiles[1].items->first();
    showFiles();
    click(1);
    EXPECT_NE(state().kivFiles[1].items->first(), qebItem) << "not listed again";
    EXPECT_EQ(state().currentPlayIndex, 1);
}

// With two rows listed, rows 2, 3 and -1 neither open the package nor change the play index, and
// the view stays on the file list.
TEST_F(Selection, ARowPastTheListDoesNothing) {
    const QString pkg = package(f.dir.filePath("p.kiv"), {{"a.pdf", 3}, {"b.pdf", 3}});
    const QString other = f.touch("other.mp4");
    list({other, pkg}, 1);
    for (qint64 row : {2, 3, -1}) {
        click(row);
        doubleClick(row);
        EXPECT_EQ(state().currentPlayIndex, 1);
        EXPECT_FALSE(state().kivFiles[1].hasItems());
        EXPECT_TRUE(state().isSelectedKivList);
    }
    click(1);
    ASSERT_FALSE(state().isSelectedKivList);
    // In the item list of two items, out-of-range rows leave the current item at 0. No step in
    // this test raises an alert.
    for (qint64 row : {2, 7, -1}) {
        click(row);
        doubleClick(row);
        EXPECT_EQ(state().currentSelectKivIndex, 0);
        EXPECT_EQ(state().currentPlayIndex, 1);
    }
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(Selection, TheLaunchRefreshReselectsTheCurrentRow) {
    const QString a = package(f.dir.filePath("a.kiv"), {{"a.pdf", 3}});
    const QString b = package(f.dir.filePath("b.kiv"), {{"b.pdf", 3}});
    list({a, b}, 1);
    // refreshView queues the re-selection instead of running it at once, so items appear only
    // after the wait of up to 20 s.
    f.vc->refreshView();
    EXPECT_FALSE(state().kivFiles[1].hasItems()) << "queued, not run at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().kivFiles[1].hasItems(); }, 20000));
    EXPECT_FALSE(state().isSelectedKivList);

    // The file handed over from outside is not selected again.
    list({a, b}, 1);
    // When the delegate's open-file path is the current entry, the refresh does not select it
    // again; the 50 ms wait gives a queued selection time to show if there were one.
    f.delegate->setOpenFilepath(b);
    f.vc->refreshView();
    QTest::qWait(50);
    EXPECT_FALSE(state().kivFiles[1].hasItems());
    EXPECT_TRUE(state().isSelectedKivList);
}

// A gone clip raises the question for its new place once per selection and no message box. A gone
// package, whether added, clicked or selected, raises no question and exactly the missing-file
// message.
TEST_F(Selection, AFileThatIsGoneIsSaidOncePerSelection) {
    const QString gone = f.dir.filePath("gone.mp4");
    const QString gonePackage = f.dir.filePath("gone.kiv");
    const QString moved = f.touch("moved.mp4");
    const QString other = f.touch("other.mp4");
    const QString missing = NSBundle::localizedStringForKey("strMustPlayInNoFile");
    struct Case {
        const char* name;
        std::function<void()> select;
        int answer;        // to the question for the file's new place: 0 declined, 1000 locate
        int questions;     // how often that question came up
        QStringList boxes; // the messages shown
    } cases[] = {
        {"a gone clip selected, the question declined",
         [&] {
             list({other, gone}, 0);
             click(1);
         },
         0,
         1,
         {}},
        {"a gone clip selected, a new place chosen",
         [&] {
             list({other, gone}, 0);
             f.panelAnswers = {{moved}};
             click(1);
         },
         1000,
         1,
         {}},
        {"a gone clip, the current row clicked",
         [&] {
             list({gone}, 0);
             click(0);
         },
         0,
         1,
         {}},
        {"a gone package added",
         [&] {
             list({other}, 0);
             f.vc->addfileWithFilelist({gonePackage});
         },
         0,
         0,
         {missing}},
        {"a gone package, the current row clicked",
         [&] {
             list({gonePackage}, 0);
             click(0);
         },
         0,
         0,
         {missing}},
        {"a gone package selected",
         [&] {
             list({other, gonePackage}, 0);
             click(1);
         },
         0,
         0,
         {missing}},
        {"an item of a listed package that has gone since, the question declined",
         [&] {
             const QString listed = package(f.dir.filePath("listed.kiv"),
                                            {{"Guide.pdf", 3}, {"Shop.site", 1}, {"Photo.jpg", 12}});
             list({listed}, 0);
             click(0);
             ASSERT_FALSE(state().isSelectedKivList);
             // Removing the package after its items are listed makes each later item click find it
             // gone: one question each, no message.
             QFile::remove(listed);
             f.alerts.clear();
             for (qint64 row : {1, 2}) {
                 f.reopenQuestions.clear();
                 click(row);
                 EXPECT_EQ(f.reopenQuestions.size(), 1) << row;
                 EXPECT_EQ(messages(), QStringList()) << row;
             }
         },
         0,
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts, questions and the scripted answer are reset before each case runs, so the counts
        // belong to that case alone.
        f.alerts.clear();
        f.reopenQuestions.clear();
        f.reopenAnswer = c.answer;
        c.select();
        EXPECT_EQ(f.reopenQuestions.size(), c.questions);
        EXPECT_EQ(messages(), c.boxes) << messages().join(" | ").toStdString();
    }
    // A new selection of the same gone file says it again, once.
    f.alerts.clear();
    f.reopenQuestions.clear();
    f.reopenAnswer = 0;
    list({other, gone}, 0);
    // Row 1 asks, row 0 is a file that exists, and row 1 again is a new selection that asks once
    // more, giving two questions and never the missing-file text.
    click(1);
    click(0);
    click(1);
    EXPECT_EQ(f.reopenQuestions.size(), 2);
    EXPECT_EQ(messages().filter(missing), QStringList());
}
