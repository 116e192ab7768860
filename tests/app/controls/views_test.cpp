/*
 * Checks ZYKView's closure hooks, ZYKImageView's picture drawing, drag reports and kept frame, and
 * the view-extension helpers. The ZYKView tests move and click through a shown Scene and log each
 * closure call with the point it received. Those points are in the view's own flipped coordinates,
 * so a Qt point at y 30 in a 100-high view arrives as y 70. A Pad parent records the presses that
 * the view passes on. The image-view tests grab the drawn widget to check pixels and collect the
 * drag deltas the view reports.
 */
#include "Drive.h"

#include "controls/ViewExtension.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Parent that logs each press reaching it, showing which presses ZYKView lets go on.
class Pad : public QWidget {
  public:
    using QWidget::QWidget;
    QStringList seen;
    void mousePressEvent(QMouseEvent* e) override {
        seen << (e->button() == Qt::RightButton ? "right press" : "press");
    }
};

// Formats a closure call as "what x,y" so the journal can be compared as text.
QString where(const QString& what, const QPointF& p) {
    return QString("%1 %2,%3").arg(what).arg(p.x()).arg(p.y());
}

} // namespace

TEST(ZYKView, HoverClosuresFollowTheFrame) {
    Scene s;
    auto* view = new ZYKView(QRectF(100, 100, 200, 100), s.root.get());
    QStringList journal;
    // Only the exit closure is set here, so the first pass in and out logs just one "exited".
    view->setMouseExited([&](QEvent*, const QPointF& p) { journal << where("exited", p); });
    s.show();
    const QPoint inside = s.at(view, QPointF(20, 30)); // (20, 70) in the view's own coordinates
    s.move(inside);
    s.move(s.outside());
    view->setMouseEntered([&](QEvent*, const QPointF& p) { journal << where("entered", p); });
    // The entry closure, set after that pass, and the new frame must both take effect for later
    // moves.
    view->setFrame(QRectF(400, 100, 200, 100));
    s.move(inside); // the old place no longer counts
    // Qt point (50, 90) in a 100-high view reaches the closure as (50, 10).
    s.move(s.at(view, QPointF(50, 90)));
    s.move(s.outside());
    // Three lines in all: the first exit, then the entry and exit at the new place, with nothing
    // for the old one.
    EXPECT_EQ(journal.size(), 3);
    EXPECT_TRUE(journal.value(0).startsWith("exited")) << journal.value(0).toStdString();
    EXPECT_EQ(journal.value(1), "entered 50,10");
    EXPECT_TRUE(journal.value(2).startsWith("exited"));
}

TEST(ZYKView, PressClosuresGetTheirPointElseThePressGoesOn) {
    Scene s;
    auto* pad = new Pad(s.root.get());
    kiv::setFrame(pad, QRectF(0, 0, 800, 600));
    auto* view = new ZYKView(QRectF(100, 100, 200, 100), pad);
    QStringList journal;
    s.show();
    const QPoint p = s.at(view, QPointF(20, 30));
    // No closures are set yet, so both clicks reach the Pad.
    s.click(p);
    s.click(p, Qt::RightButton);
    view->setLeftMouseDown([&](QEvent*, const QPointF& at) { journal << where("left", at); });
    view->setRightMouseDown([&](QEvent*, const QPointF& at) { journal << where("right", at); });
    s.click(p);
    s.click(p, Qt::RightButton);
    // The Pad saw only the two presses made before the closures were set.
    EXPECT_EQ(pad->seen, QStringList({"press", "right press"}));
    EXPECT_EQ(journal, QStringList({"left 20,70", "right 20,70"}));
}

TEST(ZYKImageView, PicturesDragsAndTheKeptFrame) {
    Scene s;
    auto* view = new ZYKImageView(s.root.get());
    kiv::setFrame(view, QRectF(100, 100, 80, 60));
    // A 20 by 10 picture in an 80 by 60 view, so its position within the view can be read from
    // pixels.
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    view->setNormalImage(red);
    int drags = 0;
    view->setMouseDraggedBlock([&drags](ZYKImageView*, QMouseEvent*) { ++drags; });
    s.show();
    const QPoint p = s.centre(view);
    s.press(p);
    EXPECT_TRUE(view->isDown());
    // Only a normal picture: it shows while the mouse is down too, centred across and against the top.
    QImage shot = view->grab().toImage();
    // (40, 2) lies in the 10 rows drawn at the top centre, while (40, 30) lies below the picture.
    EXPECT_EQ(QColor(shot.pixel(40, 2)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(40, 30)), QColor(Qt::red));
    QTest::mouseMove(s.win(), p + QPoint(5, 0));
    // The second move happens while disabled, so only the first is reported.
    view->setControlEnabled(false);
    QTest::mouseMove(s.win(), p + QPoint(10, 0));
    s.release(p + QPoint(10, 0));
    EXPECT_FALSE(view->isDown());
    EXPECT_EQ(drags, 1); // no drag report while disabled

    view->setOrginImage(red);
    EXPECT_EQ(view->orginFrame(), QRectF(100, 100, 80, 60));
    kiv::setFrame(view, QRectF(0, 0, 10, 10));
    view->setOrginImage(red);
    // The second setOrginImage keeps the first frame even though the view has moved to
    // (0,0,10,10).
    EXPECT_EQ(view->orginFrame(), QRectF(100, 100, 80, 60)); // the first frame is kept
    EXPECT_EQ(view->scaleValue(), 1);
    EXPECT_EQ(view->rotateValue(), 0);
}

TEST(ZYKImageView, DragDeltasAreThePointersMovesWithYDownward) {
    Scene s;
    auto* view = new ZYKImageView(s.root.get());
    kiv::setFrame(view, QRectF(100, 100, 80, 60));
    QList<QPointF> deltas;
    view->setMouseDraggedBlock([&deltas](ZYKImageView* v, QMouseEvent*) { deltas << v->dragDelta(); });
    s.show();
    const QPoint p = s.centre(view);
    s.press(p);
    QTest::mouseMove(s.win(), p + QPoint(5, 3));
    QTest::mouseMove(s.win(), p + QPoint(7, -1));
    s.release(p + QPoint(7, -1));
    // A new press starts from its own point.
    s.press(p);
    QTest::mouseMove(s.win(), p + QPoint(-2, 0));
    s.release(p + QPoint(-2, 0));
    // Each delta is the move since the previous pointer point in Qt's y-down sense: (5,3), then
    // (7,−1) − (5,3) = (2,−4). The new press starts again from zero, giving (−2,0).
    EXPECT_EQ(deltas, QList<QPointF>({QPointF(5, 3), QPointF(2, -4), QPointF(-2, 0)}));
}

TEST(ViewExtension, NoVisualEffectViewOnThisPlatform) {
    QWidget view;
    EXPECT_EQ(insertVibrancyViewBlendingMode(&view, 0), nullptr);
    EXPECT_TRUE(view.children().isEmpty());
    // The view gets no child and its background is read as black.
    EXPECT_EQ(backgroundColor(&view), QColor(Qt::black));
}
