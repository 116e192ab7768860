// The whole program on a real X server (KIV_TEST_DISPLAY) with a package made by kivpack at test time:
// a clip item plays in the window with its watermark, a picture item shows with its tiled mark, a PDF
// item shows page 1 of N, and at the end of a clip the next item starts by the play mode. Skipped (77)
// without a display. KIV_SHOT_DIR, when set, receives the screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "NDFPackage.h"
#include "ViewControllerTestSeam.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "fixtures.h"
#include "kit/HelpClass.h"
#include "shell/MainInterface.h"
#include "loop_fixtures.h"
#include "platform/defaults/UserDefaults.h"
#include "model/MoviePlayer.h"
#include "qt_fixtures.h"
#include "window/ViewController.h"
#include "../TestDisplay.h"
#include "../kivpack_fixture.h"

namespace {

// The mark the package carries.
const char* const kMark = "KIVMARK";
constexpr int kMarkLeft = 20, kMarkTop = 10, kMarkSize = 28;
// Bound of every wait for the program's work (a loaded machine, a sanitizer build).
constexpr int kWaitMs = 30000;

class OnX : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString clipA = dir.filePath("a.mp4"), clipB = dir.filePath("b.mp4");
        kivfixtures::ClipOptions clip;
        clip.width = 640;
        clip.height = 360;
        clip.seconds = 3;
        clip.redThenBlue = false;
        clip.videoCodec = "libx264";
        clip.tones = {kivfixtures::ToneTrack{}};
        ASSERT_EQ(kivfixtures::makeClip(clipA.toStdString(), clip), "");
        clip.seconds = 2;
        ASSERT_EQ(kivfixtures::makeClip(clipB.toStdString(), clip), "");
        const QString picture = dir.filePath("white.png");
        ASSERT_TRUE(kivfixtures::writeSolidPng(picture, 800, 600, Qt::white));
        const QString pdf = dir.filePath("guide.pdf");
        ASSERT_TRUE(kivfixtures::writeFile(pdf, pdffixture::makeNumberedPdf(3)));
        package = dir.filePath("course.kiv");
        ASSERT_EQ(kivpack({"-o",       package,
                           "--config", "szPlayerTitle=Course",
                           "--config", QString("szWatermark=%1").arg(kMark),
                           "--config", "nWatermarkRandom=3",
                           "--config", QString("nWatermarkLeft=%1").arg(kMarkLeft),
                           "--config", QString("nWatermarTop=%1").arg(kMarkTop),
                           "--config", "nWatermarkClr=0x0000FF",
                           "--config", QString("nWatermarkFontSize=%1").arg(kMarkSize),
                           "--block",  "65536",
                           clipA,      clipB,
                           picture,    pdf}),
                  "");

        // Each run starts without a restored list.
        kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
        ui = MainInterface::load();
        vc = ui->controller;
        vc->dialogs().alert = [this](const QString&, const QString& m, const QString&) { alerts << m; };
        ui->window->resize(1280, 720);
        ui->window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window.get()));
        QTest::qWait(300);
    }
    void TearDown() override {
        EXPECT_EQ(alerts, QStringList());
        ui.reset();
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }

    QImage shot(const QString& name) { return kivtest::windowShot(ui->window.get(), name); }
    // The rectangle of a view in the window's pixels.
    QRect inWindow(const QWidget* w) const {
        return QRect(w->mapTo(ui->window.get(), QPoint(0, 0)), w->size());
    }
    double seconds(const QString& label) const {
        const QStringList p = label.split(':');
        return p.size() == 3 ? p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toDouble() : -1;
    }
    void open() {
        vc->addfileWithFilelist({package});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return vc->listState().kivFiles.size() == 1 && vc->listState().kivFiles[0].hasItems(); },
            kWaitMs));
    }
    // Selects the item and waits until it is prepared (read, its document checked), then for its drawing.
    void select(int item) {
        vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vc->isPreparing(); }, kWaitMs));
        QTest::qWait(300);
    }

    QTemporaryDir dir;
    QString package;
    std::unique_ptr<MainInterface> ui;
    ViewController* vc = nullptr;
    QStringList alerts;
};

