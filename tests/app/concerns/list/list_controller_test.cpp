// The opened-files list and its panel on their own: a host that records what the list asks of the
// window, and the few views the list touches.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controls/FileTableCellView.h"
#include "controls/SliderView.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/Records.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/geometry/Frame.h"
#include "model/Outlets.h"
#include "platform/files/NativePath.h"
#include "concerns/list/ListController.h"

#include "NDFPackage.h"
#include "writer.h"

namespace {

QList<std::shared_ptr<KivFileInfo>> itemsNamed(const QStringList& names) {
    QList<std::shared_ptr<KivFileInfo>> items;
    for (const QString& name : names) {
        auto item = std::make_shared<KivFileInfo>();
        item->setCFileName(name);
        items << item;
    }
    return items;
}

TEST(ListState, CountsAndCurrentItemStayInsideTheList) {
    FileEntry unlisted("/nowhere/a.kiv"), listed("/nowhere/b.kiv"), empty("/nowhere/c.kiv");
    listed.items = itemsNamed({"one.mp4", "two.pdf"});
    empty.items = itemsNamed({});
    struct Case {
        const char* name;
        QList<FileEntry> files;
        qint64 current, item;
        bool fileMode;
        qint64 items, rows;
        const char* currentItem; // null: none
    } cases[] = {
        {"no entries", {}, 0, 0, false, 0, 0, nullptr},
        {"entry not listed yet", {unlisted}, 0, 0, false, 0, 0, nullptr},
        {"listed, first item", {unlisted, listed}, 1, 0, false, 2, 2, "one.mp4"},
        {"listed, last item", {unlisted, listed}, 1, 1, false, 2, 2, "two.pdf"},
        {"item past the end", {listed}, 0, 2, false, 2, 2, nullptr},
        {"negative item", {listed}, 0, -1, false, 2, 2, nullptr},
        {"entry past the end", {listed}, 1, 0, false, 0, 0, nullptr},
        {"negative entry", {listed}, -1, 0, false, 0, 0, nullptr},
        {"listed, no items", {empty}, 0, 0, false, 0, 0, nullptr},
        {"file-list mode counts files", {unlisted, listed, empty}, 1, 0, true, 2, 3, "one.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListState s;
        s.kivFiles = c.files;
        s.currentPlayIndex = c.current;
        s.currentSelectKivIndex = c.item;
        s.isSelectedKivList = c.fileMode;
        EXPECT_EQ(s.itemCount(), c.items);
        EXPECT_EQ(s.rowCount(), c.rows);
        EXPECT_EQ(s.currentEntry() != nullptr, c.current >= 0 && c.current < c.files.size());
        if (c.currentItem) {
            ASSERT_TRUE(s.currentItem());
            EXPECT_EQ(s.currentItem()->cFileName(), c.currentItem);
        } else {
            EXPECT_FALSE(s.currentItem());
        }
    }
}

class List : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::make_unique<QWidget>();
        root->resize(1100, 700);
        o.backgroundView = new ZYKView(QRectF(0, 0, 1100, 700), root.get());
        o.leftContentView = new ZYKView(QRectF(0, 0, 800, 700), o.backgroundView);
        o.rightContentView = new ZYKView(QRectF(800, 0, 300, 700), o.backgroundView);
        o.playListTableBackGroundView = new ZYKView(QRectF(0, 0, 300, 300), o.rightContentView);
        o.unAddFileBackgroundView = new UnAddFileBackgroundView(QRectF(0, 0, 800, 700), o.leftContentView);
        o.kivShowImageView = new KivShowImageView(o.leftContentView);
        o.playerProgressSlider = new WTProgressSlider(QRectF(0, 0, 800, 10), o.leftContentView);
        o.currentTimeLabel = new QLabel(o.leftContentView);
        o.timeLabel = new QLabel(o.leftContentView);
        o.playListBtn = new ZYKButton(QRectF(), o.rightContentView);
        o.kivListBtn = new ZYKButton(QRectF(), o.rightContentView);
        o.playpauseBtn = new ZYKButton(QRectF(), root.get());
        view = root.get();
        defaults = std::make_unique<kiv::UserDefaults>(dir.filePath("defaults.ini"));
        bookmarks = std::make_unique<kiv::Bookmarks>(*defaults);

        ListHost host;
        // Row clicks as the window gets them.
        host.rowClicked = [this](FileTableCellView*, qint64 row, bool isNeedPlay) {
            clicks << row;
            EXPECT_FALSE(isNeedPlay);
        };
        host.rowDoubleClicked = [this](FileTableCellView*, qint64 row) { doubleClicks << row; };
        host.hasPlayer = [this] { return player; };
        host.stopPlayer = [this] { asked << "stop"; };
        host.closePlayer = [this] {
            asked << "close";
            player = false;
        };
        host.dropShown = [this] { asked << "drop"; };
        host.chooseKiv = [this](std::function<void(bool)> then) {
            asked << "choose";
            then(false);
        };
        host.showCurrent = [this](std::function<void()> after) {
            asked << "show";
            after();
        };
        host.openPanel = [this](const QString&, const QString&, bool) { return panelAnswer; };
        list = std::make_unique<ListController>(host, o, view, *defaults, *bookmarks);
        list->buildScrollView();
    }
    QString touch(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QVariantMap history() const { return defaults->dictionaryForKey("kOPENFILEPATHS"); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> root;
    QPointer<QWidget> view;
    Outlets o;
    std::unique_ptr<kiv::UserDefaults> defaults;
    std::unique_ptr<kiv::Bookmarks> bookmarks;
    QList<qint64> clicks, doubleClicks;
    bool player = false;
    QStringList asked;
    QStringList panelAnswer;
    std::unique_ptr<ListController> list;
};

TEST_F(List, AddingRemembersEachPathOnceOpensTheLastAndShowsTheFiles) {
    const QString a = touch("a.mp4"), b = touch("b.mp4");
    player = true;
    list->addfileWithFilelist({a, b, a});
    // A path added twice is listed once, at the end, as the current entry.
    ASSERT_EQ(list->state().kivFiles.size(), 2);
    EXPECT_EQ(list->state().kivFiles[0].path, b);
    EXPECT_EQ(list->state().kivFiles[1].path, a);
    EXPECT_EQ(list->state().currentPlayIndex, 1);
    EXPECT_EQ(history().size(), 2);
    EXPECT_EQ(history().value(*ListController::md5Text(a)).toString(), a);
    // Opened once, the player replaced, shown; a plain file leaves the list on the opened files.
    EXPECT_EQ(asked, QStringList({"choose", "close", "show"}));
    EXPECT_TRUE(list->state().isSelectedKivList);
    EXPECT_EQ(list->panel().tableCells.size(), 2);

    // The open panel's choice is added the same way; a cancelled panel adds nothing.
    panelAnswer = {touch("c.png")};
    list->addFilesAction();
    EXPECT_EQ(list->state().kivFiles.size(), 3);
    panelAnswer.clear();
    list->addFilesAction();
    EXPECT_EQ(list->state().kivFiles.size(), 3);
}

TEST_F(List, RemovingStopsThePlayerForgetsTheEntryAndReselectsTheCurrentRowLater) {
    const QString a = touch("a.mp4"), b = touch("b.mp4"), c = touch("c.mp4");
    list->addfileWithFilelist({a, b, c});
    ASSERT_TRUE(bookmarks->startAccessing(a));
    asked.clear();
    player = true;
    list->removeFileAction(0);
    EXPECT_EQ(asked, QStringList({"stop"}));
    ASSERT_EQ(list->state().kivFiles.size(), 2);
    EXPECT_FALSE(history().contains(*ListController::md5Text(a)));
    EXPECT_FALSE(bookmarks->startAccessing(a));
    // The current index stays; a stale row removes nothing.
    EXPECT_EQ(list->state().currentPlayIndex, 2);
    list->removeFileAction(5);
    EXPECT_EQ(list->state().kivFiles.size(), 2);
    // 0.25 s later: the player closed, the list redrawn with the current index brought back into it, that
    // row selected without playing.
    QTRY_COMPARE_WITH_TIMEOUT(clicks, QList<qint64>({1}), 30000);
    EXPECT_EQ(list->state().currentPlayIndex, 1);
    EXPECT_TRUE(asked.contains("close"));
}

TEST_F(List, ClearingForgetsTheHistoryKeepsTheBookmarksAndEmptiesThePanel) {
    const QString a = touch("a.mp4");
    list->addfileWithFilelist({a});
    asked.clear();
    player = true;
    list->clearFilesListAction();
    EXPECT_EQ(asked, QStringList({"stop", "close", "drop"}));
    EXPECT_TRUE(list->state().kivFiles.isEmpty());
    EXPECT_FALSE(defaults->hasKey("kOPENFILEPATHS"));
    EXPECT_TRUE(bookmarks->startAccessing(a));
    EXPECT_TRUE(list->panel().tableCells.isEmpty());
    // The next start finds nothing to restore.
    ListController next(ListHost{}, o, view, *defaults, *bookmarks);
    next.restoreFromHistory();
    EXPECT_TRUE(next.state().kivFiles.isEmpty());
}

// An entry that leaves the list (removed, cleared, or added again) takes its package's password and keys
// with it: the password's characters are wiped wherever they were shared (the entry, its items, the
// configuration made with it), and the library no longer keeps the key derived for the package.
TEST_F(List, AnEntryThatLeavesTheListLeavesNoPasswordAndNoKeyBehind) {
    const QString package = dir.filePath("locked.kiv");
    hxk::PackagePlan plan;
    plan.password = "secret";
    plan.iterations = 1000;
    hxk::ItemPlan clip;
    clip.name = "film.mp4";
    clip.bytes.assign(100, 'x');
    plan.items.push_back(clip);
    ASSERT_EQ(hxk::writePackage(plan, package.toStdString()), "");
    const QByteArray native = kiv::nativePath(package);

    struct Case {
        const char* how;
        std::function<void()> leave;
    } cases[] = {
        {"removed", [this] { list->removeFileAction(0); }},
        {"the list cleared", [this] { list->clearFilesListAction(); }},
        {"added again", [this, package] { list->addfileWithFilelist({package}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Listed with the password that opened it, as an opening leaves it (a typed text, not a literal).
        list->addfileWithFilelist({package});
        FileEntry entry(package);
        entry.password = QString::fromUtf8(QByteArray("secret"));
        entry.passwordLength = 6;
        entry.items = itemsNamed({"film.mp4"});
        (*entry.items)[0]->setPassword(*entry.password);
        (*entry.items)[0]->setPwLenth(6);
        const QString shared = *entry.password; // as the configuration holds it
        list->setEntries({entry}, 0, false);
        entry = FileEntry();
        HNDFPACKAGE opened =
            NDF_Open(native.constData(), reinterpret_cast<const unsigned char*>("secret"), 6);
        ASSERT_NE(opened, nullptr);
        NDF_Close(opened);
        ASSERT_EQ(NDF_DebugKeptKeyCount(native.constData()), 1);
        const std::shared_ptr<KivFileInfo> item = (*list->state().kivFiles[0].items)[0];

        c.leave();
        EXPECT_EQ(shared, QString(6, QChar(0))) << "the characters, wiped in place";
        EXPECT_TRUE(item->password().isEmpty());
        EXPECT_EQ(NDF_DebugKeptKeyCount(native.constData()), 0);
        for (const FileEntry& e : list->state().kivFiles)
            EXPECT_FALSE(e.password);
        list->clearFilesListAction();
    }
}

TEST_F(List, ThePanelDrawsTheRowsOfTheModeAndLimitsTheCurrentIndexes) {
    FileEntry package("/nowhere/p.kiv");
    package.items = itemsNamed({"one.mp4", "two.pdf", "three.png"});
    struct Case {
        const char* name;
        QList<FileEntry> files;
        qint64 current, item;
        bool fileMode;
        int rows;
        qint64 limitedCurrent, limitedItem;
        int selectedRow;
    } cases[] = {
        {"files, current past the end", {FileEntry("/nowhere/a"), package}, 7, 0, true, 2, 1, 0, 1},
        {"files, negative current", {FileEntry("/nowhere/a"), package}, -1, 0, true, 2, 1, 0, 1},
        {"items, item past the end", {package}, 0, 9, false, 3, 0, 2, 2},
        {"items without a current entry", {package}, 4, 1, false, 0, 4, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setEntries(c.files, c.current, c.fileMode, c.item);
        list->refreshPlayListView();
        ASSERT_EQ(list->panel().tableCells.size(), c.rows);
        EXPECT_EQ(list->state().currentPlayIndex, c.limitedCurrent);
        EXPECT_EQ(list->state().currentSelectKivIndex, c.limitedItem);
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(list->panel().tableCells[i]->selectedRow(), i == c.selectedRow) << i;
    }
    // Five rows fit a list 300 high: no thumb. Twenty do not: a thumb of 300/480, the bottom end shown.
    QList<FileEntry> many;
    for (int i = 0; i < 20; ++i)
        many << FileEntry(QString("/nowhere/%1.mp4").arg(i));
    list->setEntries(many.mid(0, 5), 0, true);
    list->refreshPlayListView();
    EXPECT_EQ(list->panel().documentHeight, 300);
    EXPECT_FALSE(list->panel().sliderView->isVisibleTo(o.playListTableBackGroundView));
    list->setEntries(many, 0, true);
    list->refreshPlayListView();
    EXPECT_EQ(list->panel().documentHeight, 480);
    EXPECT_TRUE(list->panel().sliderView->isVisibleTo(o.playListTableBackGroundView));
    QScrollBar* bar = list->panel().scrollView->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The thumb at the top shows the first rows.
    list->SliderViewProgress(1);
    EXPECT_EQ(bar->value(), 0);
}

// Next and previous through the list without media or a document: the current row of the mode its tab
// shows moves, never past the list's ends; what moved is reported, nothing is shown.
TEST_F(List, AStepMovesTheCurrentRowWithinTheList) {
    using Stepped = ListController::Stepped;
    FileEntry package(dir.filePath("p.kiv"));
    package.items = itemsNamed({"one.mp4", "two.mp4", "three.mp4"});
    struct Case {
        const char* name;
        bool itemTab;
        qint64 from;
        bool next;
        Stepped moved;
        qint64 to;
    } cases[] = {
        {"files, previous on the first", false, 0, false, Stepped::Nothing, 0},
        {"files, next", false, 0, true, Stepped::Entry, 1},
        {"files, previous", false, 2, false, Stepped::Entry, 1},
        {"files, next on the last", false, 2, true, Stepped::Nothing, 2},
        {"items, next", true, 0, true, Stepped::Item, 1},
        {"items, next on the last shows it again", true, 2, true, Stepped::Item, 2},
        {"items, previous", true, 2, false, Stepped::Item, 1},
        {"items, previous on the first", true, 0, false, Stepped::Item, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.itemTab)
            list->setEntries({package}, 0, false, c.from);
        else
            list->setEntries({FileEntry("/nowhere/a"), FileEntry("/nowhere/b"), package}, c.from, true);
        o.kivListBtn->setSelected(c.itemTab);
        list->refreshPlayListView();
        asked.clear();
        for (QWidget* w :
             {(QWidget*)o.playerProgressSlider, (QWidget*)o.currentTimeLabel, (QWidget*)o.timeLabel})
            w->show();
        EXPECT_EQ(list->step(c.next), c.moved);
        EXPECT_EQ(c.itemTab ? list->state().currentSelectKivIndex : list->state().currentPlayIndex, c.to);
        EXPECT_TRUE(asked.isEmpty()) << "nothing shown";
        // Next hides the progress, and so does previous through the items.
        EXPECT_EQ(o.playerProgressSlider->isHidden(), c.next || c.itemTab);
        EXPECT_EQ(o.timeLabel->isHidden(), c.next || c.itemTab);
        if (c.itemTab) {
            // The item list redrawn with the new current item.
            ASSERT_EQ(list->panel().tableCells.size(), 3);
            EXPECT_TRUE(list->panel().tableCells[c.to]->selectedRow());
        }
    }
}

// The rows a selection moves to, and the two tabs.
TEST_F(List, SelectingARowAndShowingItemsOrFiles) {
    FileEntry package(dir.filePath("p.kiv")), unlisted(dir.filePath("q.kiv")), plain(dir.filePath("a.mp4"));
    package.items = itemsNamed({"one.mp4", "two.mp4"});
    list->setEntries({plain, unlisted, package}, 0, true);
    list->selectRow(2);
    EXPECT_EQ(list->state().currentPlayIndex, 2) << "file-list mode: the entry";
    EXPECT_EQ(list->state().currentSelectKivIndex, 0);

    // The items of a listed package: its tab, its rows.
    EXPECT_TRUE(list->showItems());
    EXPECT_FALSE(list->state().isSelectedKivList);
    EXPECT_TRUE(o.kivListBtn->selected());
    EXPECT_FALSE(o.playListBtn->selected());
    EXPECT_EQ(list->panel().tableCells.size(), 2);
    list->selectRow(1);
    EXPECT_EQ(list->state().currentSelectKivIndex, 1) << "item-list mode: the item";
    list->selectRow(-1);
    EXPECT_EQ(list->state().currentSelectKivIndex, -1) << "no item current";
    EXPECT_EQ(list->state().currentPlayIndex, 2);

    // The files again.
    list->showFiles();
    EXPECT_TRUE(list->state().isSelectedKivList);
    EXPECT_TRUE(o.playListBtn->selected());
    EXPECT_FALSE(o.kivListBtn->selected());
    EXPECT_EQ(list->panel().tableCells.size(), 3);

    // A package not listed yet, or a plain file, has no items to show: the list stays on the files.
    for (qint64 current : {0, 1}) {
        list->selectRow(current);
        EXPECT_FALSE(list->showItems()) << current;
        EXPECT_TRUE(list->state().isSelectedKivList);
        EXPECT_TRUE(o.playListBtn->selected());
    }
}

} // namespace
