/*
 * Drives a TrackingArea over a clickable widget with synthetic pointer events, logging enter, exit
 * and move reports and the widget's press and release into one shared journal so their order can
 * be checked. Each Scene builds a shown, active window with the pointer parked outside the area
 * and a hidden panel that can cover it.
 */
#include "platform/events/TrackingArea.h"

#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

namespace {

// Shared by Opener, the area callbacks and Scene, whose constructor clears it so each test starts
// empty.
QStringList journal;

class Opener : public QWidget {
  public:
    using QWidget::QWidget;
    void mousePressEvent(QMouseEvent*) override { journal << "press"; }
    void mouseReleaseEvent(QMouseEvent*) override { journal << "release"; }
};

// Members initialise in declaration order, so window exists before opener and panel are parented
// to it; the window owns both and deletes them with itself.
struct Scene {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Opener* opener = new Opener(window.get());
    QWidget* panel = new QWidget(window.get());

    Scene() {
        journal.clear();
        window->resize(400, 300);
        opener->setGeometry(10, 10, 100, 40);
        panel->setGeometry(0, 0, 300, 120);
        panel->hide();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Parks the pointer outside the opener's box from 10,10 to 110,50, so every test starts
        // from a known outside position.
        QTest::mouseMove(win(), QPoint(350, 250));
    }
    QWindow* win() { return window->windowHandle(); }
    TrackingArea* track(unsigned options) {
        // The rectangle covers the whole opener in its own coordinates, so window point 50,30 is
        // reported as 40,20.
        auto* area = new TrackingArea(opener, QRectF(0, 0, 100, 40), options);
        area->mouseEntered = [](const QPointF&) { journal << "enter"; };
        area->mouseExited = [](const QPointF&) { journal << "exit"; };
        area->mouseMoved = [](const QPointF& p) { journal << QString("move %1,%2").arg(p.x()).arg(p.y()); };
        return area;
    }
};

} // namespace

TEST(Tracking, PanelClosingOverItsOpenerDoesNotReopenIt) {
    Scene s;
    s.track(33);
    // Only one enter and one exit may appear in all: neither the panel covering the opener nor its
    // closing over it may add another enter.
    QTest::mouseMove(s.win(), QPoint(50, 30));
    s.panel->show(); // the pop-up covers the opener; the pointer stays where it is
    s.panel->raise();
    QTest::mouseMove(s.win(), QPoint(60, 30));
    s.panel->hide();
    QTest::mouseMove(s.win(), QPoint(61, 31));
    QTest::mouseMove(s.win(), QPoint(350, 250));
    EXPECT_EQ(journal, QStringList({"enter", "exit"}));
}

TEST(Tracking, ReleaseOutsideReportsTheExitBeforeTheRelease) {
    Scene s;
    s.track(33);
    QTest::mouseMove(s.win(), QPoint(50, 30));
    // The press goes to the opener, which then also receives the release at 200,200; the area's
    // exit must be journalled before that release.
    QTest::mousePress(s.win(), Qt::LeftButton, {}, QPoint(50, 30));
    QTest::mouseMove(s.win(), QPoint(200, 200));
    QTest::mouseRelease(s.win(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(journal, QStringList({"enter", "press", "exit", "release"}));
}

TEST(Tracking, AnAreaStartingUnderThePointerWaitsForAnExit) {
    Scene s;
    QTest::mouseMove(s.win(), QPoint(50, 30));
    // Created with the pointer already inside, the area reports no enter; its first report is the
    // exit.
    s.track(33);
    QTest::mouseMove(s.win(), QPoint(52, 30));
    QTest::mouseMove(s.win(), QPoint(350, 250));
    QTest::mouseMove(s.win(), QPoint(52, 30));
    EXPECT_EQ(journal, QStringList({"exit", "enter"}));
}

TEST(Tracking, MovesAreReportedInsideOnlyAndLeavingTheWindowExits) {
    Scene s;
    // With options 67 moves inside the area are reported, while the 33 used elsewhere yields none
    // in the journal.
    s.track(67);
    QTest::mouseMove(s.win(), QPoint(20, 15));
    QTest::mouseMove(s.win(), QPoint(200, 15));
    QTest::mouseMove(s.win(), QPoint(30, 25));
    // A Leave sent to the window must end tracking with an exit even though the last pointer
    // position lies inside the area.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s.win(), &leave);
    EXPECT_EQ(journal, QStringList({"enter", "move 10,5", "exit", "enter", "move 20,15", "exit"}));
}

TEST(Tracking, AWindowBecomingActiveWithThePointerInsideReportsTheEnter) {
    Scene s;
    s.track(33);
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The pointer comes over the area while its window is not active: nothing yet.
    QTest::mouseMove(s.win(), QPoint(50, 30));
    // No enter while the window is inactive; activating it below must produce the missing enter.
    EXPECT_TRUE(journal.isEmpty());

    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window.get()));
    EXPECT_EQ(journal, QStringList({"enter"}));
    QTest::mouseMove(s.win(), QPoint(52, 30));
    QTest::mouseMove(s.win(), QPoint(350, 250));
    EXPECT_EQ(journal, QStringList({"enter", "exit"}));
}

// remove() takes an area out of use at once: from its own report, and from another area's report in the
// same pass; the object itself goes when the event loop deletes it.
TEST(Tracking, ARemovedAreaAnswersNothingMore) {
    Scene s;
    // QPointer lets the test see each area become null once its deferred deletion runs.
    QPointer<TrackingArea> remover = s.track(67), victim = s.track(67), self = s.track(67);
    remover->mouseEntered = [&](const QPointF&) {
        journal << "enter";
        victim->remove();
    };
    victim->mouseEntered = [](const QPointF&) { journal << "victim"; };
    self->mouseEntered = [&](const QPointF&) {
        journal << "self";
        self->remove();
    };
    self->mouseMoved = [](const QPointF&) { journal << "self moved"; };
    QTest::mouseMove(s.win(), QPoint(50, 30));
    // The victim never reports, and self gives only its enter and not its move, because remove
    // takes effect within the same pass.
    EXPECT_EQ(journal, QStringList({"enter", "move 40,20", "self"}));
    journal.clear();
    QTest::mouseMove(s.win(), QPoint(52, 30));
    QTest::mouseMove(s.win(), QPoint(350, 250));
    EXPECT_EQ(journal, QStringList({"move 42,20", "exit"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(victim.isNull());
    EXPECT_TRUE(self.isNull());
    EXPECT_FALSE(remover.isNull());
}
