/*
 * Checks the two scroller kinds: their fixed widths, the overlay-compatibility flag, how
 * knobFillRect pulls knob rectangles into the track, and when each kind fades. The width test also
 * shows that QVScroller::setLineWidth is shared by every instance, including ones made before the
 * call. The fade tests build a shown Scene, move the pointer through it, and use Marker objects to
 * wait. Each Marker is a delayed call on the same event loop, so a test can wait a fixed time
 * while Qt keeps delivering timers and events.
 */
#include "Drive.h"

#include "controls/Scrollers.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Subclass that adds nothing, so the overlay check can tell a derived class from the plain
// ZKScroller.
class OwnZK : public ZKScroller {
  public:
    using ZKScroller::ZKScroller;
};
// Same empty subclass for QVScroller; the test expects such subclasses not to count as
// overlay-compatible.
class OwnQV : public QVScroller {
  public:
    using QVScroller::QVScroller;
};

// A delayed marker of `seconds` from the moment it is made; wait() returns once it has run.
struct Marker {
    // Object the delayed call is tied to, so the request lives only as long as the Marker.
    QObject owner;
    bool done = false;
    explicit Marker(double seconds) {
        // The closure captures this, so the Marker must stay alive until it has run or wait()
        // would read a dead flag.
        performAfterDelay(&owner, "marker", seconds, [this] { done = true; });
    }
    void wait() {
        // Spins the event loop for up to 20 seconds, letting the delayed call fire; the test fails
        // if it never does.
        EXPECT_TRUE(QTest::qWaitFor([this] { return done; }, 20000));
    }
};

} // namespace

TEST(Scrollers, WidthsAndOverlayCompatibility) {
    for (int size : {0, 1, 2})
        for (int style : {0, 1})
            EXPECT_EQ(ZKScroller::scrollerWidthForControlSize(size, style), 15);
    QVScroller a, b;
    EXPECT_EQ(QVScroller::scrollerWidthForControlSize(0, 1), 10);
    // The width is static, so both a and b, made earlier, pick up 12 in their size hints.
    QVScroller::setLineWidth(12);
    EXPECT_EQ(a.sizeHint().width(), 12);
    EXPECT_EQ(b.sizeHint().width(), 12);
    // Put back to 10, matching the width expected for size 0 above, so later checks and tests see
    // the default.
    QVScroller::setLineWidth(10);
    ZKScroller zk;
    EXPECT_EQ(zk.sizeHint().width(), 15);
    OwnZK ownZK;
    OwnQV ownQV;
    EXPECT_TRUE(zk.isCompatibleWithOverlayScrollers());
    EXPECT_TRUE(a.isCompatibleWithOverlayScrollers());
    EXPECT_FALSE(ownZK.isCompatibleWithOverlayScrollers());
    EXPECT_FALSE(ownQV.isCompatibleWithOverlayScrollers());
}

TEST(Scrollers, KnobRectanglesOutsideTheScrollerArePulledIn) {
    // Each case pairs a knob rectangle with the fill rectangle knobFillRect should return.
    struct Case {
        QRectF knob, filled;
    } cases[] = {
        {{0, 20, 10, 60}, {0, 20, 10, 60}},
        {{0, -5, 10, 60}, {0, 0, 10, 10}},
        {{-3, 0, 40, 10}, {0, 0, 10, 10}},
    };
    // A knob lying fully inside comes back unchanged, while one that starts above the top (y -5)
    // or left of it (x -3) becomes a 10 by 10 square at the origin; the y is streamed to name the
    // failing case.
    for (const Case& c : cases)
        EXPECT_EQ(QVScroller::knobFillRect(c.knob), c.filled) << c.knob.y();
}

TEST(Scrollers, FadeAfterTheLastValueAndOnLeaving) {
    Scene s;
    auto* zk = new ZKScroller(QRectF(700, 100, 15, 300), Qt::Vertical, s.root.get());
    auto* qv = new QVScroller(QRectF(740, 100, 10, 300), Qt::Vertical, s.root.get());
    for (auto* bar : {static_cast<QScrollBar*>(zk), static_cast<QScrollBar*>(qv)})
        bar->setRange(0, 100);
    s.show();

    Marker late(1.8); // after the first value's fade would have begun, before the second one's
    zk->setValue(10);
    qv->setValue(10);
    // A temporary Marker waits half a second, so the second value arrives 0.5 s after the first
    // and before late fires at 1.8 s.
    Marker(0.5).wait();
    zk->setValue(20);
    qv->setValue(20);
    late.wait();
    EXPECT_EQ(zk->alphaValue(), 1.0); // the second value moved the fade on
    // Only after the later value's delay has run out does the ZKScroller fade all the way to zero.
    EXPECT_TRUE(QTest::qWaitFor([zk] { return zk->alphaValue() == 0.0; }, 10000));
    EXPECT_EQ(qv->alphaValue(), 1.0); // a QVScroller never fades

    s.move(s.centre(zk)); // moving over a faded knob shows it at once
    EXPECT_EQ(zk->alphaValue(), 1.0);
    // Leaving the knob starts the fade again, and it must reach zero within ten seconds.
    s.move(s.outside());
    EXPECT_TRUE(QTest::qWaitFor([zk] { return zk->alphaValue() == 0.0; }, 10000));
}

TEST(Scrollers, AutoShowKeepsTheAlpha) {
    Scene s;
    auto* zk = new ZKScroller(QRectF(700, 100, 15, 300), Qt::Vertical, s.root.get());
    zk->setRange(0, 100);
    // With auto-show on, the alpha set next is expected to hold through value changes and
    // hovering.
    zk->setIsAutoShow(true);
    zk->setAlphaValue(0.5);
    s.show();
    zk->setValue(30);
    s.move(s.centre(zk));
    s.move(s.outside());
    // Leaving schedules no fadeOut here, unlike the case without auto-show.
    EXPECT_FALSE(hasPendingPerformRequest(zk, "fadeOut"));
    // Waits long enough for any fade to have begun, then checks the alpha is still the 0.5 set
    // before showing.
    Marker(0.4).wait();
    EXPECT_EQ(zk->alphaValue(), 0.5);
}
