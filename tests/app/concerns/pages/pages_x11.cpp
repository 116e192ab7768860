// The whole program on a real X server (KIV_TEST_DISPLAY) with a package made by kivpack at test time:
// a PDF item is paged by the stepper, the tab bar's arrows, the page field and the full-screen arrows,
// then zoomed, turned, dragged and set back to 1:1; a picture item does the same. Everything is done
// with mouse and key events through the window. Skipped (77) without a display. KIV_SHOT_DIR, when set,
// receives the screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "NDFPackage.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "shell/MainInterface.h"
#include "pages_fixture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/geometry/Frame.h"
#include "concerns/pages/PageBitmap.h"
#include "qt_fixtures.h"
#include "window/ViewController.h"
#include "../../window/TestDisplay.h"
#include "../../window/kivpack_fixture.h"

namespace {

// A picture with a black square at its top left and a red one at its bottom right.
bool writePicture(const QString& path, QColor paper) {
    // Both squares are 180 pixels in a 900x600 picture and sit in opposite corners, so a colour
    // sampled just inside the top left or bottom right corner of the shown picture tells which way
    // round it is drawn.
    QImage img(900, 600, QImage::Format_RGB32);
    img.fill(paper);
    QPainter p(&img);
    p.fillRect(0, 0, 180, 180, Qt::black);
    p.fillRect(720, 420, 180, 180, Qt::red);
    p.end();
    return img.save(path);
}

// Each channel may differ by up to 59, so a scaled edge or a sample the tinted watermark crosses
// still matches; for example (230, 40, 30) counts as red and (60, 0, 0) does not count as black.
bool near(const QColor& c, const QColor& e) {
    return qAbs(c.red() - e.red()) < 60 && qAbs(c.green() - e.green()) < 60 && qAbs(c.blue() - e.blue()) < 60;
}

// The watermark text handed to kivpack as szWatermark, drawn in blue at size 24; the PDF test
// looks for its tint on the page, not for the text itself.
const char* const kMark = "KIVMARK";
// Generous bound for the program's own work on a loaded machine.
constexpr int kWorkMs = 60000;

// Each test gets a fresh temporary directory, a package built there from one five-page PDF and two
// pictures, and a 1280x760 main window with that package loaded; alerts are recorded rather than
// shown.
class PagesOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        // The third page's extra 90 is what the test later checks as the page's own quarter turn;
        // the second page is the landscape one.
        const QString pdf = dir.filePath("guide.pdf");
        ASSERT_TRUE(kivfixtures::writeFile(
            pdf,
            pagesfixture::makePagesPdf({{595, 842}, {842, 595}, {595, 842, 90}, {595, 842}, {595, 842}})));
        const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
        // The two pictures differ only in their paper tint, so the shots of the first and second
        // picture can be told apart.
        ASSERT_TRUE(writePicture(first, QColor(250, 250, 210)));
        ASSERT_TRUE(writePicture(second, QColor(210, 250, 250)));
        package = dir.filePath("guide.kiv");
        // The package lists the PDF, then the first and second picture, which become items 0, 1
        // and 2 for select and currentSelectKivIndex; a 64 KiB block size is requested, and an
        // empty result string is taken as success.
        ASSERT_EQ(kivpack({"-o", package, "--config", "szPlayerTitle=Guide", "--config",
                           QString("szWatermark=%1").arg(kMark), "--config", "nWatermarkClr=0x0000FF",
                           "--config", "nWatermarkFontSize=24", "--block", "65536", pdf, first, second}),
                  "");

