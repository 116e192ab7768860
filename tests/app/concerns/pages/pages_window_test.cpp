// PDF pages and pictures in the main window, driven by mouse and key events through the window: the page
// rendered at its size and right side up, zoom, 1:1, rotation, dragging, the page field and the buttons.
// The pages' controller alone, with a host of the test, is tested in page_controller_test.cpp.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "ViewControllerTestSeam.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/NSBundle_Language.h"
#include "pages_fixture.h"
#include "platform/geometry/Frame.h"
#include "concerns/pages/PageBitmap.h"
#include "concerns/pages/PageView.h"
#include "concerns/pages/PdfDocument.h"
#include "concerns/pages/pdf/TPDFium.h"
#include "window_fixture.h"

using pagesfixture::PageSpec;

namespace {

// A tolerance of under 40 on each channel lets smoothed or resampled edges still count as the
// colour.
bool near(QRgb pixel, QColor expected) {
    const QColor c(pixel);
    return std::abs(c.red() - expected.red()) < 40 && std::abs(c.green() - expected.green()) < 40 &&
           std::abs(c.blue() - expected.blue()) < 40;
}

// Colour of the picture at a fraction of its width and height.
QRgb at(const QImage& image, double fx, double fy) {
    // Fractions map onto pixels from 0 to size - 1. For example, 0.95 of a width of 596 gives
    // int(566.25) = 566, and 1.0 gives the last column.
    return image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        f.window->show();
        f.window->activateWindow();
        // A test that cannot get its window shown and active stops here, before any event is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }

    const Outlets& o() const { return f.vc->outlets(); }
    KivShowImageView* view() const { return o().kivShowImageView; }
    QWindow* win() const { return f.window->windowHandle(); }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(f.window.get(), w->rect().center()); }

    // What showing a PDF item does once its bytes are read: the bytes checked, the document loaded, its
    // first page rendered (later pages are checked when they are asked for).
    void showPdf(const QByteArray& bytes) {
        showPictureViews();
        ASSERT_TRUE(f.showPdf(bytes));
        // Every PDF test starts on the first page with no turn.
        ASSERT_EQ(page(), 0);
        ASSERT_EQ(view()->rotateValue(), 0);
    }
    // What showing a picture item does.
    void showPicture(const QImage& picture) {
        showPictureViews();
        // The original image is kept apart from the one returned by getNewImage, which is what the
        // view shows.
        view()->setOrginImage(picture);
        view()->setImage(f.vc->getNewImage(picture));
        // The original frame is recorded from the view before resetKivShowImageViewFrame lays it
        // out.
        view()->setOrginFrame(kiv::frame(view()));
        f.vc->resetKivShowImageViewFrame();
    }
    void showPictureViews() {
        view()->setScaleValue(1.0);
        view()->setRotateValue(0);
        view()->setMouseDraggedBlock(
            [vc = f.vc](ZYKImageView* v, QMouseEvent* e) { vc->onPictureDragged(v, e); });
        o().unAddFileBackgroundView->hide();
        view()->show();
        o().imageTabbarView->show();
        o().bottomContentView->hide();
    }

    // A click as the user makes it: the pointer comes in, presses and releases; queued actions run.
    void click(QWidget* button) {
        // Moving to (2, 2) first makes every click enter the button afresh, even when the previous
        // click was on the same button.
        QTest::mouseMove(win(), QPoint(2, 2));
        QTest::mouseMove(win(), centreOf(button));
        QTest::mousePress(win(), Qt::LeftButton, {}, centreOf(button));
        QTest::mouseRelease(win(), Qt::LeftButton, {}, centreOf(button));
        // Waiting 20 ms lets actions queued by the release run before the test looks.
        QTest::qWait(20);
    }
    void clickTimes(QWidget* button, int n) {
        for (int i = 0; i < n; ++i)
            click(button);
    }

    QRectF contentBounds() const { return kiv::bounds(o().leftContentView); }
    // This is the zero-based index of the page on show.
    int page() const { return f.vc->pages().state().pdfImageIndex; }

