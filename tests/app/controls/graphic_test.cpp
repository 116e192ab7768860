/*
 * Tests the graphic button, the graphic menu and the editable label, either as bare widgets or
 * inside a Scene driven by real mouse events. Table cases build a fresh widget or Scene each round
 * and check frames, looks (buttonState 0 normal, 1 hover, 2 while pressed, 3 selected), text
 * colours, delegate reports and which presses and releases reach a Pad lying under the control.
 * Frames are read with kiv::frame and compared field by field within 1e-3.
 */
#include "Drive.h"

#include "controls/PictureView.h"
#include "controls/QVGraphicButton.h"
#include "controls/QVGraphicMenu.h"
#include "controls/QVLabel.h"
#include "platform/geometry/Frame.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The green fill plays no part in layout; only width and height are read.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::green);
    return img;
}

// Four checks instead of one rectangle compare, so a failure names the coordinate that is off, and
// rounding up to 1e-3 is tolerated.
void expectFrame(const QRectF& actual, const QRectF& expected, const QString& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3) << what.toStdString();
}

// Records the presses and releases that reach it.
class Pad : public QWidget {
  public:
    using QWidget::QWidget;
    // Kept in order, so a test can tell a swallowed click (nothing) from one that got through
    // (press then release).
    QStringList seen;
    void mousePressEvent(QMouseEvent*) override { seen << "press"; }
    void mouseReleaseEvent(QMouseEvent*) override { seen << "release"; }
};

} // namespace

