// The video layer: letterboxing, watermark placement and what the view shows.
#include <gtest/gtest.h>

#include <cstring>

#include <QBuffer>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "edge_marks.h"
#include "fake_media.h"
#include "qt_fixtures.h"
#include "test_picture.h"

namespace {

TEST(VideoLayerTest, PictureRectangleIsLetterboxedWithTruncation) {
    struct Case {
        double a, W, H;
        QRectF expected;
    };
    for (const Case& c :
         {Case{16.0 / 9.0, 800, 600, {0, 75, 800, 450}}, Case{4.0 / 3.0, 1000, 600, {100, 0, 800, 600}},
          Case{4.0 / 3.0, 800, 600, {0, 0, 800, 600}}, Case{1.5, 1000, 333, {250.5, 0, 499, 333}},
          Case{2, 100, 40.7, {10, 0, 80, 40}}, Case{1e12, 800, 600, {0, 300, 800, 0}}, Case{0, 800, 600, {}},
          Case{std::nan(""), 800, 600, {}}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(GLES2View::pictureRect(c.a, c.W, c.H), c.expected);
    }
}

TEST(VideoLayerTest, WatermarksArePlacedAgainstThePicture) {
    const QRectF pic(0, 75, 800, 450); // 16:9 in 800 x 600
    struct Case {
        double cx, cy;
        QPointF expected;
    };
    for (const Case& c :
         {Case{0.5, 0.5, {400, 300}}, Case{-120, 10, {680, 85}}, Case{790, 0.0, {700, 75}},
          Case{-20 - 100, -20 - 50, {680, 455}}, Case{0, 1, {0, 525}}, Case{0, 580, {0, 550}}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
        EXPECT_EQ(GLES2View::watermarkPosition(pic, 800, 600, c.cx, c.cy, 100, 50), c.expected);
    }
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        player = HXMoviePlayer::initWithString("/clip.mp4", QRectF(0, 0, 800, 600));
        ASSERT_TRUE(player);
    }
    void show(uint32_t bgra) {
        std::vector<uint32_t> pixels(64 * 36, bgra);
        PLAYER_VIDEO_FRAME node{};
        node.width = 64;
        node.height = 36;
        node.pix_fmt = PIX_FMT_RGB32;
        node.buff = pixels.data();
        node.size = int(pixels.size() * 4);
        ASSERT_EQ(fake::deliverFrames(&node), 0);
        player->refreshPicture();
    }
    std::unique_ptr<HXMoviePlayer> player;
};

TEST_F(ViewTest, ThePictureIsDrawnLetterboxedWithItsWatermarks) {
    QImage before = player->view()->grab().toImage();
    EXPECT_EQ(before.pixelColor(400, 300), QColor(Qt::black));

    EXPECT_EQ(player->AddImageWatermarkWithData(kivfixtures::solidPng(100, 50, Qt::green), 0.5, 0.5), 0u);
    EXPECT_EQ(player->AddImageWatermarkWithData(QByteArray("not a picture"), 0.1, 0.1), 1u);
    show(0xffff0000u);
    QImage shot = player->view()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 300), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(400, 40), QColor(Qt::black));  // bar above
    EXPECT_EQ(shot.pixelColor(400, 560), QColor(Qt::black)); // bar below
    EXPECT_EQ(shot.pixelColor(450, 325), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(395, 325), QColor(Qt::red));

    player->UpdateImageWatermarkPos(0, -120, 10);
    shot = player->view()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(700, 100), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(450, 325), QColor(Qt::red));

    player->ClearWatermark();
    EXPECT_EQ(player->AddImageWatermarkWithData(kivfixtures::solidPng(10, 10, Qt::green), 0.5, 0.5), 2u);
}

// Bounds the waits for what a busy machine may hold up; they end as soon as it happened.
constexpr int kWaitMs = 30000;

