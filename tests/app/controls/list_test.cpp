/*
 * Tests the file list rows and the list that receives dropped files. A Journal delegate writes
 * each report as a line and claims only the operations it is given, so each case shows which
 * reports hinge on respondsTo. Rows report a single click only after a delay, which lets a second
 * click turn it into a double click; tests therefore call settle before reading the journal, and
 * some check what a pending click does once its row, list or delegate is gone. Drops are sent
 * straight to the window as drag-enter and drop events.
 */
#include "Drive.h"

#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/TextLabel.h"
#include "platform/geometry/Frame.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

using namespace kiv;
using namespace kivtest;

namespace {

using Op = FileTableCellViewDelegate::Operation;

// Writes down every report; implements the operations it is given.
class Journal : public QObject, public FileTableCellViewDelegate {
  public:
    explicit Journal(std::set<Op> ops) : _ops(std::move(ops)) {}
    QStringList lines;
    bool respondsTo(Op op) const override { return _ops.count(op) > 0; }
    void actionMouseDownForFileTableCellViewBlock(FileTableCellView* v, qint64 row,
                                                  bool isNeedPlay) override {
        // A suffix of without view appears when the report comes with a null row, as after the
        // list is deleted; play is added when isNeedPlay is set.
        lines
            << QString("single %1%2%3").arg(row).arg(v ? "" : " without view").arg(isNeedPlay ? " play" : "");
    }
    void actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView*, qint64 row) override {
        lines << QString("double %1").arg(row);
    }
    void actionMouseEnteredForFileTableCellViewBlock(FileTableCellView*, qint64 row, QEvent*) override {
        lines << QString("entered %1").arg(row);
    }
    void actionMouseExitedForFileTableCellViewBlock(FileTableCellView*, qint64 row, QEvent*) override {
        lines << QString("exited %1").arg(row);
    }
    void actionSelectedBlock(FileTableCellView*, bool selected, qint64 row) override {
        lines << QString("selected %1 %2").arg(row).arg(selected);
    }

  private:
    std::set<Op> _ops;
};

const std::set<Op> kClicks = {Op::MouseDownForFileTableCellView, Op::MouseDoubleDownForFileTableCellView};
const std::set<Op> kSingleOnly = {Op::MouseDownForFileTableCellView};

struct ListScene : Scene {
    ReadFileView* list;
    FileTableCellView* cell;
    ListScene() {
        list = new ReadFileView(QRectF(100, 100, 300, 240), root.get());
        // y 216 = 240 − 24 puts the row at the top of the 240-high list, as the origin is bottom
        // left.
        cell = new FileTableCellView(QRectF(0, 216, 300, 24), list); // the top row
        cell->setRow(0);
        cell->titleLabel()->setText("lecture.kiv");
        // Shown in the constructor, so every test starts with an active window.
        show();
    }
};

} // namespace

// Three quick clicks give a double then a single: the third starts a new pending click. Without
// the double-click operation, two clicks and a platform double click each give one single.
TEST(FileTableCellView, ClicksAndDoubleClicks) {
    enum Gesture { OneClick, TwoClicks, ThreeClicks, PlatformDoubleClick };
    struct Case {
        const char* name;
        std::set<Op> ops;
        Gesture gesture;
        QStringList expected;
    } cases[] = {
        {"one click", kClicks, OneClick, {"single 0"}},
        {"two quick clicks", kClicks, TwoClicks, {"double 0"}},
        {"a double click", kClicks, PlatformDoubleClick, {"double 0"}},
        {"three quick clicks", kClicks, ThreeClicks, {"double 0", "single 0"}},
        {"one click, no double-click operation", kSingleOnly, OneClick, {"single 0"}},
        {"two clicks, no double-click operation", kSingleOnly, TwoClicks, {"single 0"}},
        {"a double click, no double-click operation", kSingleOnly, PlatformDoubleClick, {"single 0"}},
        {"no click operations at all", {}, TwoClicks, {}},
    };
    for (const Case& c : cases) {
        ListScene s;
        Journal journal(c.ops);
        s.cell->setDelegate(&journal);
        const QPoint p = s.centre(s.cell);
        s.move(p);
        // Gesture values count extra clicks: the loop sends value + 1 clicks, one for OneClick and
        // three for ThreeClicks.
        if (c.gesture == PlatformDoubleClick)
            s.doubleClick(p);
        else
            for (int i = 0; i <= int(c.gesture); ++i)
                s.click(p);
        // settle(0.3) waits past any delay up to 0.3 s, so a pending single click has fired before
        // the check.
        settle(0.3);
        EXPECT_EQ(journal.lines, c.expected) << c.name;
    }
}

