// The list panel: rows, scroll thumb, right-click menus.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "controls/TextLabel.h"
#include "controls/ZYKView.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/geometry/Frame.h"
#include "ViewControllerTestSeam.h"
#include "window_fixture.h"

namespace {

// A list 300 high.
void setListHeight(WindowFixture& f, double h) {
    // Sets the list's background frame to 300 wide and h high. The tests pass 300, so even a list
    // that fits has a 300-high document.
    kiv::setFrame(f.vc->outlets().playListTableBackGroundView, QRectF(0, 0, 300, h));
}

// Puts n entries under /nowhere, none of which exists, into the list controller with current as
// the current index. The third argument is true here and false in the item-mode test.
void fillFiles(WindowFixture& f, int n, qint64 current = 0) {
    QList<FileEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.append(FileEntry(QString("/nowhere/file%1.mp4").arg(i)));
    f.vc->listController().setEntries(entries, current, true);
}

// Finds a menu's button by its localized title. Returns null when the menu is absent or has no
// such button.
ZYKButton* menuButton(QWidget* menu, const char* key) {
    if (!menu) return nullptr;
    for (ZYKButton* b : menu->findChildren<ZYKButton*>())
        if (b->contentTitle() == NSBundle::localizedStringForKey(key)) return b;
    return nullptr;
}

TEST(ListPanel, RowsThumbAndCurrentRowTable) {
    // document is the expected height of the scroll document: rows times 24, but never less than
    // the list's 300. A current index outside the rows ends on the last row, so 50 and -1 with
    // five rows both give 4.
    struct Case {
        int rows;
        qint64 current;
        double document;
        bool thumbShown;
        qint64 expectedCurrent;
    } cases[] = {
        {5, 1, 300, false, 1},  {20, 19, 480, true, 19}, {5, 50, 300, false, 4},
        {5, -1, 300, false, 4}, {0, 0, 300, false, 0},
    };
    WindowFixture f;
    setListHeight(f, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, current " << c.current);
        fillFiles(f, c.rows, c.current);
        f.vc->refreshPlayListView();

        ASSERT_TRUE(f.vc->scrollDocumentView());
        EXPECT_DOUBLE_EQ(kiv::frame(f.vc->scrollDocumentView()).height(), c.document);
        ASSERT_EQ(f.vc->tableCells().size(), c.rows);
        // Frames count y up from the document's bottom. Row 0 of five in a 300-high document lies
        // at y 276, and row 0 of twenty in 480 at y 456.
        if (c.rows > 0) {
            // Row 0 at the top; rows 24 high.
            EXPECT_EQ(kiv::frame(f.vc->tableCells()[0]), QRectF(0, c.document - 24, 300, 24));
            EXPECT_EQ(f.vc->listState().currentPlayIndex, c.expectedCurrent);
            for (int i = 0; i < c.rows; ++i)
                EXPECT_EQ(f.vc->tableCells()[i]->selectedRow(), i == c.expectedCurrent) << i;
        }
        ASSERT_TRUE(f.vc->sliderView());
        // The thumb shows only when the document is taller than the list, as with 20 rows: 480
        // against 300.
        EXPECT_EQ(!f.vc->sliderView()->isHidden(), c.thumbShown);
        // Progress 0 is the bottom end. The track share is the list height over the document
        // height: 300/480 = 0.625 for 20 rows, and 1 when everything fits.
        EXPECT_DOUBLE_EQ(f.vc->sliderView()->progress(), 0);
        EXPECT_DOUBLE_EQ(f.vc->sliderView()->trackPro(), std::min(1.0, 300 / c.document));
        // The list shows its bottom end.
        QScrollBar* bar = f.vc->scrollView()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
        // The scroll range is the document's excess height: 480 - 300 = 180 for 20 rows, and 0
        // otherwise.
        EXPECT_EQ(bar->maximum(), int(c.document - 300));
    }
}

TEST(ListPanel, ThumbAndListMoveTogether) {
    WindowFixture f;
    setListHeight(f, 300);
    fillFiles(f, 20);
    f.vc->refreshPlayListView();
    // The thumb dragged to the top, as it reports it.
    f.vc->sliderView()->delegate()->SliderViewProgress(1);
    // Progress 1 is the top, so the scroll bar goes to 0.
    EXPECT_EQ(f.vc->scrollView()->verticalScrollBar()->value(), 0);
    // The value 90 is halfway along a range of 180, so it reads back as progress 0.5.
    f.vc->scrollView()->verticalScrollBar()->setValue(90);
    EXPECT_DOUBLE_EQ(f.vc->sliderView()->progress(), 0.5);

    // Every row fits: nothing to scroll, and the thumb stays at the bottom.
    fillFiles(f, 3);
    f.vc->refreshPlayListView();
    // The bounds notification makes the thumb read the scroll position again. Three rows use 72 of
    // the 300, so there is no range and progress is 0.
    f.vc->boundsDidChangeNotification();
    EXPECT_DOUBLE_EQ(f.vc->sliderView()->progress(), 0);
}

class ListPanelMouse : public ::testing::Test {
  protected:
    // Each test runs on a shown, active window with a 300-high list, so pointer events reach the
    // rows.
    void SetUp() override {
        setListHeight(f, 300);
        f.window->show();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        // The end of the first resize rebuilds the list and closes its menus: let it pass first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.vc->layoutState().resizeEndPending(); }));
    }
    QWindow* win() { return f.window->windowHandle(); }
    QPoint centreOf(QWidget* w) { return w->mapTo(f.window.get(), w->rect().center()); }
    // Right-clicks the centre of a widget, then runs the event loop twice. This finishes work
    // queued by the click, and by the handlers it triggers, before the test looks at the menus.
    void rightClick(QWidget* w) {
        QTest::mouseClick(win(), Qt::RightButton, {}, centreOf(w));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    WindowFixture f;
};

TEST_F(ListPanelMouse, RemoveFromTheRowMenuRemovesThatEntryOnce) {
    QStringList paths;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4", "f.mp4"})
        paths << f.touch(name);
    // Six real files, so the list has one row for each path.
    f.vc->addfileWithFilelist(paths);
    ASSERT_EQ(f.vc->tableCells().size(), 6);

    // Row 1 is b. While its row menu is open, it is held in rightMouseCellItemView.
    rightClick(f.vc->tableCells()[1]);
    ZYKButton* remove = menuButton(f.vc->listPanelState().rightMouseCellItemView, "popMenu_Remove");
    ASSERT_TRUE(remove);
    // The pointer comes into the button, then clicks twice.
    QTest::mouseMove(win(), QPoint(5, 5));
    QTest::mouseMove(win(), centreOf(remove));
    const QPoint at = centreOf(remove);
    QTest::mouseClick(win(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(f.vc->listPanelState().rightMouseCellItemView) << "a click closes the menu";
    // The second click at the same point must not remove another entry. The wait ends once the
    // list drops below six, and the list must then lack only b.
    QTest::mouseClick(win(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->listState().kivFiles.size() < 6; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.listedPaths(), (QStringList{paths[0], paths[2], paths[3], paths[4], paths[5]}));

    // A second right click on a row (below the menu) closes an open row menu.
    f.vc->refreshPlayListView();
    rightClick(f.vc->tableCells()[0]);
    EXPECT_TRUE(f.vc->listPanelState().rightMouseCellItemView);
    rightClick(f.vc->tableCells()[4]);
    EXPECT_FALSE(f.vc->listPanelState().rightMouseCellItemView);
}

TEST_F(ListPanelMouse, ItemModeHasNoRowMenuAndNoClear) {
    // One package with two items. Passing false to setEntries gives a row for each item, so row 1
    // shows two.pdf.
    FileEntry package("/nowhere/p.kiv");
    QList<std::shared_ptr<KivFileInfo>> items;
    for (const char* name : {"one.mp4", "two.pdf"}) {
        auto item = std::make_shared<KivFileInfo>();
        item->setCFileName(name);
        items << item;
    }
    package.items = items;
    f.vc->listController().setEntries({package}, 0, false);
    f.vc->refreshPlayListView();
    ASSERT_EQ(f.vc->tableCells().size(), 2);
    EXPECT_EQ(f.vc->tableCells()[1]->titleLabel()->text(), "two.pdf");

    // Right-clicking an item row opens no row menu.
    rightClick(f.vc->tableCells()[0]);
    EXPECT_FALSE(f.vc->listPanelState().rightMouseCellItemView);

    // The empty part of the list opens the list menu, whose "Clear" is disabled.
    const QPoint below = f.vc->scrollDocumentView()->mapTo(f.window.get(), QPoint(150, 280));
    // The point (150, 280) lies below the two 24-high rows, which fill only the top 48 of the
    // document in Qt coordinates.
    QTest::mouseClick(win(), Qt::RightButton, {}, below);
    ASSERT_TRUE(f.vc->listPanelState().rightMouseClickItemView);
    ZYKButton* clear = menuButton(f.vc->listPanelState().rightMouseClickItemView, "popMenu_Clear");
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isEnabled());
    // Add File stays enabled in item mode; only Clear is turned off.
    EXPECT_TRUE(menuButton(f.vc->listPanelState().rightMouseClickItemView, "popMenu_AddFile")->isEnabled());
}

TEST_F(ListPanelMouse, ClearIsDisabledOnAnEmptyList) {
    // With no entries the whole document is empty, so any point opens the list menu.
    f.vc->refreshPlayListView();
    const QPoint anywhere = f.vc->scrollDocumentView()->mapTo(f.window.get(), QPoint(150, 150));
    QTest::mouseClick(win(), Qt::RightButton, {}, anywhere);
    ASSERT_TRUE(f.vc->listPanelState().rightMouseClickItemView);
    EXPECT_FALSE(menuButton(f.vc->listPanelState().rightMouseClickItemView, "popMenu_Clear")->isEnabled());
    // A second right click there closes it.
    QTest::mouseClick(win(), Qt::RightButton, {}, anywhere);
    EXPECT_FALSE(f.vc->listPanelState().rightMouseClickItemView);
}

TEST_F(ListPanelMouse, HoverLabelShowsALongTitleWholeWithoutFlickering) {
    // An 80-character name is wider than the 300-wide list, while the short name fits.
    const QString longName = "/nowhere/" + QString(80, QChar('w')) + ".mp4";
    f.vc->listController().setEntries({FileEntry(longName), FileEntry("/nowhere/short.mp4")}, 0, true);
    f.vc->refreshPlayListView();
    FileTableCellView* longRow = f.vc->tableCells()[0];
    FileTableCellView* shortRow = f.vc->tableCells()[1];

    QTest::mouseMove(win(), QPoint(5, 5));
    QTest::mouseMove(win(), centreOf(shortRow));
    // A title that fits gets no hover label.
    EXPECT_FALSE(f.vc->mouseSenderDescLabel());

    QTest::mouseMove(win(), centreOf(longRow));
    // QPointer lets the later checks see whether this label was deleted.
    QPointer<ZYKButton> label = f.vc->mouseSenderDescLabel();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->contentTitle(), QFileInfo(longName).fileName());
    // The label is at least as wide as the list and aligned with the row's top, so it covers the
    // row.
    EXPECT_GE(label->width(), 300);
    EXPECT_EQ(label->mapTo(f.window.get(), QPoint(0, 0)).y(),
              longRow->mapTo(f.window.get(), QPoint(0, 0)).y());

    // Moving over the label, which covers the row, keeps the same label.
    QTest::mouseMove(win(), centreOf(longRow) + QPoint(8, 2));
    QCoreApplication::processEvents();
    // Moving over the label that covers the row must keep that same label rather than dropping and
    // rebuilding it.
    EXPECT_EQ(f.vc->mouseSenderDescLabel(), label.data());
    EXPECT_TRUE(label->isVisible());

    QTest::mouseMove(win(), centreOf(shortRow));
    // Moving to a row whose title fits removes the label.
    EXPECT_FALSE(f.vc->mouseSenderDescLabel());

    // A refresh drops a label that names a row of the old list.
    QTest::mouseMove(win(), centreOf(longRow));
    ASSERT_TRUE(f.vc->mouseSenderDescLabel());
    f.vc->refreshPlayListView();
    EXPECT_FALSE(f.vc->mouseSenderDescLabel());
}

} // namespace

namespace {

// The lists a refresh replaces are deleted later; a window that goes before the event loop runs again
// takes them along (under LeakSanitizer, as scripts/test.sh runs it, anything left also shows as a leak).
TEST(ListPanel, ReplacedListsGoWithTheWindowWithoutAnEventLoop) {
    // Two refreshes replace the first document view. It stays hidden and still parented under the
    // root view, so destroying the fixture's window deletes it without any event loop running.
    WindowFixture f;
    fillFiles(f, 3);
    QPointer<ReadFileView> first = f.vc->scrollDocumentView();
    f.vc->refreshPlayListView();
    f.vc->refreshPlayListView();
    ASSERT_TRUE(first) << "not deleted yet";
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(f.vc->view()->isAncestorOf(first));
}

} // namespace