bool near(const QColor& c, int r, int g, int b, int tolerance = 6) {
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

TEST_F(ViewTest, HardwarePicturesAreDrawnInTheirColoursLetterboxedWithWatermarks) {
    EXPECT_EQ(player->AddImageWatermarkWithData(kivfixtures::solidPng(100, 50, Qt::green), 0.5, 0.5), 0u);
    // Full-range Y'CbCr of pure red and pure green in each matrix; the other matrix would be visibly off.
    struct Case {
        int matrix;
        uint8_t y, cb, cr;
        int r, g, b;
    };
    for (const Case& c : {Case{601, 76, 85, 255, 255, 0, 0}, Case{709, 54, 99, 255, 255, 0, 0},
                          Case{601, 150, 44, 21, 0, 255, 0}, Case{709, 182, 30, 12, 0, 255, 0}}) {
        SCOPED_TRACE(testing::Message() << "BT." << c.matrix << " " << c.r << "," << c.g << "," << c.b);
        HW_PICTURE* picture = TestPicture::make(64, 36, c.y, c.cb, c.cr, c.matrix);
        PLAYER_VIDEO_FRAME node = TestPicture::node(picture); // its reference goes with the node
        ASSERT_EQ(fake::deliverFrames(&node), 0);
        player->refreshPicture();
        const QImage shot = player->view()->grab().toImage();
        EXPECT_TRUE(near(shot.pixelColor(200, 300), c.r, c.g, c.b))
            << shot.pixelColor(200, 300).name().toStdString();
        EXPECT_EQ(shot.pixelColor(400, 40), QColor(Qt::black));  // bar above
        EXPECT_EQ(shot.pixelColor(400, 560), QColor(Qt::black)); // bar below
        EXPECT_EQ(shot.pixelColor(450, 325), QColor(Qt::green)); // the watermark over the picture
    }
    player->closePlayer();
    EXPECT_EQ(TestPicture::live(), 0);
}

TEST_F(ViewTest, AHardwarePictureFollowsTheLayersSize) {
    // Left half red, right half blue.
    HW_PICTURE* picture = TestPicture::make(64, 36, 76, 85, 255);
    for (int row = 0; row < 36; ++row)
        std::memset(picture->planes[0] + row * picture->strides[0] + 32, 29, 32);
    for (int row = 0; row < 18; ++row)
        for (int x = 16; x < 32; ++x) {
            picture->planes[1][row * picture->strides[1] + 2 * x] = 255;
            picture->planes[1][row * picture->strides[1] + 2 * x + 1] = 107;
        }
    PLAYER_VIDEO_FRAME node = TestPicture::node(picture);
    ASSERT_EQ(fake::deliverFrames(&node), 0);
    player->refreshPicture();
    for (const QRectF& frame : {QRectF(0, 0, 800, 600), QRectF(0, 0, 320, 180), QRectF(0, 0, 1280, 720)}) {
        SCOPED_TRACE(frame.width());
        player->setFrame(frame);
        const QImage shot = player->view()->grab().toImage();
        const int w = int(frame.width()), h = int(frame.height());
        EXPECT_TRUE(near(shot.pixelColor(w / 4, h / 2), 255, 0, 0));
        EXPECT_TRUE(near(shot.pixelColor(3 * w / 4, h / 2), 0, 0, 255, 10));
    }
}

// A stream that changes its picture size mid-way (16:9, then 3:4): the layer letterboxes each picture by
// its own shape and places the watermark against it; the player answers the new size.
TEST_F(ViewTest, APictureOfANewSizeIsLetterboxedByItsOwnShape) {
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "engine pictures" : "packed pictures");
        player->closePlayer();
        player.reset();
        fake::reset();
        player = HXMoviePlayer::initWithString("/clip.mp4", QRectF(0, 0, 800, 600));
        ASSERT_TRUE(player);
        EXPECT_EQ(player->AddImageWatermarkWithData(kivfixtures::solidPng(100, 50, Qt::green), 10, 10), 0u);
        struct Step {
            int w, h;
            double aspect;
            QPoint bar, picture, mark; // a black bar, the picture, the watermark 10 px in from its corner
        };
        for (const Step& s : {Step{64, 36, 16.0 / 9, {400, 40}, {400, 300}, {15, 90}},
                              Step{48, 64, 0.75, {100, 300}, {400, 300}, {190, 15}}}) {
            SCOPED_TRACE(s.w);
            if (hardware) {
                PLAYER_VIDEO_FRAME node = TestPicture::node(TestPicture::make(s.w, s.h, 76, 85, 255));
                ASSERT_EQ(fake::deliverFrames(&node), 0);
            } else {
                std::vector<uint32_t> pixels(size_t(s.w * s.h), 0xffff0000u);
                PLAYER_VIDEO_FRAME node{};
                node.width = s.w;
                node.height = s.h;
                node.pix_fmt = PIX_FMT_RGB32;
                node.buff = pixels.data();
                node.size = int(pixels.size() * 4);
                ASSERT_EQ(fake::deliverFrames(&node), 0);
            }
            player->refreshPicture();
            EXPECT_EQ(player->frameWidth(), s.w);
            EXPECT_EQ(player->frameHeight(), s.h);
            EXPECT_NEAR(player->aspect(), s.aspect, 1e-9);
            const QImage shot = player->view()->grab().toImage();
            EXPECT_EQ(shot.pixelColor(s.bar), QColor(Qt::black));
            EXPECT_TRUE(near(shot.pixelColor(s.picture), 255, 0, 0))
                << shot.pixelColor(s.picture).name().toStdString();
            EXPECT_EQ(shot.pixelColor(s.mark), QColor(Qt::green));
        }
        player->closePlayer();
    }
    EXPECT_EQ(TestPicture::live(), 0);
}