TEST(FileTableCellView, DisabledRowIgnoresClicksButReportsHoverAndRightClicks) {
    ListScene s;
    Journal journal({Op::MouseDownForFileTableCellView, Op::MouseDoubleDownForFileTableCellView,
                     Op::MouseEnteredForFileTableCellView, Op::MouseExitedForFileTableCellView});
    s.cell->setDelegate(&journal);
    s.cell->setEnable(false);
    QPointF rightAt(-1, -1);
    s.cell->setRightMouseDown([&](QEvent*, const QPointF& p) { rightAt = p; });
    // Qt point (30, 4) is 4 below the top; in the 24-high row's bottom-left coordinates that is
    // (30, 20), as checked below.
    const QPoint p = s.at(s.cell, QPointF(30, 4)); // 4 below the top edge
    s.move(p);
    s.click(p);
    s.click(p, Qt::RightButton);
    s.move(s.outside());
    settle(0.3);
    // The left click is not reported because the row is disabled; entry and exit are.
    EXPECT_EQ(journal.lines, QStringList({"entered 0", "exited 0"}));
    EXPECT_EQ(rightAt, QPointF(30, 20)); // the row's own coordinates: origin bottom left
    // Disabled rows draw the title in 239 grey.
    EXPECT_EQ(s.cell->titleLabel()->textColor(), QColor(239, 239, 239));
}

TEST(FileTableCellView, PendingClickReportsAfterTheListWasRebuilt) {
    ListScene s;
    Journal journal(kClicks);
    s.cell->setDelegate(&journal);
    const QPoint p = s.centre(s.cell);
    s.move(p);
    s.click(p);
    delete s.list; // the list is rebuilt before the single click fires
    settle(0.3);
    // The pending click still reports the row number, with a null view.
    EXPECT_EQ(journal.lines, QStringList({"single 0 without view"}));
}

// A report to the dead delegate shows only as a crash or under AddressSanitizer (scripts/test.sh runs every
// test so); what is checked here is that the pending click ran and left nothing behind in the application.
TEST(FileTableCellView, PendingClickIsDroppedWhenItsDelegateDied) {
    // A row's pending click is held by a plain object of the application's.
    const auto applicationObjects = [] {
        // Only children whose class is exactly QObject count, so subclasses are left out.
        const QObjectList children = QCoreApplication::instance()->children();
        return std::count_if(children.begin(), children.end(),
                             [](const QObject* o) { return o->metaObject() == &QObject::staticMetaObject; });
    };
    const auto before = applicationObjects();
    {
        ListScene s;
        auto journal = std::make_unique<Journal>(kClicks);
        s.cell->setDelegate(journal.get());
        const QPoint p = s.centre(s.cell);
        s.move(p);
        s.click(p);
        journal.reset();
        delete s.list;
        // One more plain object while the click is pending, though both delegate and list are
        // gone.
        EXPECT_EQ(applicationObjects(), before + 1) << "the pending click is held by the application";
        settle(0.3);
    }
    EXPECT_EQ(applicationObjects(), before) << "the click ran and its holder went";
}

// Can only fail under LeakSanitizer (scripts/test.sh runs every test so): the program ends while a
// click of a row that is gone is still pending; what keeps the click belongs to the application.
TEST(FileTableCellView, APendingClickOfARowThatIsGoneLeavesNothingAtTheEnd) {
    ListScene s;
    Journal journal(kClicks);
    s.cell->setDelegate(&journal);
    const QPoint p = s.centre(s.cell);
    s.move(p);
    s.click(p);
    // The delegate is cleared before the list goes, so nothing can report into journal.
    s.cell->setDelegate(nullptr);
    delete s.list; // no event loop runs again in this test
    EXPECT_TRUE(journal.lines.isEmpty());
}

