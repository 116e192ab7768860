// Layout at two window sizes and in full screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QTest>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <vector>

#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "controls/PullDownButton.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/WebToolBar.h"
#include "ViewControllerTestSeam.h"
#include "loop_fixtures.h"
#include "window_fixture.h"

namespace {

void expectFrame(QWidget* view, QRectF expected, const char* name) {
    const QRectF f = kiv::frame(view);
    EXPECT_NEAR(f.x(), expected.x(), 0.5) << name;
    EXPECT_NEAR(f.y(), expected.y(), 0.5) << name;
    EXPECT_NEAR(f.width(), expected.width(), 0.5) << name;
    EXPECT_NEAR(f.height(), expected.height(), 0.5) << name;
}

void expectWindowLayout(WindowFixture& f) {
    const double W = f.vc->view()->width(), H = f.vc->view()->height();
    SCOPED_TRACE(testing::Message() << "window content " << W << "x" << H);
    expectFrame(f.vc->outlets().backgroundView, {0, 0, W, H}, "backgroundView");
    expectFrame(f.vc->outlets().leftContentView, {0, 60, W - 300, H - 95}, "leftContentView");
    expectFrame(f.vc->outlets().rightContentView, {W - 300, 60, 300, H - 95}, "rightContentView");
    expectFrame(f.vc->outlets().bottomContentView, {0, 0, W, 60}, "bottomContentView");
    expectFrame(f.delegate->customTitlebarView(), {0, H - 35, W, 35}, "customTitlebarView");
    // The title stays centred, 300 wide, 7 above the bar's bottom.
    expectFrame(f.delegate->titleLabel(), {(W - 300) * 0.5, 7, 300, 20}, "titleLabel");
    // The buttons and the pull-down keep their size at the bar's right edge.
    expectFrame(f.delegate->languageBtn(), {W - 100, 10, 100, 20}, "languageBtn");
    expectFrame(f.delegate->homepageBtn(), {W - 100, 10, 100, 20}, "homepageBtn");
    expectFrame(f.delegate->langeuagePopBtn(), {0, 0, 100, 20}, "langeuagePopBtn");
    EXPECT_TRUE(f.vc->outlets().rightContentView->isVisible());
    EXPECT_TRUE(f.delegate->customTitlebarView()->isVisible());
}

class Layout : public ::testing::Test {
  protected:
    void show() {
        f.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    }
    bool waitFull(bool full) {
        return QTest::qWaitFor([&] { return f.vc->layoutState()._isFull == full; });
    }
    WindowFixture f{true};
};

TEST_F(Layout, FramesAtTwoWindowSizes) {
    show();
    expectWindowLayout(f);
    // The program's narrowest window.
    f.window->resize(800, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->width() == 800; }));
    expectWindowLayout(f);
    f.window->resize(1300, 820);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->width() == 1300; }));
    expectWindowLayout(f);
}

// Where a control lies in the window's content (Qt coordinates).
QRect inContent(WindowFixture& f, QWidget* w) {
    return QRect(w->mapTo(f.vc->view(), QPoint(0, 0)), w->size());
}

// Controls that stand together in the middle (the page controls of the picture bar, the empty state's logo,
// title and button) keep their spacing and stay centred at every size: they move as one.
TEST_F(Layout, CentredGroupsMoveAsOnePiece) {
    show();
    const Outlets& o = f.vc->outlets();
    o.imageTabbarView->show();
    QWidget* const pageControls[] = {o.leftshowBtn, o.pdfItemTextBox, o.pdfstepperDownBtn, o.pageLabel,
                                     o.rightshowBtn};
    QWidget* const emptyState[] = {o.addPasswordBtn, o.openFileBtn, o.playerLogoTitleLabel, o.playerLogoView};
    auto offsets = [&](QWidget* const* views, size_t n) {
        std::vector<QPoint> out;
        for (size_t i = 1; i < n; ++i)
            out.push_back(inContent(f, views[i]).topLeft() - inContent(f, views[0]).topLeft());
        return out;
    };
    const auto pagesAt1100 = offsets(pageControls, 5), emptyAt1100 = offsets(emptyState, 4);
    for (QSize size : {QSize(800, 500), QSize(1600, 1000), QSize(1280, 800)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        f.window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->size() == size; }));
        EXPECT_EQ(offsets(pageControls, 5), pagesAt1100);
        EXPECT_EQ(offsets(emptyState, 4), emptyAt1100);
        // The page controls: 110 left of the bar's middle; the logo in the middle of the content area.
        const QRect bar = inContent(f, o.imageTabbarView);
        EXPECT_NEAR(inContent(f, o.leftshowBtn).left(), bar.center().x() - 110, 1);
        const QRect area = inContent(f, o.leftContentView), logo = inContent(f, o.playerLogoView);
        EXPECT_NEAR(logo.center().x(), area.center().x(), 1);
        EXPECT_NEAR(inContent(f, o.openFileBtn).bottom(), area.center().y() + 90, 1);
    }
}

