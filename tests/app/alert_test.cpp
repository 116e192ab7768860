/*
 * Tests an alert box controller: that running it modally returns once however it is dismissed,
 * that its title is shown as plain text, and that its window keeps a fixed width while growing
 * with the message up to a share of the screen, then scrolling. runAndEnd builds a box, queues the
 * chosen dismissal so it fires inside the modal run, and arms a three-second fallback so a
 * dismissal that does nothing fails the test instead of hanging it. Each test holds a
 * FixtureResources object for its whole run.
 */
#include "controls/ZYKButton.h"
#include "fixtures.h"
#include "kit/NSAlertWindowController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Runs the box modally and ends it the given way from inside the modal run; counts the returns.
int runAndEnd(const std::function<void(NSAlertWindowController&)>& end) {
    NSAlertWindowController box;
    box.setTitleLabelString("MessageError");
    box.setMessageLabelString("Something failed (code 3)");
    box.setOkBtnTitle("OK");
    QDialog* window = box.window();
    int returns = 0;
    // A zero-delay timer fires only once an event loop spins, which here is the one runModal
    // enters, so the dismissal happens while the box is modal; with window as context the call is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, window, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        end(box);
    });
    // A way that does not end the box fails instead of hanging the run.
    bool leftOpen = false;
    // Fires only if the dismissal under test left the box running; it closes the box itself and
    // marks leftOpen so the check below fails.
    QTimer::singleShot(3000, window, [&] {
        leftOpen = true;
        box.okAction(nullptr);
    });
    box.runModal();
    EXPECT_FALSE(leftOpen) << "the box stayed up";
    // Counts that runModal came back; every case expects exactly 1.
    ++returns;
    QTest::qWait(10); // anything the box queued has run
    EXPECT_FALSE(window->isVisible());
    return returns;
}

} // namespace

TEST(AlertWindow, ReturnsExactlyOnceWhicheverWayItEnds) {
    FixtureResources resources;
    struct Case {
        const char* name;
        std::function<void(NSAlertWindowController&)> end;
    } cases[] = {
        {"ok button clicked",
         [](NSAlertWindowController& box) {
             QWindow* w = box.window()->windowHandle();
             box.window()->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(w));
             // QTest mouse events on a QWindow take window-relative positions, so the button's
             // centre is mapped from button to window coordinates.
             QPoint centre = box.okBtn()->mapTo(box.window(), box.okBtn()->rect().center());
             // Moving from the corner first makes the pointer enter the button before it is
             // clicked.
             QTest::mouseMove(w, QPoint(1, 1));
             QTest::mouseMove(w, centre);
             QTest::mouseClick(w, Qt::LeftButton, {}, centre);
         }},
        {"close button", [](NSAlertWindowController& box) { box.window()->close(); }},
        {"Return key", [](NSAlertWindowController& box) { QTest::keyClick(box.window(), Qt::Key_Return); }},
        {"Enter key of the keypad",
         [](NSAlertWindowController& box) {
             // A keypad Enter carries KeypadModifier, as a real keypad key would.
             QTest::keyClick(box.window(), Qt::Key_Enter, Qt::KeypadModifier);
         }},
        {"Escape key", [](NSAlertWindowController& box) { QTest::keyClick(box.window(), Qt::Key_Escape); }},
        {"okAction", [](NSAlertWindowController& box) { box.okAction(nullptr); }},
        {"ok handler called from code",
         [](NSAlertWindowController& box) { box.okBtn()->mouseDownAction()(box.okBtn()); }},
        {"everything at once",
         [](NSAlertWindowController& box) {
             // Three dismissals in a row, each arriving after the box may already be ending;
             // runModal must still come back once.
             box.okAction(nullptr);
             box.window()->close();
             box.okBtn()->mouseDownAction()(box.okBtn());
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runAndEnd(c.end), 1) << c.name;
}

TEST(AlertWindow, ShowsItsTextsAsPlainText) {
    FixtureResources resources;
    NSAlertWindowController box;
    box.setTitleLabelString("<b>Title</b>");
    // Only called to build the window before the labels are read.
    box.window();
    EXPECT_EQ(box.titleLabel()->text(), "<b>Title</b>");
    EXPECT_EQ(box.titleLabel()->textFormat(), Qt::PlainText);
    // No message was set, so the message label stays empty.
    EXPECT_TRUE(box.messageLabel()->text().isEmpty());
    EXPECT_FALSE(box.okBtn()->normalBackgroundImage().isNull());
}

TEST(AlertWindow, GrowsWithItsMessageUpToAShareOfTheScreenThenScrolls) {
    FixtureResources resources;
    // Caps the window height at two thirds of this, e.g. 1080 gives 720.
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    QString words, lines;
    for (int i = 0; i < 12; ++i)
        words += QString("line %1 of a message that goes on and on, ").arg(i);
    for (int i = 0; i < 400; ++i)
        lines += QString("error %1\n").arg(i);
    // Over 300 characters with no spaces, so the text cannot wrap at word breaks, yet it must
    // still make the window taller.
    const QString path = "/home/user/" + QString(300, QChar('p')) + "/package.kiv, errorCode:5160";
    struct Case {
        const char* name;
        QString message;
        bool taller, scrolls;
    } cases[] = {
        {"short", "Something failed (code 3)", false, false},
        {"empty", "", false, false},
        {"many words", words, true, false},
        {"five short lines", "a\nb\nc\nd\ne", true, false},
        {"a path without spaces", path, true, false},
        {"more than the screen", lines, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSAlertWindowController box;
        box.setTitleLabelString("MessageTip");
        box.setMessageLabelString(c.message);
        box.setOkBtnTitle("OK");
        QDialog* window = box.window();
        // The width stays 360 whatever the message; only the height changes.
        EXPECT_EQ(window->width(), 360);
        if (c.taller) {
            EXPECT_GT(window->height(), 170);
        } else {
            EXPECT_EQ(window->height(), 170) << "the window file's size";
        }
        // The max keeps the bound at 170 on a screen whose two thirds is smaller than that.
        EXPECT_LE(window->height(), std::max(170, screen * 2 / 3));

        QLabel* message = box.messageLabel();
        EXPECT_EQ(message->text(), c.message);
        // Every line of the message lies on the label, which lies inside the window.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_LE(message->width(), 320);
        auto* area = window->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The scroll range is above zero only when the message is taller than the area; only the
        // 400-line case is expected to scroll.
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls);
        if (!c.scrolls) {
            EXPECT_LE(message->height(), area->height());
        }
        // The title stands above the message, the button below it, all inside the window.
        const QRect title = box.titleLabel()->geometry(), ok = box.okBtn()->geometry();
        EXPECT_LE(title.bottom(), area->geometry().top());
        EXPECT_GE(ok.top(), area->geometry().bottom());
        EXPECT_GE(title.top(), 0);
        EXPECT_LE(ok.bottom(), window->height());
        window->close();
    }
}