TEST(FileTableCellView, SelectionReportsByWhatTheDelegateImplements) {
    // setSelectedRow(true) then selected(false): the value tells which of the two reported.
    struct Case {
        std::set<Op> ops;
        QStringList expected;
    } cases[] = {
        {{Op::SelectedForFileTableCellView, Op::SelectedBlock}, {"selected 4 1"}}, // setSelectedRow reports
        {{Op::SelectedBlock}, {"selected 4 0"}},                                   // selected() reports
        {{Op::SelectedForFileTableCellView}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // No parent and no window: selection reports need no event loop.
        FileTableCellView cell(QRectF(0, 0, 300, 24));
        cell.setRow(4);
        Journal journal(c.ops);
        cell.setDelegate(&journal);
        // With both operations the report comes from setSelectedRow (selected 1); with only
        // SelectedBlock it comes from selected(false) (selected 0); SelectedForFileTableCellView
        // alone reports nothing.
        cell.setSelectedRow(true);
        cell.selected(false);
        EXPECT_EQ(journal.lines, c.expected) << c.ops.size();
    }
}

TEST(FileTableCellView, TitleColourAndBackgroundByState) {
    const QColor accent(33, 176, 235), grey(50, 50, 50);
    struct Case {
        bool current, enable;
        qint64 row;
        QColor title, background; // invalid: no background drawn
    } cases[] = {
        {false, true, 0, Qt::white, grey},
        {true, true, 0, Qt::yellow, accent},
        {true, false, 0, QColor(239, 239, 239), accent},
        {true, true, FileTableCellView::kNoBackgroundRow, Qt::yellow, QColor()},
        {false, true, FileTableCellView::kNoBackgroundRow, Qt::white, QColor()},
    };
    for (const Case& c : cases) {
        QWidget parent;
        kiv::setFrame(&parent, QRectF(0, 0, 300, 24));
        // A red parent background shows through wherever the cell draws none, so pixel (295, 2)
        // reads red for kNoBackgroundRow rows.
        parent.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::red);
        parent.setPalette(pal);
        auto* cell = new FileTableCellView(QRectF(0, 0, 300, 24), &parent);
        cell->setSelectedColor(Qt::yellow);
        cell->setRow(c.row);
        cell->setSelectedRow(c.current);
        cell->setEnable(c.enable);
        cell->titleLabel()->setText("<b>not bold</b>");
        QImage shot = parent.grab().toImage();
        // The current, enabled row takes the selected colour, yellow here; disabled gives 239 grey
        // even when current.
        EXPECT_EQ(cell->titleLabel()->textColor(), c.title) << c.row << c.current << c.enable;
        EXPECT_EQ(QColor(shot.pixel(295, 2)), c.background.isValid() ? c.background : QColor(Qt::red))
            << c.row;
        EXPECT_EQ(cell->titleLabel()->text(), "<b>not bold</b>"); // outside names stay plain text
    }
}

namespace {

class DropJournal : public QObject, public ReadFileViewDelegate {
  public:
    QStringList lines;
    // A single path goes to receivedFileUrl, several to receivedFileUrlList.
    void receivedFileUrl(const QString& path) override { lines << "one " + path; }
    void receivedFileUrlList(const QStringList& paths) override { lines << "list " + paths.join(","); }
};

// A drag entering the window over p and, when it is accepted, dropped there: the answer to the entry.
Qt::DropAction dragAndDrop(QWindow* win, const QPoint& p, const QList<QUrl>& urls, Qt::DropActions allowed) {
    QMimeData data;
    data.setUrls(urls);
    // Sent straight to the window, so no real drag session is needed; a refused entry means no
    // drop is sent.
    QDragEnterEvent enter(p, allowed, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(win, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(p), allowed, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(win, &drop);
    // The action the view picked at entry: a file with Copy and Link allowed gets Link, a
    // Copy-only source gets Copy.
    return enter.dropAction();
}

} // namespace

TEST(ReadFileView, DropsOfLocalFiles) {
    QTemporaryDir dir;
    // b has a space in its name; the reported path keeps it as written.
    const QString a = dir.filePath("a.kiv"), b = dir.filePath("b b.wyn"), c = dir.filePath("c.mp4");
    struct Case {
        const char* name;
        QList<QUrl> urls;
        Qt::DropActions allowed;
        Qt::DropAction answer;
        QStringList expected;
    } cases[] = {
        {"one file", {QUrl::fromLocalFile(a)}, Qt::CopyAction | Qt::LinkAction, Qt::LinkAction, {"one " + a}},
        {"three files in order",
         {QUrl::fromLocalFile(c), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)},
         Qt::CopyAction,
         Qt::CopyAction,
         {"list " + c + "," + a + "," + b}},
        {"a web address", {QUrl("https://example.com/a.kiv")}, Qt::CopyAction, Qt::IgnoreAction, {}},
        {"a source that only moves", {QUrl::fromLocalFile(a)}, Qt::MoveAction, Qt::IgnoreAction, {}},
    };
    // Named k, since c already holds a path.
    for (const Case& k : cases) {
        Scene s;
        auto* list = new ReadFileView(QRectF(100, 100, 300, 240), s.root.get());
        DropJournal journal;
        list->setDelegate(&journal);
        s.show();
        // A web address and a source that only allows moving are both refused at entry, so nothing
        // is reported.
        EXPECT_EQ(dragAndDrop(s.win(), s.centre(list), k.urls, k.allowed), k.answer) << k.name;
        EXPECT_EQ(journal.lines, k.expected) << k.name;
    }
}
