// Utility operations shared by all window code. Class operations only; main thread (they draw with
// QPainter into images and measure with the application's fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class HelpClass {
  public:
    HelpClass() = delete;

    // "hh:mm:ss.cc" of x seconds, computed in single precision; NaN, infinities and values whose whole
    // seconds do not fit 32 bits give "00:00:00.00".
    static QString returnTimeToStr(float seconds);
    // The same without colons: "hhmmss.cc".
    static QString returnTimeToCutFileName(float seconds);
    // Four numbers, each below 1 taken as 0, as "hh:mm:ss.cc".
    static QString retrnTimeToStr(int hours, int minutes, int seconds, int hundredths);
    // The current local date and time, "yyyy-MM-dd_HH-mm-ss".
    static QString createFilename();

    // The text's bounding rectangle within the box (wrapping at the box width), with its height
    // replaced by y * 2 + height + 4. No font: the system font of 30 pixels.
    static QRectF getWidthOfText(const QString& text, const std::optional<QFont>& font, double width,
                                 double height);
    static QRectF getHeightOfText(const QString& text, const std::optional<QFont>& font, double width,
                                  double height);

    // The text drawn in the system font of the given size and the colour, on a transparent picture of
    // the text's size within the rectangle's size. No text: a null picture.
    static QImage imageWithText(const QString& text, double fontSize, const QColor& color,
                                const QRectF& bound);
    // The picture with the title tiled over it, turned 30 degrees, in the colour at alpha 50/255.
    // An empty title, an empty picture or a degenerate font draws no tiles; the tile count is capped.
    static QImage getWaterMarkImage(const QImage& picture, const QString& title,
                                    const std::optional<QFont>& font, const std::optional<QColor>& color,
                                    bool isThumb);
    static constexpr int kMaxWatermarkTiles = 4096;
    // Where getWaterMarkImage puts its tiles (cols * rows is 0 when it draws none).
    struct WaterMarkLayout {
        double fontSize = 0, gapX = 0, gapY = 0, stepX = 0, stepY = 0, tileWidth = 0, tileHeight = 0;
        int cols = 0, rows = 0;
    };
    static WaterMarkLayout waterMarkLayout(const QSize& picture, const QString& title,
                                           const std::optional<QFont>& font, bool isThumb);
    static constexpr double kMaxWatermarkFontSize = 2000;

    // Quarter turns, clockwise: 90 for (0, 90], 180 for (90, 180], 270 for (180, 270], 360 for (270, 360]
    // after the whole degrees are taken modulo 360 (-90 -> 270, -180 -> 180, -270 -> 90, 0 -> 360);
    // other values (like -45) turn nothing. NaN, infinities and huge values count as 0.
    static QImage rotateImage(const QImage& picture, float degrees);
    static int quarterTurnFor(float degrees);
    // Crops the centre part of the picture with the target's aspect ratio and scales it to the target
    // (controls::resizeImage, which the control kit uses too).
    static QImage resizeImage(const QImage& picture, const QSizeF& size);
    static QRect cropRectFor(const QSize& source, const QSizeF& target);
    // The picture scaled by the factor with smooth interpolation; a null picture for a factor that is not
    // finite and positive or a result wider or higher than 32768 pixels.
    static QImage createScalesImage(const QImage& picture, double factor);
    // Writes the picture in the format ("png", "jpg", ...) with the quality (-1: the format's default)
    // atomically to the path; whether it was written.
    static bool saveImage(const QImage& picture, const char* format, int quality, const QString& path);
    // A 5 x 5 picture filled with the colour.
    static QImage imagewithColor(const QColor& color);

    // r * 2^24 + g * 2^16 + b * 2^8 of the colour's 8-bit components.
    static uint32_t retDwordColorVolue(const QColor& color);

    // Deletes "kivplayer.log" in the user's Downloads folder; a missing file is no error.
    static void clearlogMessage();
    // Diagnostic messages go nowhere.
    static void logMessage(const QString& message);
    static void showMessage(const QString& message) { logMessage(message); }
};

// sqrt(a^2 + b^2) in single precision.
float kivDistance(double a, double b);