TEST_F(Layout, TheTitleBarStaysAtTheTopWhenItsContainerChangesHeight) {
    show();
    QWidget* bar = f.delegate->customTitlebarView();
    ASSERT_TRUE(bar);
    const QRect before = bar->geometry();
    // The menu bar coming back after full screen takes its height from the container.
    QWidget* container = bar->parentWidget();
    container->resize(container->width(), container->height() - 20);
    EXPECT_EQ(bar->geometry(), before);
    container->resize(container->width(), container->height() + 40);
    EXPECT_EQ(bar->geometry(), before);
}

TEST_F(Layout, FullScreenHidesBarsAndPanelAndLeavingRestoresThem) {
    show();
    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(true));
    QCoreApplication::processEvents();
    expectFrame(f.vc->outlets().leftContentView, kiv::bounds(f.vc->outlets().backgroundView),
                "leftContentView in full screen");
    EXPECT_TRUE(f.vc->layoutState()._isHiddenRightListFlag);
    EXPECT_FALSE(f.vc->outlets().rightContentView->isVisible());
    EXPECT_FALSE(f.vc->outlets().bottomContentView->isVisible());
    EXPECT_FALSE(f.delegate->customTitlebarView()->isVisible());
    EXPECT_EQ(f.vc->outlets().zoomBtn->normalImage(), NSBundle::imageWithfileName("NewImages/fullback1.png"));

    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.vc->layoutState()._isHiddenRightListFlag);
    EXPECT_TRUE(f.vc->outlets().bottomContentView->isVisible());
    EXPECT_EQ(f.vc->outlets().zoomBtn->normalImage(), NSBundle::imageWithfileName("NewImages/full1.png"));
    expectWindowLayout(f);
}

TEST_F(Layout, EscapeLeavesFullScreenOnly) {
    show();
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.window->isFullScreen()) << "Escape does nothing in a normal window";
    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(true));
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFull(false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.vc->outlets().bottomContentView->isVisible());
}

TEST_F(Layout, APanelHiddenBeforeFullScreenStaysHiddenAfter) {
    show();
    f.vc->menumAction();
    ASSERT_TRUE(f.vc->layoutState()._isHiddenRightListFlag);
    const double W = f.vc->view()->width();
    expectFrame(f.vc->outlets().leftContentView, {0, 60, W, f.vc->view()->height() - 95.0},
                "leftContentView, panel hidden");

    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(true));
    EXPECT_TRUE(f.vc->layoutState()._isHiddenRightListFlag);
    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.vc->layoutState()._isHiddenRightListFlag);
    EXPECT_FALSE(f.vc->outlets().rightContentView->isVisible());

    f.vc->menumAction();
    expectWindowLayout(f);
}

