/*
 * Drives ZYKButton through a real window to check single and double clicks, press and release
 * state, hover closures, the picture chosen for each state, and the file names StatePictures
 * builds for each state. ButtonScene makes a 300 by 200 window with one button and counts single
 * and double handler calls. It replays a list of step words as pointer moves, clicks and presses.
 * When a double handler is set, a single click runs later as a delayed "mouseLeftDown" request.
 * settle() waits for that request to finish before the counts are read.
 */
#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "platform/events/Delayed.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window with one button at {50, 50, 100, 40} (bottom-left origin): Qt geometry (50, 110, 100, 40).
struct ButtonScene {
    // A top-level window owned here, so each case gets a fresh one and deletes it when the scene
    // goes.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ZYKButton* button = nullptr;
    int singles = 0, doubles = 0;
    // inside lies in the button's Qt rectangle (50..150, 110..150); outside is clear of it.
    const QPoint inside{100, 130}, outside{250, 20};

    explicit ButtonScene(bool withDoubleHandler, bool pointerAlreadyInside = false) {
        window->resize(300, 200);
        window->show();
        window->activateWindow();
        // The window must be active before synthetic mouse events are sent, or they may not
        // arrive.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Starting outside lets the first "in" step be seen as an entry.
        QTest::mouseMove(win(), outside);
        // Used to make the button appear under the pointer, with no entry seen first.
        if (pointerAlreadyInside) QTest::mouseMove(win(), inside);
        button = new ZYKButton(QRectF(50, 50, 100, 40), window.get());
        button->show();
        button->setMouseDownAction([this](ZYKButton*) { ++singles; });
        // With a double handler set, a single click is not run at once but waits to see if a
        // second click follows.
        if (withDoubleHandler) button->setMouseDoubbleDownAction([this](ZYKButton*) { ++doubles; });
    }
    QWindow* win() { return window->windowHandle(); }
    // Waits until no single click is pending any more.
    void settle() {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !kiv::hasPendingPerformRequest(button, "mouseLeftDown"); }, 5000));
    }
    void run(const QStringList& steps) {
        // Tracks the pointer's last place, so clicks, presses and releases happen where it now is.
        QPoint at = outside;
        for (const QString& s : steps) {
            if (s == "in")
                QTest::mouseMove(win(), at = inside);
            else if (s == "out")
                QTest::mouseMove(win(), at = outside);
            else if (s == "click")
                QTest::mouseClick(win(), Qt::LeftButton, {}, at);
            else if (s == "press")
                QTest::mousePress(win(), Qt::LeftButton, {}, at);
            else if (s == "drag-out")
                QTest::mouseMove(win(), at = outside);
            else if (s == "release")
                QTest::mouseRelease(win(), Qt::LeftButton, {}, at);
            else if (s == "disable")
                button->setEnabled(false);
            else
                ADD_FAILURE() << "unknown step " << s.toStdString();
        }
    }
};

} // namespace

TEST(ZYKButton, ClickSequencesThroughTheWindow) {
    struct Case {
        const char* steps;
        bool doubleHandler;
        int singles, doubles;
    } cases[] = {
        {"in click", false, 1, 0},            // single, at once
        {"in click", true, 1, 0},             // delayed single
        {"in click click", true, 0, 1},       // double
        {"in click click click", true, 1, 1}, // a third click starts a new count
        {"in click click click click", true, 0, 2},
        {"in click press drag-out release", true, 1, 0}, // left between the clicks: 2nd not counted
        {"in click out in click", true, 0, 1},           // back inside in time: counted
        {"in press drag-out release", false, 0, 0},      // release outside is no click
        {"in press drag-out release", true, 0, 0},
        {"disable in click", false, 0, 0}, // disabled: no click
        {"disable in click", true, 0, 0},
        {"disable in click click", true, 0, 1}, // but its double click still runs
        {"click", false, 0, 0},                 // never entered: not counted
    };
    for (const Case& c : cases) {
        ButtonScene scene(c.doubleHandler);
        scene.run(QString(c.steps).split(' '));
        scene.settle();
        // The case is named by its steps and whether a double handler was set.
        EXPECT_EQ(scene.singles, c.singles) << c.steps << (c.doubleHandler ? " (double handler)" : "");
        EXPECT_EQ(scene.doubles, c.doubles) << c.steps << (c.doubleHandler ? " (double handler)" : "");
        // Whatever the steps, the click count ends between 0 and 2.
        EXPECT_GE(scene.button->clickCount(), 0);
        EXPECT_LE(scene.button->clickCount(), 2);
    }
}