        // Forgetting the remembered open paths keeps earlier runs from adding files, which the
        // wait below needs: it expects exactly one package in the list.
        kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
        ui = MainInterface::load();
        vc = ui->controller;
        // Any message the program would show is recorded here, and TearDown expects the list to be
        // empty, so every alert fails the test.
        vc->dialogs().alert = [this](const QString&, const QString& m, const QString&) { alerts << m; };
        ui->window->resize(1280, 760);
        ui->window->show();
        ui->window->activateWindow();
        // Loading and clicking wait until the window is mapped, so pointer events and screenshots
        // reach a visible window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window.get()));
        QTest::qWait(300);
        vc->addfileWithFilelist({package});
        // Loading is waited for: exactly one package must be listed and its items read within
        // kWorkMs, or the test stops here.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return vc->listState().kivFiles.size() == 1 && vc->listState().kivFiles[0].hasItems(); },
            kWorkMs));
        QTest::qWait(300);
    }
    // The interface is destroyed before the count is checked, so every package handle it opened
    // must be closed by then for the count to be 0.
    void TearDown() override {
        EXPECT_EQ(alerts, QStringList());
        ui.reset();
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }

    const Outlets& o() const { return vc->outlets(); }
    KivShowImageView* view() const { return o().kivShowImageView; }
    QWindow* win() const { return ui->window->windowHandle(); }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(ui->window.get(), w->rect().center()); }
    // The index is zero-based: a value of 1 is the second page, shown as "2" in the page field.
    int page() const { return vc->pages().state().pdfImageIndex; }

    // The 150 ms wait lets the last repaint reach the window before it is grabbed.
    QImage shot(const QString& name) {
        QTest::qWait(150);
        return kivtest::windowShot(ui->window.get(), name);
    }
    // A click as the user makes it: the pointer comes in from outside, presses and releases.
    void click(QWidget* w) {
        // Starting at the window's left edge, at half its height, gives the widget an enter and a
        // hover before the press, as a real pointer would.
        QTest::mouseMove(win(), QPoint(3, ui->window->height() / 2));
        QTest::qWait(30);
        QTest::mouseMove(win(), centreOf(w));
        QTest::qWait(30);
        QTest::mousePress(win(), Qt::LeftButton, {}, centreOf(w));
        QTest::mouseRelease(win(), Qt::LeftButton, {}, centreOf(w));
        QTest::qWait(80);
        idle();
    }
    // What the window prepares (a page checked before it is shown) is done.
    void idle() {
        // Only an EXPECT fails, so a stuck preparation is reported and the test goes on; the 20 ms
        // lets queued paints run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !vc->isPreparing(); }, kWorkMs));
        QTest::qWait(20);
    }
    void clickTimes(QWidget* w, int n) {
        for (int i = 0; i < n; ++i)
            click(w);
    }
    // The pointer moves in four quarter steps, and QPoint division rounds; a drag by (120, 70)
    // passes (30, 18), (60, 35), (90, 53) and ends at (120, 70), where the button is released.
    void drag(QPoint from, QPoint by) {
        QTest::mouseMove(win(), from);
        QTest::mousePress(win(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QTest::mouseMove(win(), from + by * i / 4);
            QTest::qWait(20);
        }
        QTest::mouseRelease(win(), Qt::LeftButton, {}, from + by);
        QTest::qWait(50);
    }
    // This is the double-click handler of the file table, called with no cell view; the item is
    // the position in the package, so 0 is the PDF.
    void select(int item) {
        vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, item);
        QTest::qWait(300);
        idle();
    }
    void expectButtons(bool left, bool right) {
        EXPECT_EQ(o().leftshowBtn->isEnabled(), left);
        EXPECT_EQ(o().rightshowBtn->isEnabled(), right);
    }
    // Where the picture is on screen: the shown picture scaled into the view, centred.
    QRect pictureOnScreen() const {
        // This is how a picture fits the view; for example, 900x600 in a 1000x800 view scales to
        // 1000x666.67, so the picture starts 66 pixels below the view's top and is 666 high.
        const QSizeF s = view()->image().size().scaled(view()->size(), Qt::KeepAspectRatio);
        const QPoint topLeft = view()->mapTo(ui->window.get(), QPoint(0, 0));
        return QRect(topLeft.x() + int((view()->width() - s.width()) / 2),
                     topLeft.y() + int((view()->height() - s.height()) / 2), int(s.width()), int(s.height()));
    }
    // fx and fy are fractions of the on-screen picture, so (0.05, 0.03) is just inside its top
    // left corner at any size.
    QColor colourAt(const QImage& shot, const QRect& picture, double fx, double fy) const {
        return shot.pixelColor(picture.x() + int(fx * picture.width()),
                               picture.y() + int(fy * picture.height()));
    }
    // Zoom, turns both ways, a drag both ways and back to 1:1, pictured on the way.
    void zoomTurnDragAndBack(const QString& prefix) {
        // This is the content area's frame, which the view is expected to have at 1:1.
        const QRectF fill = kiv::bounds(o().leftContentView);
        // Each click on scaleOutBtn raises the scale by one 0.15 step, so three clicks go 1.15,
        // 1.3, 1.45, and the view's width grows by the same factor.
        clickTimes(o().scaleOutBtn, 3);
        EXPECT_EQ(view()->scaleValue(), 1.45);
        EXPECT_NEAR(kiv::frame(view()).width(), 1.45 * fill.width(), 0.01);
        shot(prefix + "-2-zoomed-in");

        // Each click on clockwiseRotationBtn adds 90 degrees and each click on negativeRotationBtn
        // takes 90 away: 90, then -90 after two back, then 0, so the drags below act on an
        // unturned view.
        click(o().clockwiseRotationBtn);
        EXPECT_EQ(view()->rotateValue(), 90);
        shot(prefix + "-3-turned-clockwise");
        clickTimes(o().negativeRotationBtn, 2);
        EXPECT_EQ(view()->rotateValue(), -90);
        shot(prefix + "-4-turned-counter-clockwise");
        click(o().clockwiseRotationBtn);
        EXPECT_EQ(view()->rotateValue(), 0);

        // At 1.45 the view is wider than the content area, which dragging needs. The second drag
        // starts from the same centre, so after (120, 70) and then (-200, -110) the total move is
        // (-80, -40).
        const QPoint start = view()->pos();
        const QPoint c = centreOf(o().leftContentView);
        drag(c, QPoint(120, 70));
        EXPECT_EQ(view()->pos(), start + QPoint(120, 70)) << "right and down";
        shot(prefix + "-5-dragged-right-down");
        drag(c, QPoint(-200, -110));
        EXPECT_EQ(view()->pos(), start + QPoint(-80, -40)) << "left and up";
        shot(prefix + "-6-dragged-left-up");

        // Three clicks on scaleInBtn undo the three steps exactly, so the frame compares equal to
        // fill rather than merely near it.
        clickTimes(o().scaleInBtn, 3);
        EXPECT_EQ(view()->scaleValue(), 1.0);
        EXPECT_EQ(kiv::frame(view()), fill) << "1:1 again fills the content area";
        shot(prefix + "-7-back-to-fit");

        // showbiliBtn toggles actual size; a second click deselects it and brings the frame back
        // to fill.
        click(o().showbiliBtn);
        EXPECT_TRUE(o().showbiliBtn->selected());
        shot(prefix + "-8-actual-size");
        click(o().showbiliBtn);
        EXPECT_FALSE(o().showbiliBtn->selected());
        EXPECT_EQ(kiv::frame(view()), fill);
        shot(prefix + "-9-fit-again");
    }

    // The temporary directory, and with it the PDF, the pictures and the package, is removed when
    // the fixture is destroyed.
    QTemporaryDir dir;
    QString package;
    std::unique_ptr<MainInterface> ui;
    ViewController* vc = nullptr;
    QStringList alerts;
};