// Worked numbers: a 20-point picture centred in 100 by 36 sits at ((100 − 20) / 2, (36 − 20) / 2)
// = (40, 8); a 60 by 80 picture is cut to the 36 height but keeps width 60, so x is 20; title
// insets of 5 on both sides give x 5 and width 120 − 10 = 110; beside a title a 40 by 40 picture
// shrinks to 36 by 36 and the title starts 4 past it, at 40. Image alignment 2 leaves both frames
// zero.
TEST(QVGraphicButton, Layout) {
    const QRectF zero(0, 0, 0, 0);
    struct Case {
        const char* name;
        QSizeF button;
        EdgeInsets insets;
        QSize image; // empty: no picture
        QString title;
        qint64 alignment;
        quint64 imageAlignment;
        QRectF imageFrame, titleFrame; // titleFrame zero when there is no title
    } cases[] = {
        {"picture centred", {100, 36}, {}, {20, 20}, "", 2, 0, {40, 8, 20, 20}, zero},
        {"picture right", {100, 36}, {}, {20, 20}, "", 1, 0, {80, 8, 20, 20}, zero},
        {"picture left", {100, 36}, {}, {20, 20}, "", 0, 0, {0, 8, 20, 20}, zero},
        {"picture limited per side", {100, 36}, {}, {60, 80}, "", 2, 0, {20, 0, 60, 36}, zero},
        {"picture within insets", {100, 36}, {2, 5, 2, 5}, {20, 20}, "", 2, 0, {40, 8, 20, 20}, zero},
        {"title only", {120, 30}, {0, 5, 0, 5}, {}, "Loop", 1, 0, zero, {5, 0, 110, 30}},
        {"picture fitted to the height beside the title",
         {200, 36},
         {},
         {40, 40},
         "Loop",
         0,
         0,
         {0, 0, 36, 36},
         {40, 0, -1, 36}},
        {"picture right of the title",
         {200, 36},
         {},
         {40, 40},
         "Loop",
         0,
         1,
         {-1, 0, 36, 36},
         {0, 0, -1, 36}},
        {"unknown picture side", {200, 36}, {}, {40, 40}, "Loop", 0, 2, zero, zero},
    };
    for (const Case& c : cases) {
        QVGraphicButton b(QRectF(QPointF(0, 0), c.button), nullptr);
        b.setEdgeInset(c.insets);
        b.setGraphicAlignment(c.alignment);
        b.setImageAlignment(c.imageAlignment);
        if (!c.image.isEmpty()) b.setNormalImage(picture(c.image.width(), c.image.height()));
        b.setTitleString(c.title);
        QRectF image = kiv::frame(b.imageView()), title = kiv::frame(b.titleLabel());
        // -1: depends on the title's measured width; checked through the other view.
        QRectF expectImage = c.imageFrame, expectTitle = c.titleFrame;
        // A picture right of the title starts 4 past the title's right edge (x + width).
        if (expectImage.x() < 0) expectImage.moveLeft(title.right() + 4);
        // Widths that depend on text measurement are copied from the actual title frame.
        if (expectTitle.width() < 0) expectTitle.setWidth(title.width());
        if (!c.image.isEmpty()) expectFrame(image, expectImage, QString(c.name) + ": picture");
        if (!c.title.isEmpty()) expectFrame(title, expectTitle, QString(c.name) + ": title");
        // Guards the copied widths: a real measured title is wider than 8, so the copy cannot hide
        // a zero-width title.
        if (!c.title.isEmpty() && c.imageAlignment < 2) {
            EXPECT_GT(title.width(), 8) << c.name;
        }
    }
    QVGraphicButton right(QRectF(0, 0, 120, 30), nullptr);
    right.setGraphicAlignment(1);
    right.setTitleString("Loop");
    EXPECT_EQ(right.titleLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(QVGraphicButton, LooksFollowThePointerAndClicksNeedPressAndReleaseInside) {
    enum Step {
        Enter,
        Leave,
        Press,
        ReleaseInside,
        DragOutAndRelease,
        PressBesideAndReleaseInside,
        Reparent
    };
    struct Case {
        const char* name;
        quint64 initial;
        QList<Step> steps;
        quint64 look;
        int actions;
    } cases[] = {
        {"enter", 0, {Enter}, 1, 0},
        {"enter and leave", 0, {Enter, Leave}, 0, 0},
        {"press", 0, {Enter, Press}, 2, 0},
        {"click", 0, {Enter, Press, ReleaseInside}, 1, 1},
        {"release outside", 0, {Enter, Press, DragOutAndRelease}, 0, 0},
        {"press outside, release inside", 0, {PressBesideAndReleaseInside}, 1, 0},
        {"moved to another superview", 1, {Reparent}, 0, 0},
        {"selected stays through a click", 3, {Enter, Press, ReleaseInside}, 3, 1},
        {"selected stays when leaving", 3, {Enter, Leave}, 3, 0},
        {"selected stays when moved", 3, {Reparent}, 3, 0},
    };
    for (const Case& c : cases) {
        Scene s;
        // The Pad covers the whole window, so a press outside the button lands on it; the button
        // is its child and the Pad is also the target.
        auto* pad = new Pad(s.root.get());
        kiv::setFrame(pad, QRectF(0, 0, 800, 600));
        auto* other = new QWidget(s.root.get());
        auto* button = new QVGraphicButton(QRectF(100, 100, 120, 34), pad);
        int actions = 0;
        button->setTarget(pad);
        button->setAction([&actions](QVGraphicButton*) { ++actions; });
        button->setButtonState(c.initial);
        s.show();
        // beside is 30 left of the button at half its 34 height, so it is in the Pad but not the
        // button.
        const QPoint inside = s.centre(button), beside = s.at(button, QPointF(-30, 17));
        for (Step step : c.steps) {
            switch (step) {
            case Enter:
                s.move(inside);
                break;
            case Leave:
                s.move(s.outside());
                break;
            case Press:
                s.press(inside);
                break;
            case ReleaseInside:
                s.release(inside);
                break;
            case DragOutAndRelease:
                s.move(beside);
                s.release(beside);
                break;
            case PressBesideAndReleaseInside:
                // The press starts on the Pad; entering and releasing over the button gives hover
                // look 1 but no action.
                s.move(beside);
                s.press(beside);
                s.move(inside);
                s.release(inside);
                break;
            case Reparent:
                // Leaving its superview drops hover 1 to 0, while selected 3 is kept.
                button->setParent(other);
                break;
            }
        }
        EXPECT_EQ(button->buttonState(), c.look) << c.name;
        EXPECT_EQ(actions, c.actions) << c.name;
    }
}

TEST(QVGraphicButton, DisabledLookAndLookFallbacks) {
    Scene s;
    auto* button = new QVGraphicButton(QRectF(100, 100, 120, 34), s.root.get());
    int actions = 0;
    button->setTarget(s.root.get());
    button->setAction([&actions](QVGraphicButton*) { ++actions; });
    button->setTitleString("Loop");
    button->setNormalColor(QColor(204, 204, 204));
    button->setNormalCornerRadius(6);
    button->setSelectedColor(Qt::blue);
    EXPECT_EQ(button->titleLabel()->textColor(), QColor(204, 204, 204)); // selected colour waits for look 3
    button->setButtonState(1);
    EXPECT_EQ(button->layerCornerRadius(), 6); // hover radius -1: the normal one
    button->setHoverCornerRadius(0);
    button->setButtonState(1);
    EXPECT_EQ(button->layerCornerRadius(), 0); // 0 counts as set
    button->setButtonState(3);
    EXPECT_EQ(button->titleLabel()->textColor(), QColor(Qt::blue));
    button->setViewEnable(false);
    // Disabled overrides even the selected blue: the title takes the normal colour at alpha 0.35.
    QColor dim(204, 204, 204);
    dim.setAlphaF(0.35f);
    EXPECT_EQ(button->titleLabel()->textColor(), dim);
    s.show();
    // Moved in first so the button sees the pointer enter before the click.
    s.move(s.centre(button));
    s.click(s.centre(button));
    EXPECT_EQ(actions, 1); // the disabled look does not block clicks
    EXPECT_EQ(button->titleLabel()->textColor(), dim);
}

TEST(QVGraphicButton, ClickWithoutLiveTargetSendsNothing) {
    Scene s;
    auto* button = new QVGraphicButton(QRectF(100, 100, 120, 34), s.root.get());
    int actions = 0;
    auto target = std::make_unique<QObject>();
    button->setTarget(target.get());
    button->setAction([&actions](QVGraphicButton*) { ++actions; });
    // The target dies before the click; the action is not called, yet the button still shows hover
    // since the pointer stays inside.
    target.reset();
    s.show();
    s.move(s.centre(button));
    s.click(s.centre(button));
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(button->buttonState(), 1u);
}

namespace {

// A title of - marks a split line and any title starting with off a disabled row; titles are kept
// as given.
std::vector<std::shared_ptr<QVGraphicModel>> records(const QStringList& titles) {
    std::vector<std::shared_ptr<QVGraphicModel>> list;
    for (const QString& t : titles) {
        auto m = std::make_shared<QVGraphicModel>();
        m->isSplit = t == "-";
        m->viewEnable = !t.startsWith("off");
        m->titleString = t;
        list.push_back(m);
    }
    return list;
}

QList<QVGraphicButton*> rows(QVGraphicMenu* menu) {
    // Direct children only: split lines are also direct children and are told apart by type, and
    // nothing deeper inside a row is counted.
    return menu->documentView()->findChildren<QVGraphicButton*>(Qt::FindDirectChildrenOnly);
}

class MenuJournal : public QObject, public QVGraphicMenuDelegate {
  public:
    QList<qint64> clicked;
    bool respondsToClickedAtIndex() const override { return true; }
    void graphicMenu(QVGraphicMenu*, qint64 index) override { clicked << index; }
};

} // namespace

TEST(QVGraphicMenu, RowsAndSplitLines) {
    QVGraphicMenu menu(QRectF(0, 0, 200, 300), nullptr);
    menu.setDataSource(records({"first", "-", "second"}));
    menu.reloadMenuItems();
    auto r = rows(&menu);
    ASSERT_EQ(r.size(), 2);
    // Rows start 3 in and are 200 − 6 = 194 wide and 34 high; the split takes 7 points, so the
    // second row starts at 3 + 34 + 7 = 44.
    expectFrame(kiv::frame(r[0]), QRectF(3, 3, 194, 34), "first row");
    expectFrame(kiv::frame(r[1]), QRectF(3, 44, 194, 34), "second row");
    // The tag is the index in the data source, 2, counting the split entry.
    EXPECT_EQ(r[1]->viewTag(), 2);
    QWidget* line = nullptr;
    for (QWidget* w : menu.documentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QVGraphicButton*>(w)) line = w;
    ASSERT_TRUE(line);
    // The 1-point line lies at 3 + 34 + 3 = 40, 8 in from each side: 200 − 16 = 184.
    expectFrame(kiv::frame(line), QRectF(8, 40, 184, 1), "split line");
    EXPECT_EQ(menu.documentView()->height(), 3 + 34 + 7 + 34 + 3);

    menu.setDataSource({});
    menu.reloadMenuItems();
    EXPECT_EQ(rows(&menu).size(), 2); // an empty data source keeps the rows
}

TEST(QVGraphicMenu, EveryRowStaysReachableAfterShowing) {
    Scene s;
    auto menu = std::make_unique<QVGraphicMenu>(QRectF(0, 0, 200, 300), nullptr);
    QStringList titles;
    for (int i = 0; i < 45; ++i)
        titles << QString::number(i);
    menu->setDataSource(records(titles));
    menu->reloadMenuItems();
    // 45 rows of 34 plus 3 above and below: 45 × 34 + 6 = 1536.
    EXPECT_EQ(menu->documentView()->height(), 1536);
    s.show();
    menu->showMenuInView(s.root.get(), QPointF(100, 500));
    EXPECT_EQ(menu->documentView()->height(), 1536);
    QScrollBar* bar = menu->scrollView()->verticalScrollBar();
    // Scrolled to the end, the last row's top and bottom must both lie inside the viewport.
    bar->setValue(bar->maximum());
    QVGraphicButton* last = rows(menu.get()).back();
    const QPoint lastInViewport = last->mapTo(menu->scrollView()->viewport(), QPoint(0, 0));
    EXPECT_GE(lastInViewport.y(), 0);
    EXPECT_LE(lastInViewport.y() + last->height(), menu->scrollView()->viewport()->height());
}

// Worked cases for a 200 by 300 menu in an 800 by 600 view: unflipped at (700, 100) it would hang
// to y −200 and reach x 900, so it is pushed to (600, 0); at (100, 500) it hangs to y 200. Flipped
// at (100, 500) its bottom would reach 800, so y becomes 600 − 300 = 300.
TEST(QVGraphicMenu, PlacementInFlippedAndUnflippedViews) {
    struct Case {
        bool flipped;
        QPointF point;
        QRectF expected;
    } cases[] = {
        {false, {700, 100}, {600, 0, 200, 300}}, // hangs below the point, kept inside
        {false, {100, 500}, {100, 200, 200, 300}},
        {true, {100, 500}, {100, 300, 200, 300}}, // flipped: the top edge at the point, kept inside
        {true, {100, 50}, {100, 50, 200, 300}},
    };
    for (const Case& c : cases) {
        QWidget view;
        kiv::setFlipped(&view, c.flipped);
        kiv::setFrame(&view, QRectF(0, 0, 800, 600));
        auto menu = std::make_unique<QVGraphicMenu>(QRectF(0, 0, 200, 300), nullptr);
        menu->showMenuInView(&view, c.point);
        expectFrame(kiv::frame(menu.get()), c.expected, "menu");
        menu->hiddenMenuView();
        EXPECT_EQ(menu->parentWidget(), nullptr);
    }
}

TEST(QVGraphicMenu, OutsideClickHidesTheMenuAndIsSwallowed) {
    Scene s;
    auto* pad = new Pad(s.root.get());
    kiv::setFrame(pad, QRectF(0, 0, 800, 600));
    auto menu = std::make_unique<QVGraphicMenu>(QRectF(0, 0, 200, 300), nullptr);
    menu->setDataSource(records({"first", "off second", "third"}));
    menu->reloadMenuItems();
    MenuJournal journal;
    menu->setMDelegate(&journal);
    s.show();
    menu->showMenuInView(pad, QPointF(100, 500));
    auto r = rows(menu.get());
    // Each row gets a hover then a click; the disabled middle row reports nothing, so the journal
    // holds 0 and 2.
    for (int i : {0, 1, 2}) { // an enabled row, a disabled row, another enabled row
        s.move(s.centre(r[i]));
        s.click(s.centre(r[i]));
    }
    EXPECT_EQ(journal.clicked, QList<qint64>({0, 2}));
    EXPECT_EQ(r[2]->buttonState(), 0u); // a clicked row goes back to normal
    EXPECT_TRUE(menu->isShown());       // row clicks leave the menu shown
    EXPECT_TRUE(pad->seen.isEmpty());

    // (600, 100) is right of the menu, which spans x 100 to 300; a right click there still hides
    // it.
    s.move(QPoint(600, 100));
    s.click(QPoint(600, 100), Qt::RightButton);
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(pad->seen.isEmpty()); // neither the press nor its release got through
    s.click(QPoint(600, 100));
    EXPECT_EQ(pad->seen, QStringList({"press", "release"})); // the next click is ordinary

    menu->showMenuInView(pad, QPointF(100, 500));
    // Destroying a shown menu must also remove its outside-click monitor, or the next click would
    // still be swallowed.
    menu.reset(); // a menu that dies takes its monitor with it
    pad->seen.clear();
    s.click(QPoint(600, 100));
    EXPECT_EQ(pad->seen, QStringList({"press", "release"}));
}

namespace {

class LabelJournal : public QObject, public QVLabelDelegate {
  public:
    QStringList lines;
    bool respondsTo(Operation) const override { return true; }
    void labelMouseDownInView(QVLabel*, QMouseEvent*) override { lines << "in"; }
    void labelMouseDownOutView(QVLabel*, QMouseEvent*) override { lines << "out"; }
};

} // namespace

TEST(QVLabel, EditingEndsOnAClickElsewhereThatStillGetsThrough) {
    Scene s;
    auto* pad = new Pad(s.root.get());
    kiv::setFrame(pad, QRectF(0, 0, 800, 600));
    auto* label = new QVLabel(pad);
    kiv::setFrame(label, QRectF(100, 500, 200, 24));
    label->setEditable(true);
    label->setText("page 1");
    auto* field = new QLineEdit(pad);
    kiv::setFrame(field, QRectF(100, 400, 200, 24));
    LabelJournal journal;
    label->setMDelegate(&journal);
    s.show();
    s.click(s.centre(label));
    // The first click inside starts editing: focus and an event monitor for clicks elsewhere.
    EXPECT_TRUE(label->hasFocus());
    EXPECT_TRUE(label->eventMonitor());
    s.click(s.centre(label)); // inside: editing goes on
    EXPECT_TRUE(label->eventMonitor());
    // The caret takes the label's own colour, not the text colour and not a colour of the window.
    label->setTextColor(Qt::black);
    label->setBackgroundColor(Qt::white);
    label->customizeCursorColor(Qt::red);
    const QImage shot = label->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += QColor(shot.pixel(x, y)) == QColor(Qt::red);
    EXPECT_GT(red, 5);
    // The line edit keeps the window's text colour, so the caret colour does not spread to other
    // fields through the palette.
    EXPECT_EQ(field->palette().color(QPalette::Text), s.root->palette().color(QPalette::Text));
    // (600, 300) is clear of both label and field; it ends editing and still reaches the Pad.
    s.click(QPoint(600, 300));
    EXPECT_EQ(journal.lines, QStringList({"in", "in", "out"}));
    EXPECT_FALSE(label->hasFocus());
    EXPECT_FALSE(label->eventMonitor());
    EXPECT_EQ(pad->seen, QStringList({"press", "release"}));
}

namespace {

// Rebuilds the menu from inside the row click it is told about.
class Reloader : public QObject, public QVGraphicMenuDelegate {
  public:
    bool respondsToClickedAtIndex() const override { return true; }
    // Replaces the data source and rows while the clicked row is still handling its own click.
    void graphicMenu(QVGraphicMenu* menu, qint64 index) override {
        menu->setDataSource(records({QString("after %1").arg(index), "another"}));
        menu->reloadMenuItems();
    }
};

} // namespace

TEST(QVGraphicMenu, RowClickMayRebuildTheMenu) {
    Scene s;
    auto menu = std::make_unique<QVGraphicMenu>(QRectF(0, 0, 200, 300), nullptr);
    menu->setDataSource(records({"first", "second"}));
    menu->reloadMenuItems();
    Reloader reloader;
    menu->setMDelegate(&reloader);
    s.show();
    menu->showMenuInView(s.root.get(), QPointF(100, 500));
    const QPoint second = s.centre(rows(menu.get())[1]);
    s.move(second);
    s.click(second);
    auto r = rows(menu.get());
    ASSERT_EQ(r.size(), 2);
    // The second row reported index 1, and the new first row shows it.
    EXPECT_EQ(r[0]->titleString(), "after 1");
    // Flushes any pending deferred deletions while the Scene and menu still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