TEST(ZYKButton, DelayedSingleWaitsForTheSecondClick) {
    ButtonScene scene(true);
    scene.run({"in", "click"});
    EXPECT_EQ(scene.singles, 0);
    // Right after the click the single is still pending as a delayed request.
    EXPECT_TRUE(kiv::hasPendingPerformRequest(scene.button, "mouseLeftDown"));
    scene.settle();
    EXPECT_EQ(scene.singles, 1);
    // Once it has run, the count is back at 0.
    EXPECT_EQ(scene.button->clickCount(), 0);
}

TEST(ZYKButton, CreatedUnderThePointerWaitsForLeaveAndEnter) {
    ButtonScene scene(false, true);
    QTest::mouseClick(scene.win(), Qt::LeftButton, {}, scene.inside);
    EXPECT_EQ(scene.singles, 0);
    // A button made under the pointer ignores the click until it has seen the pointer leave and
    // come back.
    EXPECT_FALSE(scene.button->isCanMouseUp());
    scene.run({"out", "in", "click"});
    EXPECT_EQ(scene.singles, 1);
}

TEST(ZYKButton, DisabledButtonStillFollowsPressAndRelease) {
    ButtonScene scene(false);
    scene.run({"disable", "in", "press"});
    EXPECT_TRUE(scene.button->isDown());
    // A disabled button still tracks the press and release, but fires no single click.
    EXPECT_FALSE(scene.button->isOn());
    scene.run({"release"});
    EXPECT_FALSE(scene.button->isDown());
    EXPECT_TRUE(scene.button->isOn());
    EXPECT_EQ(scene.singles, 0);
}

TEST(ZYKButton, HoverClosuresRunOnlyWhileEnabled) {
    ButtonScene scene(false);
    int entered = 0, exited = 0;
    scene.button->setMouseEntered([&](ZYKButton*) { ++entered; });
    scene.button->setMouseExited([&](ZYKButton*) { ++exited; });
    scene.run({"in", "out", "disable", "in", "out"});
    // Only the first pass counts; after disabling, entering and leaving call neither closure.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
}

TEST(ZYKButton, PicturesByStateSelectionWinsWithoutHover) {
    ButtonScene scene(false);
    auto solid = [](const char* color) {
        QImage img(10, 10, QImage::Format_ARGB32);
        img.fill(QColor(color));
        return img;
    };
    scene.button->setNormalImage(solid("red"));
    scene.button->setSelectedImage(solid("blue"));
    scene.button->setDisAbleImage(solid("gray"));
    // Samples the middle of the 100 by 40 button from a fresh grab, so each check sees the current
    // picture.
    auto centre = [&] { return scene.button->grab().toImage().pixelColor(50, 20); };
    EXPECT_EQ(centre(), QColor("red"));
    scene.button->setSelected(true);
    EXPECT_EQ(centre(), QColor("blue"));
    // No hover picture is set, so entering keeps the selected picture.
    scene.run({"in"}); // no hover picture: the selected one stays
    EXPECT_EQ(centre(), QColor("blue"));
    scene.run({"press"});
    scene.button->setIsUp(false); // pressed without hover: selection wins over pressing
    EXPECT_EQ(centre(), QColor("blue"));
    scene.button->setEnabled(false);
    // The disabled picture wins over the selected one.
    EXPECT_EQ(centre(), QColor("gray"));
    // Releases the press made above, so the button is not left held.
    scene.run({"release"});
}

TEST(StatePictures, EachNamingGivesItsFourNames) {
    struct Case {
        const char* pattern;
        StateNaming naming;
        StatePictureNames names;
    } cases[] = {
        {"NewImages/full%1.png",
         StateNaming::Numbered,
         {"NewImages/full1.png", "NewImages/full3.png", "NewImages/full2.png", "NewImages/full4.png"}},
        {"images/停止%1.png",
         StateNaming::Chinese,
         {"images/停止默认.png", "images/停止移动.png", "images/停止点击.png", "images/停止不可用.png"}},
        {"NewImages/btnSpinUp_%1@2x.png",
         StateNaming::Words,
         {"NewImages/btnSpinUp_Normal@2x.png", "NewImages/btnSpinUp_On@2x.png",
          "NewImages/btnSpinUp_Down@2x.png", "NewImages/btnSpinUp_Disable@2x.png"}},
    };
    for (const Case& c : cases) {
        const StatePictureNames n = statePictureNames(QString::fromUtf8(c.pattern), c.naming);
        // Compares all four names at once, in the order normal, on, down, disabled.
        EXPECT_EQ(QStringList({n.normal, n.on, n.down, n.disabled}),
                  QStringList({c.names.normal, c.names.on, c.names.down, c.names.disabled}))
            << c.pattern;
    }
}