    WindowFixture f;
};

TEST_F(Pages, PageRenderedAtItsSizeRightSideUpAndThroughAFileThatIsGone) {
    showPdf(pagesfixture::makeA4Pdf(3));
    // This is the size a 595 by 842 point page renders at for the view's current width with no
    // turn. renderSize returns an optional, which is empty when no size can be had.
    const auto size = pages::renderSize({595, 842}, kiv::frame(view()).width(), 0);
    ASSERT_TRUE(size);
    const QImage page = view()->orginImage();
    EXPECT_EQ(page.size(), size->pixels());
    EXPECT_EQ(f.vc->pages().state()._ptSize, QSizeF(size->width, size->height));
    // The black square covers 0.2 of the width and 119 / 842, about 0.14, of the height, so (0.05,
    // 0.03) falls inside it.
    EXPECT_TRUE(near(at(page, 0.05, 0.03), Qt::black)) << "black square top left";
    EXPECT_TRUE(near(at(page, 0.95, 0.97), Qt::red)) << "red square bottom right";
    EXPECT_TRUE(near(at(page, 0.95, 0.03), Qt::white));
    EXPECT_EQ(view()->image().size(), page.size());
    EXPECT_EQ(view()->rotateValue(), 0);
    const QString folder = pages::getAppFolder() + "/pages";
    // The page is read from a file in the pages folder, and that file is gone once the picture is
    // loaded.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "page file deleted after loading";
    // 0x0077 covers the group and other read, write and execute bits in QFile::Permissions.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0) << "nobody else may look in";
}

TEST_F(Pages, APagesOwnRotationIsCountedOnce) {
    showPdf(pagesfixture::makePagesPdf({{595, 842, 90}}));
    const QImage page = view()->orginImage();
    // The page's own /Rotate 90 is applied when it is drawn, so the view's own turn stays 0.
    EXPECT_GT(page.width(), page.height()) << "a portrait page turned a quarter shows landscape";
    // Turned clockwise once: the top-left square is now top right, the bottom-right one bottom left.
    EXPECT_TRUE(near(at(page, 0.97, 0.05), Qt::black));
    EXPECT_TRUE(near(at(page, 0.03, 0.95), Qt::red));
    EXPECT_EQ(view()->rotateValue(), 0);
    EXPECT_EQ(view()->image().size(), page.size());
}

TEST_F(Pages, PageFieldShowsThePageItNamesWithinTheDocument) {
    QLineEdit* field = o().pdfItemTextField;
    // Each edit shows the page the field's number names, raised to 1 and lowered to the page count; a
    // number the field had to change stays selected, so the next digit typed replaces it.
    struct Case {
        int pages;
        const char* typed; // into an emptied field
        const char* shown;
        int index; // the page on show afterwards
    } cases[] = {
        {12, "5", "5", 4},    {12, "", "1", 0},     {12, "0", "1", 0},  {12, "99", "12", 11},
        {12, "12", "12", 11}, {12, "13", "12", 11}, {12, "3a", "3", 2}, {12, " 2 ", "2", 1},
        {12, "-4", "4", 3},   {12, "007", "7", 6},  {3, "99", "3", 2},  {3, "2", "2", 1},
        {1, "5", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, typed \"" << c.typed << "\"");
        // Each case loads a fresh document, so paging starts from index 0.
        showPdf(pagesfixture::makeA4Pdf(c.pages));
        field->setText("1");
        field->setFocus();
        field->selectAll();
        // Backspace on the selected text empties the field through a key event, so the typing that
        // follows is a real edit.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text(), c.shown);
        // settle returns true once the paging the edit caused has finished.
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(page(), c.index);
        // Enter keeps what the field shows: the page on show.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(page(), c.index);
    }
    // The same page again changes nothing (a new page would come back unzoomed).
    view()->setScaleValue(1.3);
    field->selectAll();
    QTest::keyClicks(field, "1");
    EXPECT_EQ(page(), 0);
    EXPECT_NEAR(view()->scaleValue(), 1.3, 1e-6);
    // The field's own changes page nothing.
    field->setText("7");
    EXPECT_EQ(page(), 0);
}

