#include "platform/geometry/Frame.h"

#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace kiv;

TEST(Frame, QtGeometryForBothKindsOfParent) {
    struct Case {
        QRectF frame;
        double parentHeight;
        bool flipped;
        QRect expected;
    } cases[] = {
        {{0, 565, 800, 35}, 600, false, {0, 0, 800, 35}},   // title bar along the top of a plain parent
        {{700, 10, 100, 20}, 35, false, {700, 5, 100, 20}}, // button inside the 35-high title bar
        {{10, 20, 30, 40}, 100, true, {10, 20, 30, 40}},    // flipped parent: origin top left
        {{0.4, 0.4, 10.2, 10.2}, 50, true, {0, 0, 11, 11}}, // edges rounded, not origin and size
        {{0, 0, -5, 10}, 50, false, {0, 40, 0, 10}},        // a negative size is empty, never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtGeometry(c.frame, c.parentHeight, c.flipped), c.expected) << c.frame.x();
}

TEST(Frame, MasksShareTheChangeInProportionToTheFlexibleParts) {
    const QSizeF oldSize(800, 600), newSize(1000, 700); // +200 wide, +100 high
    // Left margin 100, width 200, right margin 500; bottom margin 50, height 100, top margin 450.
    const QRectF f(100, 50, 200, 100);
    struct Case {
        unsigned mask;
        QRectF frame;
        QRectF expected;
    } cases[] = {
        {0, f, {100, 50, 200, 100}},
        {7, f, {125, 50, 250, 100}},        // left, width, right: 1/8, 2/8, 5/8 of the change
        {5, f, {133.333333, 50, 200, 100}}, // both margins: 100 and 500 share it
        {6, f, {100, 50, 257.142857, 100}}, // width and right margin: 2/7
        {16, f, {100, 50, 200, 200}},       // height only takes it all
        {18, f, {100, 50, 400, 200}},       // width and height
        {40, f, {100, 60, 200, 100}},       // bottom and top margins: 50 and 450
        {63, f, {125, 58.333333, 250, 116.666667}},
        // A view that fills its parent keeps filling it, whatever else is flexible.
        {63, {0, 0, 800, 600}, {0, 0, 1000, 700}},
        {7, {0, 0, 800, 600}, {0, 0, 1000, 600}},
        // Flexible parts without length share evenly; a negative length counts as none.
        {5, {0, 0, 800, 600}, {100, 0, 800, 600}},
        {7, {-50, 0, 900, 600}, {-50, 0, 1100, 600}},
        {1, {0, 0, 100, 30}, {200, 0, 100, 30}},
    };
    for (const Case& c : cases) {
        QRectF r = resizedFrame(c.frame, c.mask, oldSize, newSize);
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " frame " << c.frame.x() << "," << c.frame.y()
                                        << " " << c.frame.width() << "x" << c.frame.height());
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-4);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-4);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-4);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-4);
    }
    // Shrinking keeps the proportions too: 7 on 800 -> 400 halves every part.
    EXPECT_EQ(resizedFrame(f, 7, oldSize, QSizeF(400, 600)), QRectF(50, 50, 100, 100));
}

TEST(Frame, ChildrenFollowTheParentWithoutDrift) {
    QWidget parent;
    setFrame(&parent, QRectF(0, 0, 800, 600));
    auto* bar = new QWidget(&parent);
    setFrame(bar, QRectF(0, 565, 800, 35));
    setAutoresizingMask(bar, 18); // width and height: stays glued to every edge
    auto* pinned = new QWidget(&parent);
    setFrame(pinned, QRectF(10, 10, 50, 20)); // no mask: keeps its distance to the bottom edge
    auto* third = new QWidget(&parent);
    setFrame(third, QRectF(0, 0, 100, 30));
    setAutoresizingMask(third, 7);
    parent.show(); // a hidden widget gets its resize events only when shown

    parent.resize(900, 700);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 900, 135));
    EXPECT_EQ(pinned->geometry(), QRect(10, 670, 50, 20));

    // Many odd-sized steps there and back return every frame exactly.
    for (int i = 1; i <= 97; ++i)
        parent.resize(900 + i * 3, 700 - i);
    for (int i = 96; i >= 0; --i)
        parent.resize(900 + i * 3, 700 - i);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 900, 135));
    EXPECT_EQ(pinned->geometry(), QRect(10, 670, 50, 20));
    parent.resize(800, 600);
    EXPECT_NEAR(frame(third).x(), 0, 1e-9);
    EXPECT_NEAR(frame(third).width(), 100, 1e-9);
    EXPECT_EQ(frame(bar), QRectF(0, 565, 800, 35));
}

TEST(Frame, AViewThatFillsItsParentFollowsEveryResize) {
    // The video's view: every part flexible, filling the content area.
    QWidget parent;
    setFrame(&parent, QRectF(0, 0, 1066, 600));
    auto* video = new QWidget(&parent);
    setFrame(video, QRectF(0, 0, 1066, 600));
    setAutoresizingMask(video, 63);
    auto* fill = new QWidget(&parent); // a progress fill: from the left edge, a third of the way
    setFrame(fill, QRectF(0, 5, 355.333333, 6));
    setAutoresizingMask(fill, 63);
    parent.show();
    for (QSize size : {QSize(1600, 1000), QSize(800, 500), QSize(1279, 777), QSize(1066, 600)}) {
        parent.resize(size);
        EXPECT_EQ(video->geometry(), QRect(QPoint(0, 0), size));
        EXPECT_NEAR(frame(fill).x(), 0, 1e-9) << size.width();
        EXPECT_NEAR(frame(fill).width(), size.width() / 3.0, 1e-3) << size.width();
    }
}

TEST(Frame, FlippedParentKeepsChildrenAtTheTop) {
    QWidget parent;
    setFlipped(&parent, true);
    setFrame(&parent, QRectF(0, 0, 200, 100));
    auto* child = new QWidget(&parent);
    setFrame(child, QRectF(5, 5, 20, 20));
    setFrame(&parent, QRectF(0, 0, 200, 300));
    EXPECT_EQ(child->geometry(), QRect(5, 5, 20, 20));
}

TEST(Frame, FramesBeyondIntegerGeometryStayDefined) {
    const double nan = std::nan(""), huge = 1e300;
    EXPECT_EQ(qtGeometry(QRectF(nan, nan, nan, nan), 100, true), QRect(0, 0, 0, 0));
    QRect far = qtGeometry(QRectF(0, huge, 10, 10), 100, true);
    EXPECT_EQ(far.top(), 100000000);
    EXPECT_EQ(far.height(), 0); // both edges held at the same far line
}