TEST_F(ViewTest, TheLayerFollowsTheFrameAndRotation) {
    show(0xff0000ffu);
    player->setFrame(QRectF(10, 20, 400, 600));
    EXPECT_EQ(player->view()->geometry(), QRect(10, 20, 400, 600));
    QImage shot = player->view()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 300), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(200, 50), QColor(Qt::black));

    player->SetRotateAngle(90); // 9:16 in 400 x 600: bars left and right
    shot = player->view()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 50), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10, 300), QColor(Qt::black));
}

/* An NV12 full-range (BT.601) picture with the edge marks. */
HW_PICTURE* edgeMarkedPicture(int width, int height) {
    HW_PICTURE* p = TestPicture::make(width, height, 29, 255, 107); // blue
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool red = y < height / 8, green = !red && x < width / 8;
            if (!red && !green) continue;
            p->planes[0][y * p->strides[0] + x] = red ? 76 : 150;
            uint8_t* uv = p->planes[1] + (y / 2) * p->strides[1] + (x / 2) * 2;
            uv[0] = red ? 85 : 44;
            uv[1] = red ? 255 : 21;
        }
    return p;
}

/* A clip whose pictures are to be shown turned (a phone's upright clip): every picture path is drawn
 * turned clockwise by the angle, letterboxed with the turned aspect, with the watermarks placed against the
 * turned picture; the player answers the turned size for the watermark's arithmetic. */
TEST(TurnedVideoTest, EveryPicturePathIsDrawnTurnedByItsAngle) {
    QByteArray white;
    {
        QImage mark(10, 10, QImage::Format_ARGB32);
        mark.fill(Qt::white);
        QBuffer buffer(&white);
        buffer.open(QIODevice::WriteOnly);
        mark.save(&buffer, "PNG");
    }
    const QImage packed = edgemarks::bgra(96, 64).convertToFormat(QImage::Format_RGB32);
    for (bool hardware : {false, true})
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << (hardware ? "NV12 " : "BGRA ") << rotation);
            fake::reset();
            MEDIA_VIDEO_INFO video{};
            video.exist = 1;
            video.w = 96;
            video.h = 64;
            video.aspect = 1.5;
            video.angle = rotation;
            fake::setMediaInfo(MEDIA_AUDIO_INFO{}, video);
            auto player = HXMoviePlayer::initWithString("/phone.mp4", QRectF(0, 0, 400, 400));
            ASSERT_TRUE(player);
            const bool quarter = rotation % 180 != 0;
            EXPECT_EQ(player->frameWidth(), quarter ? 64 : 96);
            EXPECT_EQ(player->frameHeight(), quarter ? 96 : 64);
            EXPECT_DOUBLE_EQ(player->aspect(), quarter ? 64.0 / 96.0 : 1.5);
            player->AddImageWatermarkWithData(white, -30, -30); // 30 px in from the picture's lower right

            PLAYER_VIDEO_FRAME node{};
            std::vector<uint32_t> pixels(96 * 64);
            if (hardware) {
                node = TestPicture::node(edgeMarkedPicture(96, 64));
            } else {
                for (int y = 0; y < 64; ++y)
                    std::memcpy(&pixels[size_t(y) * 96], packed.constScanLine(y), 96 * 4);
                node.width = 96;
                node.height = 64;
                node.pix_fmt = PIX_FMT_RGB32;
                node.buff = pixels.data();
                node.size = int(pixels.size() * 4);
            }
            node.angle = rotation;
            ASSERT_EQ(fake::deliverFrames(&node), 0);
            player->refreshPicture();
            const QImage shot = player->view()->grab().toImage();
            const QRectF pic = GLES2View::pictureRect(player->aspect(), 400, 400);
            EXPECT_EQ(pic, quarter ? QRectF(67, 0, 266, 400) : QRectF(0, 67, 400, 266));
            EXPECT_EQ(edgemarks::describe(edgemarks::edgesOf(shot, pic)),
                      edgemarks::describe(edgemarks::expectedEdges(rotation)));
            // The bars lie beside the turned picture.
            const QPoint bar = quarter ? QPoint(20, 200) : QPoint(200, 20);
            EXPECT_EQ(shot.pixelColor(bar), QColor(Qt::black));
            const QPointF wm = pic.bottomRight() - QPointF(30, 30) + QPointF(5, 5);
            EXPECT_EQ(shot.pixelColor(wm.toPoint()), QColor(Qt::white));
            player->closePlayer();
        }
    EXPECT_EQ(TestPicture::live(), 0);
}

