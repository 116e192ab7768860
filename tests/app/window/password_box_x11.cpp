// The real password box on a real X server (KIV_TEST_DISPLAY): typed into, refused when too long,
// taken with OK. Skipped (77) without a display. KIV_SHOT_DIR, when set, receives a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "concerns/package/PasswordDialog.h"

namespace {

template <class T> T* child(QWidget* dialog) {
    return dialog ? dialog->findChild<T*>() : nullptr;
}

ZYKButton* buttonTitled(QWidget* dialog, const QString& title) {
    for (ZYKButton* b : dialog->findChildren<ZYKButton*>())
        if (b->contentTitle() == title) return b;
    return nullptr;
}

// A click as the pointer makes it: into the button, then down and up.
void click(ZYKButton* b) {
    ASSERT_NE(b, nullptr);
    const QPoint centre = b->rect().center();
    // From outside the button, so it sees the pointer come in.
    QTest::mouseMove(b->window(), QPoint(2, 2));
    QTest::qWait(100);
    QTest::mouseMove(b, centre);
    // The pointer reaches the button through the server: wait until the button knows it.
    EXPECT_TRUE(QTest::qWaitFor([b] { return b->isCanMouseUp(); }, 5000));
    QTest::mouseClick(b, Qt::LeftButton, {}, centre);
}

} // namespace

TEST(PasswordBoxOnX, TypedRefusedThenTaken) {
    QMainWindow main;
    main.resize(900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    bool exposed = false, active = false, focused = false, stayedOpen = false;
    QString tooLongLine;
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Without the box nothing would end its modal run.
        if (!box) std::abort();
        exposed = QTest::qWaitForWindowExposed(box);
        // Buttons follow the pointer in the active window only; Xvfb has no window manager to activate it.
        box->activateWindow();
        active = QTest::qWaitForWindowActive(box);
        auto* field = child<QLineEdit>(box);
        if (!field) std::abort();
        focused = QTest::qWaitFor([&] { return field->hasFocus(); });
        QTest::keyClicks(field, QString(25, QLatin1Char('p')));
        click(buttonTitled(box, NSBundle::localizedStringForKey("btnOK")));
        stayedOpen = box->isVisible();
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text() == NSBundle::localizedStringForKey("strPasswordTooLong")) tooLongLine = l->text();
        QTest::keyClicks(field, "right");
        if (const QByteArray dir = qgetenv("KIV_SHOT_DIR"); !dir.isEmpty()) {
            // What the server shows once the box has painted.
            QTest::qWait(200);
            main.screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/password_box.png");
        }
        click(buttonTitled(box, NSBundle::localizedStringForKey("btnOK")));
    });
    // A box left open by a failure ends the run instead of hanging it.
    QTimer::singleShot(20000, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    const std::optional<QString> typed =
        kiv::runPasswordDialog(&main, {NSBundle::localizedStringForKey("strPasswordTitle"),
                                       NSBundle::localizedStringForKey("strPasswordMessage"),
                                       NSBundle::localizedStringForKey("strPasswordWrong")});
    EXPECT_TRUE(exposed);
    EXPECT_TRUE(active);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(tooLongLine.isEmpty());
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->toStdString(), "right");
}