TEST_F(Pages, HoveringAStepperButtonEndsEditingOfThePageField) {
    showPdf(pagesfixture::makeA4Pdf(3));
    QLineEdit* field = o().pdfItemTextField;
    // The field and both steppers are shown so that the pointer can reach them.
    for (QWidget* w : std::initializer_list<QWidget*>{o().pdfItemTextBox, field, o().pdfstepperUpBtn,
                                                      o().pdfstepperDownBtn})
        w->show();
    for (ZYKButton* stepper : {o().pdfstepperUpBtn, o().pdfstepperDownBtn}) {
        SCOPED_TRACE(stepper->objectName().toStdString());
        QTest::mouseMove(win(), QPoint(2, 2));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
        QTest::mouseMove(win(), centreOf(stepper));
        // Focus loss is waited for for up to 30000 ms after the pointer moves over the stepper.
        EXPECT_TRUE(QTest::qWaitFor([field] { return !field->hasFocus(); }, 30000));
        EXPECT_EQ(page(), 0) << "hovering pages nothing";
    }
}

TEST_F(Pages, ZoomStepsAndLimitsThroughTheButtons) {
    showPdf(pagesfixture::makeA4Pdf(2));
    const QRectF fill = contentBounds();
    // Each click adds 0.15 here: 1 + 7 * 0.15 = 2.05.
    clickTimes(o().scaleOutBtn, 7);
    EXPECT_EQ(view()->scaleValue(), 2.05);
    const QRectF zoomed = kiv::frame(view());
    EXPECT_NEAR(zoomed.width(), 2.05 * fill.width(), 0.01);
    // The zoomed frame keeps the content area's centre.
    EXPECT_NEAR(zoomed.center().x(), fill.center().x(), 0.01);
    EXPECT_NEAR(zoomed.center().y(), fill.center().y(), 0.01);
    EXPECT_FALSE(view()->orginImage().isNull()) << "rendered again";
    clickTimes(o().scaleInBtn, 7);
    EXPECT_EQ(view()->scaleValue(), 1.0);
    EXPECT_EQ(kiv::frame(view()), fill) << "1:1 again fills the content area";
    // Fifteen clicks would reach 3.25, but the scale stops at 3.0. The same number of clicks the
    // other way stops at 1.0.
    clickTimes(o().scaleOutBtn, 15);
    EXPECT_EQ(view()->scaleValue(), 3.0);
    clickTimes(o().scaleInBtn, 15);
    EXPECT_EQ(view()->scaleValue(), 1.0);
    EXPECT_EQ(kiv::frame(view()), fill);
}

TEST_F(Pages, RotationBothWaysByQuarterTurns) {
    showPdf(pagesfixture::makeA4Pdf(1));
    const QImage upright = view()->image();
    const QRectF frame = kiv::frame(view());
    click(o().clockwiseRotationBtn);
    EXPECT_EQ(view()->rotateValue(), 90);
    QImage shown = view()->image();
    // A quarter turn swaps the width and the height.
    EXPECT_EQ(shown.size(), upright.size().transposed());
    EXPECT_TRUE(near(at(shown, 0.97, 0.05), Qt::black)) << "turned clockwise";
    // Two counter-clockwise quarter turns from 90 give -90.
    clickTimes(o().negativeRotationBtn, 2);
    EXPECT_EQ(view()->rotateValue(), -90);
    shown = view()->image();
    EXPECT_TRUE(near(at(shown, 0.03, 0.95), Qt::black)) << "turned counter-clockwise";
    clickTimes(o().clockwiseRotationBtn, 5);
    // Five clockwise quarter turns from -90 give 360, which is kept as 360, not 0, and shows the
    // upright image.
    EXPECT_EQ(view()->rotateValue(), 360);
    EXPECT_EQ(view()->image(), upright);
    EXPECT_EQ(kiv::frame(view()), frame) << "turning keeps the frame";

    // A page's rotation code sets the turn.
    for (auto [code, degrees] : {std::pair{1, -90.0}, {2, -180.0}, {3, -270.0}, {4, 0.0}, {0, 0.0}}) {
        // Codes 1 to 3 turn the view counter-clockwise in quarters; 4 and 0 leave it unturned.
        f.vc->pages().refreshShowImageWithRotation(code);
        EXPECT_EQ(view()->rotateValue(), degrees) << code;
    }
}