// In a shown window hardware pictures are converted beside the main loop and the layer repaints by itself
// when one is ready: the last picture of a quick run is the one shown, a resize or a forced paint while a
// conversion runs shows the current picture, a picture that cannot be converted does not make the layer
// repaint for ever, and closing while conversions run releases every picture once.
TEST_F(ViewTest, InAShownWindowHardwarePicturesAreConvertedBesideTheMainLoop) {
    QWidget window;
    window.resize(800, 600);
    player->view()->setParent(&window);
    window.show();
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    player->renderView()->installEventFilter(&paints);
    auto deliver = [&](uint8_t y, uint8_t cb, uint8_t cr) {
        PLAYER_VIDEO_FRAME node = TestPicture::node(TestPicture::make(64, 36, y, cb, cr));
        ASSERT_EQ(fake::deliverFrames(&node), 0);
        player->refreshPicture();
    };
    // The colour in the middle of the window, painted by the layer itself (no forced paint).
    auto settle = [&] {
        for (int quiet = 0; quiet < 3;) {
            const int before = paints.count;
            QTest::qWait(30);
            quiet = paints.count == before ? quiet + 1 : 0;
        }
    };
    // What the window shows now, as last painted (the screen, not a paint forced for it).
    auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage().pixelColor(400, 300); };
    // Until the window shows the colour (the converter's thread may be held up on a busy machine, and the
    // layer repaints only once it is done), then until it settles: the colour still stands.
    auto standsAt = [&](int r, int g, int b, int tolerance) {
        const bool came = QTest::qWaitFor([&] { return near(shown(), r, g, b, tolerance); }, kWaitMs);
        settle();
        return came && near(shown(), r, g, b, tolerance);
    };

    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, kWaitMs));
    settle();
    const int before = paints.count;
    deliver(76, 85, 255); // red
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, kWaitMs))
        << "the layer did not repaint";
    EXPECT_TRUE(standsAt(255, 0, 0, 6)) << shown().name().toStdString();

    // A quick run of pictures: the last one stands.
    for (int i = 0; i < 10; ++i)
        deliver(i % 2 ? 150 : 76, i % 2 ? 44 : 85, i % 2 ? 21 : 255);
    deliver(29, 255, 107); // blue
    EXPECT_TRUE(standsAt(0, 0, 255, 10)) << shown().name().toStdString();

    // A new picture and at once a new size, or a forced paint: the new picture, at that size.
    deliver(150, 44, 21); // green
    player->setFrame(QRectF(0, 0, 400, 300));
    QImage shot = player->renderView()->grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(200, 150), 0, 255, 0)) << shot.pixelColor(200, 150).name().toStdString();
    deliver(76, 85, 255); // red
    shot = player->renderView()->grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(200, 150), 255, 0, 0)) << shot.pixelColor(200, 150).name().toStdString();

    // A picture the converter refuses (not NV12): black, and the layer settles.
    HW_PICTURE* odd = TestPicture::make(64, 36, 76, 85, 255);
    odd->pixelFormat = 0;
    PLAYER_VIDEO_FRAME node = TestPicture::node(odd);
    ASSERT_EQ(fake::deliverFrames(&node), 0);
    player->refreshPicture();
    settle();
    const int after = paints.count;
    QTest::qWait(200);
    EXPECT_LE(paints.count - after, 1) << "the layer kept repainting";
    EXPECT_EQ(player->renderView()->grab().toImage().pixelColor(200, 150), QColor(Qt::black));

    // Closing while conversions wait and run.
    for (int i = 0; i < 5; ++i)
        deliver(76, 85, 255);
    player->renderView()->removeEventFilter(&paints);
    player->closePlayer();
    EXPECT_EQ(TestPicture::live(), 0);
}

TEST_F(ViewTest, AClosedPlayerShowsBlack) {
    show(0xffff0000u);
    player->closePlayer();
    EXPECT_FALSE(player->renderView());
    EXPECT_EQ(player->view()->grab().toImage().pixelColor(400, 300), QColor(Qt::black));
}

} // namespace