TEST_F(PagesOnX, APdfItemPagesZoomsTurnsDragsAndReturns) {
    select(0);
    ASSERT_FALSE(view()->isHidden());
    ASSERT_FALSE(view()->image().isNull());
    // The label shows the count of five pages; the field shows the current page counted from 1.
    EXPECT_EQ(o().pageLabel->text(), "/  5");
    EXPECT_EQ(o().pdfItemTextField->text(), "1");
    // On the first of five pages only the forward button is enabled.
    expectButtons(false, true);
    QImage img = shot("pdf-page-1");
    QRect picture = pictureOnScreen();
    // The samples are 5% across and 3% down from the top left, and 5% and 3% in from the bottom
    // right.
    EXPECT_TRUE(near(colourAt(img, picture, 0.05, 0.03), Qt::black))
        << "right side up: black at the top left";
    EXPECT_TRUE(near(colourAt(img, picture, 0.95, 0.97), Qt::red));
    // The mark (red, faint) is tiled over the page: pink on the paper.
    int tinted = 0;
    // Every second pixel both ways is checked; a pixel counts when its red is above 240 and its
    // green and blue both lie between 150 and 235, which neither the black nor the red square
    // meets.
    for (int y = picture.top(); y < picture.bottom(); y += 2)
        for (int x = picture.left(); x < picture.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            tinted += c.red() > 240 && c.green() > 150 && c.green() < 235 && c.blue() > 150 && c.blue() < 235;
        }
    EXPECT_GT(tinted, 100) << "the watermark";
    // Showing a page leaves no files behind in the pages folder under the app folder.
    EXPECT_TRUE(QDir(pages::getAppFolder() + "/pages").entryList(QDir::Files).isEmpty());

    // The stepper's up button and the tab bar's arrow page forward.
    click(o().pdfstepperUpBtn);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(o().pdfItemTextField->text(), "2");
    expectButtons(true, true);
    shot("pdf-page-2-stepper-up-landscape");
    click(o().rightshowBtn);
    EXPECT_EQ(page(), 2);
    // Page 3 carries its own quarter turn: the rendered image is wider than it is high and black
    // sits at the top right, while the view's rotation stays 0, so the turn is applied once, in
    // the rendering.
    img = shot("pdf-page-3-own-rotation");
    picture = pictureOnScreen();
    EXPECT_GT(view()->orginImage().width(), view()->orginImage().height());
    EXPECT_TRUE(near(colourAt(img, picture, 0.97, 0.05), Qt::black)) << "the page's own quarter turn, once";
    EXPECT_EQ(view()->rotateValue(), 0);

    // The page field: typed, Enter.
    click(o().pdfItemTextField);
    // Ctrl+A selects the field's text, so the typed number replaces it instead of being appended.
    QTest::keyClick(o().pdfItemTextField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(o().pdfItemTextField, "5");
    QTest::keyClick(o().pdfItemTextField, Qt::Key_Return);
    idle();
    // The typed "5" is the last of five pages, index 4, so only the back button stays enabled.
    EXPECT_EQ(page(), 4);
    expectButtons(true, false);
    shot("pdf-page-4-field-last-page");
    QTest::keyClick(o().pdfItemTextField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(o().pdfItemTextField, "9");
    QTest::keyClick(o().pdfItemTextField, Qt::Key_Return);
    idle();
    // The 9 is clamped to the last page, and the field is rewritten from the typed 9 to 5.
    EXPECT_EQ(page(), 4) << "a number past the last page shows the last";
    EXPECT_EQ(o().pdfItemTextField->text(), "5");
    click(o().pdfstepperDownBtn);
    EXPECT_EQ(page(), 3);
    // The stepper click moves focus out of the field.
    EXPECT_FALSE(o().pdfItemTextField->hasFocus());
    click(o().leftshowBtn);
    EXPECT_EQ(page(), 2);

    // Full screen: the arrows stand beside the page and step it.
    click(o().fullscreenBtn);
    // Entering full screen is waited for in two stages: first the layout flag, then both side
    // arrows becoming visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->layoutState()._isFull; }, kWorkMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return o().full_left->isVisible() && o().full_right->isVisible(); }, kWorkMs));
    shot("pdf-page-5-full-screen-arrows");
    click(o().full_right);
    EXPECT_EQ(page(), 3);
    click(o().full_right);
    EXPECT_EQ(page(), 4);
    // On the last page the right arrow is hidden, not just disabled.
    EXPECT_FALSE(o().full_right->isVisible()) << "none past the last page";
    click(o().full_left);
    EXPECT_EQ(page(), 3);
    click(o().fullscreenBtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc->layoutState()._isFull; }, kWorkMs));
    // This gives the window time to leave full screen before the test checks that the side arrows
    // are hidden again.
    QTest::qWait(300);
    EXPECT_FALSE(o().full_left->isVisible());
    // Three steps back from index 3 reach the first page, so the zoom sequence starts with only
    // forward enabled.
    click(o().pdfstepperDownBtn);
    click(o().pdfstepperDownBtn);
    click(o().pdfstepperDownBtn);
    EXPECT_EQ(page(), 0);
    expectButtons(false, true);

    zoomTurnDragAndBack("pdf-view");
}

TEST_F(PagesOnX, APictureItemZoomsTurnsDragsAndReturns) {
    select(1);
    ASSERT_FALSE(view()->image().isNull());
    expectButtons(false, true);
    QImage img = shot("picture-view-1-shown");
    const QRect picture = pictureOnScreen();
    EXPECT_TRUE(near(colourAt(img, picture, 0.05, 0.05), Qt::black));
    EXPECT_TRUE(near(colourAt(img, picture, 0.95, 0.95), Qt::red));
    zoomTurnDragAndBack("picture-view");
    // The item after the first picture is the second picture, index 2, the package's last item, so
    // only the back button is enabled.
    click(o().rightshowBtn);
    EXPECT_EQ(vc->listState().currentSelectKivIndex, 2);
    expectButtons(true, false);
    shot("picture-view-10-next-picture");
}

} // namespace
