#include "controls/ZYKButton.h"
#include "fixtures.h"
#include "frame/NSAlertWindowController.h"

#include <QLabel>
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
    QTimer::singleShot(0, window, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        end(box);
    });
    box.runModal();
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
             QPoint centre = box.okBtn()->mapTo(box.window(), box.okBtn()->rect().center());
             QTest::mouseMove(w, QPoint(1, 1));
             QTest::mouseMove(w, centre);
             QTest::mouseClick(w, Qt::LeftButton, {}, centre);
         }},
        {"close button", [](NSAlertWindowController& box) { box.window()->close(); }},
        {"okAction", [](NSAlertWindowController& box) { box.okAction(nullptr); }},
        {"ok handler called from code",
         [](NSAlertWindowController& box) { box.okBtn()->mouseDownAction()(box.okBtn()); }},
        {"everything at once",
         [](NSAlertWindowController& box) {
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
    box.window();
    EXPECT_EQ(box.titleLabel()->text(), "<b>Title</b>");
    EXPECT_EQ(box.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box.messageLabel()->text().isEmpty());
    EXPECT_FALSE(box.okBtn()->normalBackgroundImage().isNull());
}
