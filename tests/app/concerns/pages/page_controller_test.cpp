// The pages' controller on its own, over a root view with the views it touches and a host of the test:
// the tab bar, the page stepper and the full-screen arrows reach the host; a PDF item is shown through the
// PDF checker with the host's watermark, or dropped (its item closed through the host, the user told when
// the checker could not vouch for it); the page buttons and arrows follow the page on show however it was
// reached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "concerns/pages/PageController.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "model/LayoutState.h"
#include "model/Outlets.h"
#include "model/WorkState.h"
#include "pages_fixture.h"
#include "platform/geometry/Frame.h"

namespace {

constexpr int kCheckMs = 20000;
// What the host's watermark puts in the top-left corner of a picture.
const QColor kMark(255, 0, 255);

void drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Code clicks a tab-bar button as its owner would: its mouse-down action with the button.
void press(ZYKButton* button) {
    button->mouseDownAction()(button);
}

class PageControllerAlone : public ::testing::Test {
  protected:
    PageControllerAlone() {
        root.resize(900, 600);
        o.leftContentView = new ZYKView(QRectF(0, 60, 700, 540), &root);
        o.kivShowImageView = new KivShowImageView(o.leftContentView);
        kiv::setFrame(o.kivShowImageView, kiv::bounds(o.leftContentView));
        o.kivShowImageView->setOrginFrame(kiv::bounds(o.leftContentView));
        o.unAddFileBackgroundView = new UnAddFileBackgroundView(o.leftContentView);
        o.imageTabbarView = new ZYKView(QRectF(0, 0, 900, 60), &root);
        for (ZYKButton** b :
             {&o.scaleOutBtn, &o.scaleInBtn, &o.showbiliBtn, &o.leftshowBtn, &o.rightshowBtn,
              &o.negativeRotationBtn, &o.clockwiseRotationBtn, &o.fullscreenBtn, &o.imageTabbarMenuBtn})
            *b = new ZYKButton(QRectF(0, 0, 30, 30), o.imageTabbarView);
        o.pdfItemTextBox = new QWidget(&root);
        o.pdfItemTextField = new QLineEdit(o.pdfItemTextBox);
        o.pdfstepperUpBtn = new ZYKButton(QRectF(0, 0, 10, 10), &root);
        o.pdfstepperDownBtn = new ZYKButton(QRectF(0, 10, 10, 10), &root);
        o.pageLabel = new QLabel(&root);
        o.full_left = new QPushButton(&root);
        o.full_right = new QPushButton(&root);
        o.playerProgressSlider = new WTProgressSlider(QRectF(0, 0, 300, 20), &root);
        o.currentTimeLabel = new QLabel(&root);
        o.timeLabel = new QLabel(&root);
        o.subtitleAndChanceBtn = new ZYKButton(QRectF(0, 0, 30, 30), &root);
        o.menuMoreBtn = new ZYKButton(QRectF(0, 0, 30, 30), &root);
        o.speedBackgroundView = new QWidget(&root);
        o.volumeBackgroundView = new QWidget(&root);

        PageControllerHost host;
        host.getNewImage = [](const QImage& image) {
            QImage marked = image.convertToFormat(QImage::Format_RGB32);
            if (!marked.isNull()) marked.setPixelColor(0, 0, kMark);
            return marked;
        };
        host.showAlertView = [this](const QString&, const QString& message, const QString&) {
            alerts << message;
        };
        host.showItemAlert = [this](const QString& message) { itemAlerts << message; };
        host.showNext = [this] { calls << "next"; };
        host.showPrevious = [this] { calls << "previous"; };
        host.toggleListPanel = [this] { calls << "list panel"; };
        host.toggleFullScreen = [this] { calls << "full screen"; };
        host.setFullScreenPictures = [this] { calls << "full-screen pictures"; };
        host.updatePreparing = [this] { ++preparingUpdates; };
        host.closeItem = [this] { calls << "close item"; };
        pages.emplace(o, layout, work, std::move(host));
        pages->setImageTable();
        root.show();
    }
    ~PageControllerAlone() override { pages.reset(); }