TEST_F(OnX, AClipItemPlaysWithItsMark) {
    // Opening the package shows its first item, and a clip starts at once.
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, kWaitMs));
    // Two pictures over half a second of media time apart, however slowly the machine runs the 3 s clip.
    const Outlets& o = vc->outlets();
    const auto now = [&] { return seconds(o.currentTimeLabel->text()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return now() > 0.3; }, kWaitMs))
        << o.currentTimeLabel->text().toStdString();
    const double t0 = now();
    const QImage first = shot("clip-1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return now() > t0 + 0.6; }, kWaitMs))
        << t0 << " then " << o.currentTimeLabel->text().toStdString();
    const QImage second = shot("clip-2");
    EXPECT_EQ(o.timeLabel->text(), "/ 00:00:03.00");

    ASSERT_TRUE(vc->wtPlayer() && vc->wtPlayer()->view());
    const QRect view = inWindow(vc->wtPlayer()->view());
    // The picture letterboxed into the view at 16:9.
    int pw = view.width(), ph = pw * 9 / 16;
    if (ph > view.height()) {
        ph = view.height();
        pw = ph * 16 / 9;
    }
    const QRect picture(view.x() + (view.width() - pw) / 2, view.y() + (view.height() - ph) / 2, pw, ph);
    int changed = 0;
    for (int y = picture.top(); y < picture.bottom(); y += 7)
        for (int x = picture.left(); x < picture.right(); x += 7)
            changed += first.pixel(x, y) != second.pixel(x, y);
    EXPECT_GT(changed, 100) << "the pictures move";

    // Mode 3: the mark's right side 20 pixels in from the picture's right edge, 10 below its top. It
    // stays while the picture under it moves.
    QColor red(255, 0, 0);
    red.setAlpha(250);
    const QSize mark = HelpClass::imageWithText(kMark, kMarkSize, red, QRectF(0, 0, 640, 360)).size();
    const QRect expected(picture.right() + 1 - kMarkLeft - mark.width(), picture.top() + kMarkTop,
                         mark.width(), mark.height());
    int inside = 0, outside = 0;
    for (int y = picture.top(); y < picture.bottom(); ++y)
        for (int x = picture.left(); x < picture.right(); ++x) {
            // Red in both pictures, nearly unchanged (the mark lets 5/255 of the picture through).
            const QColor a = first.pixelColor(x, y), b = second.pixelColor(x, y);
            const bool still =
                qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 16;
            if (!still || a.red() < 180 || a.green() > 80 || a.blue() > 80) continue;
            (expected.adjusted(-3, -3, 3, 3).contains(x, y) ? inside : outside)++;
        }
    EXPECT_GT(inside, 40) << "mark at " << expected.x() << "," << expected.y();
    EXPECT_LT(outside, inside / 10 + 5);
}

TEST_F(OnX, APictureItemShowsWithItsTiledMark) {
    open();
    select(2);
    const Outlets& o = vc->outlets();
    ASSERT_FALSE(o.kivShowImageView->isHidden());
    ASSERT_FALSE(o.kivShowImageView->image().isNull());
    QTest::qWait(300);
    const QImage img = shot("picture");
    const QRect area = inWindow(o.kivShowImageView);
    // Red tiles over white, drawn faintly: pinkish pixels in every quarter of the picture.
    int quarters[4] = {0, 0, 0, 0};
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 240 && c.green() < 235 && c.blue() < 235 && qAbs(c.green() - c.blue()) < 12)
                ++quarters[(x - area.left()) * 2 / area.width() + 2 * ((y - area.top()) * 2 / area.height())];
        }
    for (int q = 0; q < 4; ++q)
        EXPECT_GT(quarters[q], 10) << "quarter " << q;
    EXPECT_TRUE(vc->wtPlayer() == nullptr);
}

TEST_F(OnX, APdfItemShowsPageOneOfN) {
    open();
    select(3);
    const Outlets& o = vc->outlets();
    EXPECT_EQ(o.pageLabel->text(), "/  3");
    EXPECT_EQ(vc->pages().state().pdfImageIndex, 0);
    ASSERT_FALSE(o.kivShowImageView->image().isNull());
    QTest::qWait(300);
    const QImage img = shot("pdf");
    const QRect area = inWindow(o.kivShowImageView);
    int black = 0, white = 0;
    for (int y = area.top(); y < area.bottom(); y += 3)
        for (int x = area.left(); x < area.right(); x += 3) {
            const QRgb c = img.pixel(x, y);
            black += qGray(c) < 30;
            white += qGray(c) > 230;
        }
    EXPECT_GT(black, 200) << "the page's rectangle and the bars beside the page";
    EXPECT_GT(white, 4000) << "the page's paper";
    // The mark is tiled over the page: pinkish pixels.
    int pink = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            pink += c.red() > 240 && c.green() < 235 && c.blue() < 235;
        }
    EXPECT_GT(pink, 100);
}

TEST_F(OnX, AtTheEndOfAClipTheNextItemStartsByPlayMode) {
    open();
    vc->transport().choosePlayMode(1);
    select(1); // the 2 s clip; the next item is the picture
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->listState().currentSelectKivIndex == 2; }, kWaitMs));
    QTest::qWait(300);
    EXPECT_FALSE(vc->outlets().kivShowImageView->image().isNull()) << "the picture is shown next";
    shot("next-by-mode");

    // Sequential over the 3 s clip: it ends, and item 1 starts playing.
    vc->transport().choosePlayMode(1);
    select(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->listState().currentSelectKivIndex == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, kWaitMs));
    // Single mode, chosen while the 2 s clip plays (a busy machine may take most of it to get here).
    vc->transport().choosePlayMode(0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return seconds(vc->outlets().currentTimeLabel->text()) > 0.2; }, kWaitMs))
        << vc->outlets().currentTimeLabel->text().toStdString();
    shot("second-clip");

    // The end leaves the item paused at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc->playbackState().isPlaying; }, kWaitMs));
    QTest::qWait(500);
    EXPECT_EQ(vc->listState().currentSelectKivIndex, 1);
    EXPECT_FALSE(vc->playbackState().isPlaying);
}

} // namespace
