/*
 * Checks HelpClass's static helpers: time texts, quarter turns, rotation, crop-to-fill scaling,
 * watermark layout, text measuring, colour packing, scaled copies and saving. Most tests run a
 * table of cases through one helper and stream the input into the failure message, so a failing
 * row names itself.
 */
#include "kit/HelpClass.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Hundredths are cut, not rounded: 59.999 gives 59.99. Hours grow past 24, so 360000.5 gives
// 100:00:00.50. NaN, infinities and magnitudes of 3e9 and above give all zeros. 0.29f is stored as
// about 0.28999999 and 0.57f as about 0.56999999, so a plain cut of seconds times 100 would show
// 28 and 56.
TEST(HelpClass, TimeTexts) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00.00"},
        {3725.5f, "01:02:05.50"},
        {7199.99f, "01:59:59.99"},
        {360000.5f, "100:00:00.50"},
        {-1.25f, "00:00:00.75"},
        {59.999f, "00:00:59.99"},
        {86400, "24:00:00.00"},
        {0.29f, "00:00:00.29"},
        {0.57f, "00:00:00.57"},
        {std::nanf(""), "00:00:00.00"},
        {inf, "00:00:00.00"},
        {-inf, "00:00:00.00"},
        {3.0e9f, "00:00:00.00"},
        {-3.0e9f, "00:00:00.00"},
        {std::numeric_limits<float>::max(), "00:00:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpClass::returnTimeToStr(c.seconds), c.text) << c.seconds;
    // The file-name form is the same text without colons: 3725.5 seconds is 1 h 2 min 5.5 s, so
    // 010205.50.
    EXPECT_EQ(HelpClass::returnTimeToCutFileName(3725.5f), "010205.50");
    // A negative first field shows as 00, and the last field keeps three digits.
    EXPECT_EQ(HelpClass::retrnTimeToStr(-5, 7, 0, 123), "00:07:00.123");
}

// The table pins the mapping as it stands: 0 and 360 both give 360, -45 and -100 give 0, 450 wraps
// to 90, and NaN or 1e20 give 360. The rotation test below shows that 0 and -45 both leave a
// picture unturned.
TEST(HelpClass, QuarterTurns) {
    struct Case {
        float degrees;
        int turn;
    } cases[] = {{90, 90},
                 {45, 90},
                 {-90, 270},
                 {-180, 180},
                 {-270, 90},
                 {0, 360},
                 {360, 360},
                 {450, 90},
                 {180.9f, 180},
                 {271, 360},
                 {-45, 0},
                 {-100, 0},
                 {std::nanf(""), 360},
                 {1e20f, 360}};
    for (const Case& c : cases)
        EXPECT_EQ(HelpClass::quarterTurnFor(c.degrees), c.turn) << c.degrees;
}

TEST(HelpClass, RotationMovesPixelsClockwise) {
    // Red to the left of blue makes each turn's direction visible: 90 puts red on top of a 1x2
    // result, -90 puts it at the bottom, and 180 moves it to the right.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 0, 255));
    struct Case {
        float degrees;
        QSize size;
        QPoint red;
    } cases[] = {{90, {1, 2}, {0, 0}},
                 {-90, {1, 2}, {0, 1}},
                 {180, {2, 1}, {1, 0}},
                 {0, {2, 1}, {0, 0}},
                 {-45, {2, 1}, {0, 0}}};
    for (const Case& c : cases) {
        QImage r = HelpClass::rotateImage(img, c.degrees);
        EXPECT_EQ(r.size(), c.size) << c.degrees;
        EXPECT_EQ(r.pixel(c.red), qRgb(255, 0, 0)) << c.degrees;
    }
    EXPECT_TRUE(HelpClass::rotateImage(QImage(), 90).isNull());
}

// The crop keeps the target's aspect and is centred. A 200x100 source cropped to a square gives
// side 100 at x = (200 - 100) / 2 = 50. For 1000x1 to 1:1000 the crop would be 0.001 wide, so it
// is held at 1 pixel at x = 499.
TEST(HelpClass, CropToFill) {
    const double nan = std::nan("");
    struct Case {
        QSize source;
        QSizeF target;
        QRect crop;
    } cases[] = {
        {{200, 100}, {50, 50}, {50, 0, 100, 100}}, // centre square
        {{100, 200}, {50, 50}, {0, 50, 100, 100}},
        {{200, 100}, {200, 100}, {0, 0, 200, 100}}, // same aspect: everything
        {{300, 100}, {100, 50}, {50, 0, 200, 100}},
        {{1000, 1}, {1, 1000}, {499, 0, 1, 1}}, // never narrower than a pixel
        {{0, 100}, {50, 50}, {}},               // empty picture
        {{200, 100}, {0, 50}, {}},              // zero, NaN, infinite and huge targets
        {{200, 100}, {nan, 50}, {}},
        {{200, 100}, {std::numeric_limits<double>::infinity(), 50}, {}},
        {{200, 100}, {1e12, 50}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpClass::cropRectFor(c.source, c.target), c.crop)
            << c.source.width() << "x" << c.target.width();

    // The outer quarters are blue and the centre is red: if the picture were squeezed instead of
    // cropped, the output's corners would be blue.
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    QImage out = HelpClass::resizeImage(img, QSizeF(50, 50));
    ASSERT_EQ(out.size(), QSize(50, 50));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(49, 49), qRgb(255, 0, 0));
    EXPECT_TRUE(HelpClass::resizeImage(img, QSizeF(nan, 10)).isNull());

    // A "@2x" picture fills the target in points, not half of it.
    img.setDevicePixelRatio(2.0);
    out = HelpClass::resizeImage(img, QSizeF(50, 50));
    // With a ratio of 2, the size in points (pixels divided by the ratio) must match the target.
    EXPECT_EQ(out.deviceIndependentSize(), QSizeF(50, 50));
}