TEST_F(Layout, FullScreenLeavesTheBarsOfAShownPdfPageAsTheyWere) {
    show();
    // A PDF page on show: the page picture, the tab bar over the transport bar, no web tool bar.
    const Outlets& o = f.vc->outlets();
    ASSERT_TRUE(f.showPdf(pdffixture::makeNumberedPdf(3)));
    ASSERT_TRUE(o.kivShowImageView->isVisible());
    ASSERT_TRUE(o.imageTabbarView->isVisible());
    o.webToolBarView->hide();

    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(true));
    QCoreApplication::processEvents();
    EXPECT_TRUE(o.imageTabbarView->isVisible());
    EXPECT_FALSE(o.webToolBarView->isVisible()) << "hidden unless shown: left alone";
    EXPECT_EQ(kiv::frame(o.bottomContentView).y(), -60) << "the transport bar below the edge";

    f.vc->zoomInOrOutAction();
    ASSERT_TRUE(waitFull(false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(o.imageTabbarView->isVisible());
    EXPECT_FALSE(o.webToolBarView->isVisible()) << "no web tool bar over the tab bar";
    EXPECT_EQ(kiv::frame(o.bottomContentView).y(), 0);
}

// The window's mouse-moved areas: the children of its root view that report moves in the key window
// (removed ones among them until the event loop deletes them).
int windowAreas(WindowFixture& f) {
    int n = 0;
    for (kiv::TrackingArea* a : f.vc->view()->findChildren<kiv::TrackingArea*>(Qt::FindDirectChildrenOnly))
        if (a->options() == (kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow)) ++n;
    return n;
}

// Pointer reports queued while the main thread was held up reach the window in one pass of the event
// loop; each one renews the window's area, and the window keeps one, over its frame as it is now.
TEST_F(Layout, ABurstOfQueuedPointerEventsLeavesOneWindowArea) {
    show();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QWindow* win = f.window->windowHandle();
    QTest::mouseMove(win, QPoint(400, 300));
    ASSERT_EQ(windowAreas(f), 1);

    f.window->resize(1300, 820);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->width() == 1300; }));
    // Held up: moves and clicks wait in the queue, then go through together.
    constexpr int kBurst = 16;
    for (int i = 0; i < kBurst; ++i) {
        const QPointF local(400 + i, 300 + i), global = win->mapToGlobal(local);
        const QEvent::Type type = i % 4 == 1   ? QEvent::MouseButtonPress
                                  : i % 4 == 2 ? QEvent::MouseButtonRelease
                                               : QEvent::MouseMove;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(win, new QMouseEvent(type, local, global, button, buttons, {}));
    }
    QCoreApplication::sendPostedEvents();
    // One area in use, and at most one removed per report, waiting for the loop to delete it.
    EXPECT_LE(windowAreas(f), 1 + kBurst);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windowAreas(f), 1);
    EXPECT_EQ(f.delegate->screen_Rect(), QRectF(f.window->frameGeometry()));
}

// The password box stands in the middle of the presentation area, over the empty state's logo, at every
// window size.
TEST_F(Layout, ThePasswordBoxStandsOverTheMiddleOfThePresentationArea) {
    show();
    f.vc->dialogs().password = f.original.password;
    for (QSize size : {QSize(1100, 720), QSize(800, 500), QSize(1400, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        f.window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->size() == size; }));
        QRect box;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            box = modal->frameGeometry();
            modal->close();
        });
        EXPECT_FALSE(f.vc->dialogs().password({"title", "message", {}}).has_value());
        QWidget* area = f.vc->outlets().leftContentView;
        const QPoint middle = area->mapToGlobal(area->rect().center());
        EXPECT_NEAR(box.center().x(), middle.x(), 1);
        EXPECT_NEAR(box.center().y(), middle.y(), 1);
        QWidget* logo = f.vc->outlets().playerLogoView;
        EXPECT_NEAR(box.center().x(), logo->mapToGlobal(logo->rect().center()).x(), 1);
    }
}

TEST_F(Layout, MessageBoxesWaitForTheWindowToAppear) {
    f.vc->showAlertView("t", "early", "ok");
    EXPECT_TRUE(f.alerts.isEmpty());
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->layoutState().canshowAlert; }));
    f.vc->showAlertView("t", "late", "ok");
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].message, "late");
}

TEST_F(Layout, TheMessageBoxStandsCentredOverTheWindow) {
    f.window->move(120, 80);
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->layoutState().canshowAlert; }));
    f.vc->dialogs().alert = f.original.alert;

    QRect box;
    int shown = 0;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        ++shown;
        box = modal->frameGeometry();
        modal->close();
    });
    f.vc->showAlertView("Title", "Message", "OK");
    EXPECT_EQ(shown, 1);
    const QRect main = f.window->frameGeometry();
    EXPECT_NEAR(box.center().x(), main.center().x(), 1);
    EXPECT_NEAR(box.center().y(), main.center().y(), 1);
}

} // namespace
