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

TEST(Frame, MasksShareTheChangeEvenly) {
    const QSizeF oldSize(800, 600), newSize(1000, 700); // +200 wide, +100 high
    const QRectF f(100, 50, 200, 100);
    struct Case {
        unsigned mask;
        QRectF expected;
    } cases[] = {
        {0, {100, 50, 200, 100}},
        {7, {166.666667, 50, 266.666667, 100}},   // left, width, right: a third each
        {16, {100, 50, 200, 200}},                // height only
        {18, {100, 50, 400, 200}},                // width and height
        {47, {166.666667, 100, 266.666667, 100}}, // 7 plus bottom and top margins: half each
        {63, {166.666667, 83.333333, 266.666667, 133.333333}},
    };
    for (const Case& c : cases) {
        QRectF r = resizedFrame(f, c.mask, oldSize, newSize);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-4) << c.mask;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-4) << c.mask;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-4) << c.mask;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-4) << c.mask;
    }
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