// With a 20-pixel font, the size follows the picture width (80 at 2000, 40 at 1000) and halves for
// a thumbnail. Without a font it is 16.
TEST(HelpClass, WatermarkFontsGapsAndCaps) {
    QFont twenty;
    twenty.setPixelSize(20);
    struct Case {
        QSize picture;
        bool withFont;
        bool thumb;
        double fontSize;
    } cases[] = {{{2000, 1000}, true, false, 80},
                 {{2000, 1000}, true, true, 40},
                 {{1000, 500}, true, false, 40},
                 {{2000, 1000}, false, false, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(HelpClass::waterMarkLayout(
                      c.picture, "mark", c.withFont ? std::optional<QFont>(twenty) : std::nullopt, c.thumb)
                      .fontSize,
                  c.fontSize)
            << c.picture.width();

    // A title wider than half the picture: one font size of horizontal gap; a short one: two.
    auto wide = HelpClass::waterMarkLayout({100, 100}, "a rather long watermark title", std::nullopt, false);
    EXPECT_EQ(wide.gapX, 16);
    auto small = HelpClass::waterMarkLayout({1000, 1000}, "x", std::nullopt, false);
    EXPECT_EQ(small.gapX, 32);
    EXPECT_GT(small.cols * small.rows, 0);

    // Nothing to tile, and a tiny font on a huge picture stays within the cap.
    EXPECT_EQ(HelpClass::waterMarkLayout({100, 100}, "", std::nullopt, false).cols, 0);
    EXPECT_EQ(HelpClass::waterMarkLayout({0, 0}, "x", std::nullopt, false).cols, 0);
    QFont zero;
    zero.setPixelSize(1);
    // A 1-pixel font on a 16000-pixel square would need a great many tiles; the count must stay
    // positive and within kMaxWatermarkTiles.
    auto huge = HelpClass::waterMarkLayout({16000, 16000}, ".", zero, true);
    EXPECT_GT(huge.cols * huge.rows, 0);
    EXPECT_LE(huge.cols * huge.rows, HelpClass::kMaxWatermarkTiles);

    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QImage marked = HelpClass::getWaterMarkImage(picture, "mark", std::nullopt, QColor(Qt::red), false);
    EXPECT_EQ(marked.size(), picture.size());
    EXPECT_NE(marked, picture.convertToFormat(marked.format())); // tiles were drawn
    // An empty title draws nothing, so the result is the picture only converted to premultiplied
    // ARGB32.
    EXPECT_EQ(HelpClass::getWaterMarkImage(picture, "", std::nullopt, std::nullopt, false),
              picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Even empty text measures 4 high, so any real text must be taller than that.
TEST(HelpClass, TextMeasuresAndColours) {
    QRectF empty = HelpClass::getWidthOfText(QString(), std::nullopt, 200, 100);
    EXPECT_EQ(empty.height(), 4);
    QRectF some = HelpClass::getWidthOfText("Hello", std::nullopt, 400, 100);
    EXPECT_GT(some.width(), 0);
    EXPECT_GT(some.height(), 4);
    EXPECT_TRUE(HelpClass::imageWithText(QString(), 12, Qt::black, QRectF(0, 0, 100, 100)).isNull());
    EXPECT_FALSE(HelpClass::imageWithText("Hi", 12, Qt::black, QRectF(0, 0, 100, 100)).isNull());
    QImage five = HelpClass::imagewithColor(QColor(1, 2, 3));
    EXPECT_EQ(five.size(), QSize(5, 5));
    EXPECT_EQ(five.pixel(4, 4), qRgb(1, 2, 3));
    // Red goes in the highest byte, then green, then blue, with the lowest byte zero: 255, 0, 255
    // gives 0xFF00FF00.
    EXPECT_EQ(HelpClass::retDwordColorVolue(QColor(255, 0, 255)), 0xFF00FF00u);
}

TEST(HelpClass, ScaledCopiesAndSaving) {
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(Qt::green);
    EXPECT_EQ(HelpClass::createScalesImage(img, 1.5).size(), QSize(60, 30));
    // Zero, negative, NaN, infinite and oversized factors all give a null image instead of a copy.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e6})
        EXPECT_TRUE(HelpClass::createScalesImage(img, bad).isNull()) << bad;

    QTemporaryDir dir;
    const QString path = dir.filePath("out.png");
    EXPECT_TRUE(HelpClass::saveImage(img, "png", -1, path));
    EXPECT_EQ(QImage(path).size(), img.size());
    // Saving into a folder that does not exist fails, and so does saving a null image.
    EXPECT_FALSE(HelpClass::saveImage(img, "png", -1, dir.filePath("missing/out.png")));
    EXPECT_FALSE(HelpClass::saveImage(QImage(), "png", -1, path));
    EXPECT_EQ(QImage(path).size(), img.size()); // a failed write leaves the old file
}