    // Shows a PDF item's bytes as the window hands them over once read; true when the checker's work for
    // it is done and `after` ran once.
    bool show(const QByteArray& bytes) {
        kiv::NdfBuffer buffer(
            static_cast<unsigned char*>(std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)))));
        std::memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
        auto afters = std::make_shared<int>(0);
        pages->showDocument(std::move(buffer), bytes.size(), kiv::PdfChecker::digestOf({}, bytes),
                            [afters] { ++*afters; });
        const bool done = QTest::qWaitFor([&] { return *afters > 0 && !work.checkingDocument; }, kCheckMs);
        drain();
        return done && *afters == 1;
    }
    // Waits while a page is being checked.
    bool settle() {
        return QTest::qWaitFor([this] { return !work.checkingDocument; }, kCheckMs);
    }
    int page() const { return pages->state().pdfImageIndex; }

    QWidget root;
    Outlets o;
    LayoutState layout;
    WorkState work;
    QStringList calls, alerts, itemAlerts;
    int preparingUpdates = 0;
    std::optional<PageController> pages;
};

TEST_F(PageControllerAlone, TheTabBarTheStepperAndTheArrowsReachTheHost) {
    // The tab bar asks for the full-screen button's pictures once and starts hidden.
    EXPECT_EQ(calls, QStringList{"full-screen pictures"});
    EXPECT_TRUE(o.imageTabbarView->isHidden());
    calls.clear();

    struct Case {
        const char* what;
        std::function<void()> act;
        bool queued; // the tab bar's buttons act on the main loop
        const char* call;
    } cases[] = {
        {"previous button", [this] { press(o.leftshowBtn); }, true, "previous"},
        {"next button", [this] { press(o.rightshowBtn); }, true, "next"},
        {"list button", [this] { press(o.imageTabbarMenuBtn); }, true, "list panel"},
        {"full-screen button", [this] { press(o.fullscreenBtn); }, true, "full screen"},
        {"left arrow", [this] { o.full_left->click(); }, false, "previous"},
        {"right arrow", [this] { o.full_right->click(); }, false, "next"},
        {"stepper up", [this] { pages->pdfStepperAction(o.pdfstepperUpBtn); }, false, "next"},
        {"stepper down", [this] { pages->pdfStepperAction(o.pdfstepperDownBtn); }, false, "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        c.act();
        EXPECT_EQ(calls.size(), c.queued ? 0 : 1);
        drain();
        EXPECT_EQ(calls, QStringList{c.call});
    }
    // Zoom and turns are the pages' own: nothing reaches the host.
    calls.clear();
    for (ZYKButton* b : {o.scaleOutBtn, o.scaleInBtn, o.clockwiseRotationBtn, o.negativeRotationBtn})
        press(b);
    drain();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
}

TEST_F(PageControllerAlone, ADocumentIsShownWithTheHostsMarkOrDroppedThroughTheHost) {
    const QString cannotBeRead =
        QStringLiteral("ViewController::initPlayer:line:4977,errorCode:NDF_ReadFile fail");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool withoutChecker;
        bool shown;
        bool told; // the user is told the item cannot be read
    } cases[] = {
        {"a PDF of three pages", pagesfixture::makeA4Pdf(3), false, true, false},
        {"bytes that are no PDF", QByteArray("not a PDF at all"), false, false, false},
        {"a PDF without the checker", pagesfixture::makeA4Pdf(2), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withoutChecker) pages->useChecker({.program = QStringLiteral("/nonexistent/kivpdfcheck")});
        calls.clear();
        itemAlerts.clear();
        preparingUpdates = 0;
        ASSERT_TRUE(show(c.bytes));
        // Busy while checked, and the busy state told when it began and when it ended.
        EXPECT_GE(preparingUpdates, 2);
        EXPECT_EQ(pages->state()._pdfCount, c.shown ? 3 : 0);
        EXPECT_EQ(calls, c.shown ? QStringList{} : QStringList{"close item"});
        EXPECT_EQ(itemAlerts, c.told ? QStringList{cannotBeRead} : QStringList{});
        EXPECT_TRUE(alerts.isEmpty());
        for (QWidget* w :
             {o.pdfItemTextBox, static_cast<QWidget*>(o.pageLabel), static_cast<QWidget*>(o.pdfstepperUpBtn),
              static_cast<QWidget*>(o.pdfstepperDownBtn)})
            EXPECT_EQ(w->isVisible(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(o.pageLabel->text(), "/  3");
        EXPECT_EQ(o.pdfItemTextField->text(), "1");
        EXPECT_EQ(page(), 0);
        EXPECT_TRUE(o.kivShowImageView->isVisible());
        EXPECT_TRUE(o.imageTabbarView->isVisible());
        // The picture on show carries the host's mark; the page before it does not.
        EXPECT_EQ(o.kivShowImageView->image().pixelColor(0, 0), kMark);
        EXPECT_NE(o.kivShowImageView->orginImage().pixelColor(0, 0), kMark);
        EXPECT_EQ(o.kivShowImageView->image().size(), o.kivShowImageView->orginImage().size());
    }
}

// Moved here from the window's tests, with the full screen as the layout's state and each way of reaching
// a page: the page field, steps on and steps back, and the page rendered again for a new size.
TEST_F(PageControllerAlone, ButtonsAndArrowsFollowThePage) {
    enum class Way { Field, StepsOn, StepsBack };
    struct Case {
        const char* what;
        int count;
        int index;
        bool full;
        bool left, right;
    } cases[] = {
        {"first page", 3, 0, false, false, true},
        {"middle", 3, 1, false, true, true},
        {"last page", 3, 2, false, true, false},
        {"single page", 1, 0, false, false, false},
        {"middle, full screen", 3, 1, true, true, true},
        {"last page, full screen", 3, 2, true, true, false},
        {"first page, full screen", 3, 0, true, false, true},
    };
    int serial = 0;
    for (Way way : {Way::Field, Way::StepsOn, Way::StepsBack}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", way " << int(way));
            layout._isFull = c.full;
            // Pages of a new size each time, so that every document is checked anew.
            ASSERT_TRUE(show(pagesfixture::makePagesPdf(
                std::vector<pagesfixture::PageSpec>(size_t(c.count), {595.0 + ++serial, 842, 0}))));
            // The field shows the page reached by a step or rendered again; the page field's own edits
            // are what show a page by number.
            bool fieldShowsPage = c.index == 0;
            switch (way) {
            case Way::Field:
                pages->pdfItemBoxChangeValue(c.index);
                ASSERT_TRUE(settle());
                break;
            case Way::StepsOn:
                for (int i = 0; i < c.index; ++i) {
                    pages->nextPage();
                    ASSERT_TRUE(settle());
                    fieldShowsPage = true;
                }
                break;
            case Way::StepsBack:
                pages->pdfItemBoxChangeValue(c.count - 1);
                ASSERT_TRUE(settle());
                for (int i = c.count - 1; i > c.index; --i) {
                    pages->previousPage();
                    ASSERT_TRUE(settle());
                    fieldShowsPage = true;
                }
                break;
            }
            ASSERT_EQ(page(), c.index);
            for (bool again : {false, true}) {
                SCOPED_TRACE(again ? "rendered again" : "shown");
                if (again) pages->rerenderShownPdfPage(true);
                EXPECT_EQ(o.leftshowBtn->isEnabled(), c.left);
                EXPECT_EQ(o.rightshowBtn->isEnabled(), c.right);
                EXPECT_EQ(o.full_left->isVisible(), c.full && c.left);
                EXPECT_EQ(o.full_right->isVisible(), c.full && c.right);
                if (fieldShowsPage || again) {
                    EXPECT_EQ(o.pdfItemTextField->text(), QString::number(c.index + 1));
                }
            }
        }
    }
    EXPECT_TRUE(itemAlerts.isEmpty());
}

} // namespace