TEST_F(Pages, ActualSizeTogglesAndFillsAgain) {
    QImage tall(300, 2000, QImage::Format_RGB32);
    tall.fill(Qt::darkCyan);
    showPicture(tall);
    const QRectF fill = contentBounds();
    click(o().clockwiseRotationBtn);
    click(o().showbiliBtn);
    EXPECT_TRUE(o().showbiliBtn->selected());
    // The expected size is the 300 by 2000 picture at actual size in the content area, turned 90
    // degrees.
    const QSizeF expected = pages::actualSize({300, 2000}, fill.size(), 90);
    EXPECT_EQ(kiv::frame(view()).size(), expected);
    EXPECT_NEAR(kiv::frame(view()).center().x(), fill.center().x(), 0.01);
    // A second click clears the toggle and fills the content area again at scale 1.
    click(o().showbiliBtn);
    EXPECT_FALSE(o().showbiliBtn->selected());
    EXPECT_EQ(kiv::frame(view()), fill);
    EXPECT_EQ(view()->scaleValue(), 1.0);
}

TEST_F(Pages, DraggedPictureFollowsThePointerBothWays) {
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    showPicture(picture);
    const QPoint before = view()->pos();
    // Not wider than its superview: nothing moves, also not up or down.
    const QPoint c = centreOf(view());
    QTest::mouseMove(win(), c);
    QTest::mousePress(win(), Qt::LeftButton, {}, c);
    QTest::mouseMove(win(), c + QPoint(0, 40));
    QTest::mouseRelease(win(), Qt::LeftButton, {}, c + QPoint(0, 40));
    EXPECT_EQ(view()->pos(), before);

    // Three clicks make the picture wider than its superview, so a drag moves it.
    clickTimes(o().scaleOutBtn, 3);
    const QPoint start = view()->pos();
    const QPoint p = o().leftContentView->mapTo(f.window.get(), o().leftContentView->rect().center());
    QTest::mouseMove(win(), p);
    QTest::mousePress(win(), Qt::LeftButton, {}, p);
    QTest::mouseMove(win(), p + QPoint(30, 20));
    // The view moves by exactly the pointer's offset from the press.
    EXPECT_EQ(view()->pos(), start + QPoint(30, 20)) << "right and down";
    QTest::mouseMove(win(), p + QPoint(-20, -25));
    EXPECT_EQ(view()->pos(), start + QPoint(-20, -25)) << "left and up";
    QTest::mouseRelease(win(), Qt::LeftButton, {}, p + QPoint(-20, -25));
}

TEST_F(Pages, PictureZoomResizesAboutTheCentre) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    showPicture(picture);
    const QImage shown = view()->image();
    const QRectF fill = contentBounds();
    click(o().scaleOutBtn);
    EXPECT_EQ(view()->scaleValue(), 1.15);
    EXPECT_NEAR(kiv::frame(view()).width(), 1.15 * fill.width(), 0.01);
    // The picture's frame grows about the content area's centre.
    EXPECT_EQ(kiv::frame(view()).center(), fill.center());
    // The picture shown is not redrawn when zooming.
    EXPECT_EQ(view()->image(), shown) << "a picture is not redrawn";
    click(o().scaleInBtn);
    EXPECT_EQ(kiv::frame(view()), fill);
}

// A document whose only page has no width: nothing is drawn, the user is told once.
struct ZeroWidePage {
    // The stub tables fill only the entries this test reaches. renders and releases count the
    // calls to RenderToBitmap and to the document's Release.
    static int renders;
    static int release(TPDFiumPageRef) { return 0; }
    static int releases;
    static int releaseDoc(TPDFiumRef) {
        ++releases;
        return 0;
    }
    static int render(TPDFiumPageRef, const TPDFiumRect*, const TPDFiumRect*, int, int, TPDFiumBitmapRef*) {
        ++renders;
        return 0;
    }
    // Every page is reported as 0 wide and 792 high.
    static int size(TPDFiumRef, int, TPDFiumSize* s) {
        *s = {0, 792};
        return 1;
    }
    static int load(TPDFiumRef, int, TPDFiumPageRef* out) {
        *out = &pageRef;
        return 0;
    }
    static int count(TPDFiumRef) { return 1; }
    static TPDFiumPage pageTable;
    static TPDFiumPage* pageRef;
    static TPDFium docTable;
    static TPDFium* docRef;
};
int ZeroWidePage::renders = 0;
int ZeroWidePage::releases = 0;
// The table is zero-initialised and then given only the page entries listed.
TPDFiumPage ZeroWidePage::pageTable = [] {
    TPDFiumPage t{};
    t.Release = &ZeroWidePage::release;
    t.RenderToBitmap = &ZeroWidePage::render;
    return t;
}();
TPDFiumPage* ZeroWidePage::pageRef = &ZeroWidePage::pageTable;
TPDFium ZeroWidePage::docTable = [] {
    TPDFium t{};
    t.Release = &ZeroWidePage::releaseDoc;
    t.GetPageCount = &ZeroWidePage::count;
    t.GetPageSizeByIndex = &ZeroWidePage::size;
    t.LoadPage = &ZeroWidePage::load;
    return t;
}();
// PdfDocument is handed the address of this pointer, which in turn points at the stub table.
TPDFium* ZeroWidePage::docRef = &ZeroWidePage::docTable;

TEST_F(Pages, APageWithoutWidthShowsNothingAndAMessage) {
    // viewDidAppear runs before the document is opened.
    f.vc->viewDidAppear();
    ASSERT_TRUE(f.vc->pages().openDocument(PdfDocument(&ZeroWidePage::docRef)));
    ASSERT_EQ(page(), 0);
    showPictureViews();
    // With no width, readPdfForIndex gives 0 and never calls the render stub.
    EXPECT_EQ(f.vc->pages().readPdfForIndex(0), 0);
    EXPECT_TRUE(view()->orginImage().isNull());
    EXPECT_TRUE(view()->image().isNull());
    EXPECT_EQ(ZeroWidePage::renders, 0);
    ASSERT_EQ(f.alerts.size(), 1);
    // The only alert carries the localized strPageCannotShow text.
    EXPECT_EQ(f.alerts[0].message, NSBundle::localizedStringForKey("strPageCannotShow"));
    click(o().scaleOutBtn);
    EXPECT_EQ(f.alerts.size(), 1) << "zooming does not tell again";
    f.vc->pages().releasePdfDocument();
    // Releasing the document reaches the stub's Release exactly once.
    EXPECT_EQ(ZeroWidePage::releases, 1) << "released once";
}

TEST_F(Pages, AFailedPageFileShowsThePageFromMemory) {
    // Something that is not a folder stands where the page folder belongs.
    const QString folder = pages::getAppFolder() + "/pages";
    // An empty file at the page folder's path stops the folder from being prepared, so the page
    // must be built from memory.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    showPdf(pagesfixture::makeA4Pdf(1));
    const QImage page = view()->orginImage();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(near(at(page, 0.05, 0.03), Qt::black));
    EXPECT_TRUE(near(at(page, 0.95, 0.97), Qt::red));
    // Removing the file lets later tests prepare the folder again.
    QFile::remove(folder);
}

TEST(PagesStart, LeftoverPageFilesAreDeletedAtStart) {
    const QString folder = pages::preparePageFolder(pages::getAppFolder());
    ASSERT_FALSE(folder.isEmpty());
    QFile leftover(pages::pageFilePath(folder, 4));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // Building the window fixture runs start-up, which deletes the page file created above.
    WindowFixture f;
    EXPECT_FALSE(QFile::exists(pages::pageFilePath(folder, 4)));
}

} // namespace
