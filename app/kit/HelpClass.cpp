/*
 * Implements HelpClass's static helpers: time strings, text measuring and drawing, watermark
 * tiling, quarter-turn rotation, scaling, atomic saving, colour packing and log removal. The time
 * strings share timeParts and two, and the text helpers share systemFont. getWaterMarkImage takes
 * its tile grid from waterMarkLayout. Cropping and resizing are passed straight to the controls
 * kit.
 */
#include "kit/HelpClass.h"

#include "controls/PictureResize.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtMath>
#include <cmath>

namespace {

// Hours, minutes, seconds and hundredths; all zero is what timeParts returns for input it rejects.
struct TimeParts {
    int h = 0, m = 0, s = 0, c = 0;
};

// Single precision throughout; integer conversions only of values known to fit.
TimeParts timeParts(float x) {
    TimeParts t;
    if (!std::isfinite(x)) return t;
    float f = std::floor(x);
    // Whole seconds outside the int range would overflow the casts below, so they give all zeros
    // as well.
    if (f >= 2147483648.0f || f < -2147483648.0f) return t;
    // Example: x = 3725.5 gives f = 3725, h = 1, r = 125.5, m = 2, s = 5 and c = 50, so
    // "01:02:05.50". Negative x gives parts of 0 or below, which two() prints as 00, except the
    // fraction: -1.25 gives c = 75.
    t.h = static_cast<int>(f) / 3600;
    float r = x - static_cast<float>(t.h) * 3600.0f;
    t.m = static_cast<int>(std::floor(r)) / 60;
    t.s = static_cast<int>(std::floor(r - static_cast<float>(t.m) * 60.0f));
    t.c = static_cast<int>((x - f) * 100.0f);
    return t;
}

QString two(int v) {
    // Values below 1, negatives included, print as "00"; values of 100 or more keep all their
    // digits, so 100 hours prints "100".
    return QString::asprintf("%02i", v < 1 ? 0 : v);
}

QFont systemFont(double pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Clamped to 1..4000 and rounded, since setPixelSize takes whole pixels.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::clamp(pixelSize, 1.0, 4000.0)))));
    return f;
}

double fontSizeOf(const QFont& f) {
    // pixelSize() is -1 for a font sized in points, so the point size is taken instead; either
    // number is then used as a pixel size.
    return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
}

} // namespace

QString HelpClass::returnTimeToStr(float seconds) {
    TimeParts t = timeParts(seconds);
    return QString("%1:%2:%3.%4").arg(two(t.h), two(t.m), two(t.s), two(t.c));
}

QString HelpClass::returnTimeToCutFileName(float seconds) {
    TimeParts t = timeParts(seconds);
    return QString("%1%2%3.%4").arg(two(t.h), two(t.m), two(t.s), two(t.c));
}

QString HelpClass::retrnTimeToStr(int hours, int minutes, int seconds, int hundredths) {
    return QString("%1:%2:%3.%4").arg(two(hours), two(minutes), two(seconds), two(hundredths));
}

QString HelpClass::createFilename() {
    return QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss");
}

QRectF HelpClass::getWidthOfText(const QString& text, const std::optional<QFont>& font, double width,
                                 double height) {
    QFont f = font ? *font : systemFont(30);
    QRectF r;
    if (!text.isEmpty()) {
        QFontMetricsF fm(f);
        // A missing, zero, negative or non-finite side becomes 1e6, so the text practically never
        // wraps on that side.
        double w = std::isfinite(width) && width > 0 ? width : 1e6;
        double h = std::isfinite(height) && height > 0 ? height : 1e6;
        r = fm.boundingRect(QRectF(0, 0, w, h), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }
    // Empty text keeps r at (0, 0, 0, 0) and gets height 4. A 40-high text rectangle at y = 0
    // becomes 44 high.
    r.setHeight(r.y() * 2 + r.height() + 4);
    return r;
}

QRectF HelpClass::getHeightOfText(const QString& text, const std::optional<QFont>& font, double width,
                                  double height) {
    // Same result as getWidthOfText: the whole rectangle with the adjusted height.
    return getWidthOfText(text, font, width, height);
}

QImage HelpClass::imageWithText(const QString& text, double fontSize, const QColor& color,
                                const QRectF& bound) {
    if (text.isEmpty()) return {};
    QFont f = systemFont(fontSize);
    QFontMetricsF fm(f);
    // Each side of the drawing box is the bound's side capped at 16384, or 16384 when the bound's
    // side is missing or not finite, which keeps the picture's size bounded.
    double bw =
        std::isfinite(bound.width()) && bound.width() > 0 ? std::min(bound.width(), 16384.0) : 16384.0;
    double bh =
        std::isfinite(bound.height()) && bound.height() > 0 ? std::min(bound.height(), 16384.0) : 16384.0;
    QRectF r = fm.boundingRect(QRectF(0, 0, bw, bh), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    QSize size(static_cast<int>(std::ceil(std::min(r.width(), bw))),
               static_cast<int>(std::ceil(std::min(r.height(), bh))));
    // Text that measures to nothing in either direction gives a null picture rather than a
    // zero-sized one.
    if (size.isEmpty()) return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(f);
    p.setPen(color);
    // Same flags as the measuring call, and the box is at least as wide as the measured text, so
    // the lines break where they were measured.
    p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               text);
    return img;
}

HelpClass::WaterMarkLayout HelpClass::waterMarkLayout(const QSize& picture, const QString& title,
                                                      const std::optional<QFont>& font, bool isThumb) {
    WaterMarkLayout l;
    const double W = picture.width(), H = picture.height();
    if (picture.isEmpty() || title.isEmpty()) return l;
    // With no font the watermark is 16 pixels. With a font, its size is doubled, or quadrupled for
    // a non-thumbnail wider than 1000 pixels: a 12-pixel font on a 1920-wide picture gives 48.
    double size = 16;
    if (font) {
        double k = isThumb ? 2.0 : (W > 1000 ? 4.0 : 2.0);
        size = fontSizeOf(*font) * k;
    }
    // A NaN or sub-pixel size leaves cols and rows at 0, so no tiles are drawn.
    if (!std::isfinite(size) || size < 1) return l;
    l.fontSize = std::min(size, kMaxWatermarkFontSize);
    QFontMetricsF fm(systemFont(l.fontSize));
    // box is the title wrapped within 1000 by 1000 and only decides the gaps. The tile itself is
    // the unwrapped one-line size from size(0, ...).
    QRectF box =
        fm.boundingRect(QRectF(0, 0, 1000, 1000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title);
    QSizeF t = fm.size(0, title);
    l.tileWidth = t.width();
    l.tileHeight = t.height();
    // The grid spans a square whose side is the picture's diagonal, so after the turn about the
    // centre it still covers every corner.
    const double D = std::sqrt(W * W + H * H);
    // The gap is one font size when the picture is at most twice the wrapped title in that
    // direction, and two otherwise.
    l.gapX = static_cast<float>((box.width() > 0 && W / box.width() <= 2) ? l.fontSize : l.fontSize * 2);
    l.gapY = static_cast<float>((box.height() > 0 && H / box.height() <= 2) ? l.fontSize : l.fontSize * 2);
    l.stepX = l.tileWidth + l.gapX;
    l.stepY = l.tileHeight + l.gapY;
    // Example: a 1920 by 1080 picture has D of about 2203, and stepX = 300 gives cols = floor(7.34
    // + 1) = 8.
    double cols = std::floor(D / l.stepX + 1), rows = std::floor(D / l.stepY + 1);
    // A tiny font on a huge picture would draw millions of tiles: widen the steps to keep the cap.
    if (cols * rows > kMaxWatermarkTiles) {
        // Example: 16384 tiles against a cap of 4096 give scale = 2, doubling both steps and
        // roughly halving each count. Rounding can still leave too many, so the loop removes a
        // column or a row, whichever count is larger, until the cap holds.
        double scale = std::sqrt(cols * rows / kMaxWatermarkTiles);
        l.stepX *= scale;
        l.stepY *= scale;
        cols = std::floor(D / l.stepX + 1);
        rows = std::floor(D / l.stepY + 1);
        while (cols * rows > kMaxWatermarkTiles) {
            if (cols >= rows)
                --cols;
            else
                --rows;
        }
    }
    // Written as a negated comparison so that a NaN product also leaves the layout empty.
    if (!(cols * rows > 0)) return l;
    l.cols = static_cast<int>(cols);
    l.rows = static_cast<int>(rows);
    return l;
}

QImage HelpClass::getWaterMarkImage(const QImage& picture, const QString& title,
                                    const std::optional<QFont>& font, const std::optional<QColor>& color,
                                    bool isThumb) {
    if (picture.isNull()) return picture;
    const double W = picture.width(), H = picture.height();
    // Any non-null picture is copied into premultiplied ARGB; that copy is returned even when no
    // tiles are drawn.
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(QRectF(0, 0, W, H), picture);
    WaterMarkLayout l = waterMarkLayout(picture.size(), title, font, isThumb);
    if (l.cols * l.rows <= 0) return out;

    QColor c = color ? *color : QColor(Qt::black);
    // Alpha 50 of 255 replaces whatever alpha the given colour had.
    c.setAlpha(50);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(systemFont(l.fontSize));
    p.setPen(c);
    // Translating, rotating and translating back turns the drawing about the picture's centre, not
    // its top-left corner.
    p.translate(W / 2, H / 2);
    p.rotate(-30); // counter-clockwise on screen
    p.translate(-W / 2, -H / 2);
    const double D = std::sqrt(W * W + H * H);
    // Top-left corner of the square centred on the picture. Its side D exceeds both W and H, so x0
    // and y0 are negative and the first tiles start outside the picture.
    const double x0 = (W - D) / 2, y0 = (H - D) / 2;
    for (int i = 0; i < l.rows; ++i)
        for (int j = 0; j < l.cols; ++j)
            p.drawText(QRectF(x0 + j * l.stepX, y0 + i * l.stepY, l.tileWidth, l.tileHeight),
                       Qt::AlignLeft | Qt::AlignTop, title);
    return out;
}

int HelpClass::quarterTurnFor(float degrees) {
    int whole = 0;
    // Whole degrees by truncation toward zero: 89.9 gives 89 and -45.5 gives -45. Non-finite or
    // out-of-range input stays 0, which maps to 360.
    if (std::isfinite(degrees) && std::fabs(degrees) < 2147483648.0f) whole = static_cast<int>(degrees);
    // C++ % keeps the dividend's sign, so 450 gives 90 and -450 gives -90. Other negatives, such
    // as -45, match no case and fall outside every range below, giving 0.
    int a = whole % 360;
    switch (a) {
    case -90:
        a = 270;
        break;
    case -180:
        a = 180;
        break;
    case -270:
        a = 90;
        break;
    case 0:
        a = 360;
        break;
    default:
        break;
    }
    if (a > 0 && a <= 90) return 90;
    if (a > 90 && a <= 180) return 180;
    if (a > 180 && a <= 270) return 270;
    if (a > 270 && a <= 360) return 360;
    return 0;
}

QImage HelpClass::rotateImage(const QImage& picture, float degrees) {
    if (picture.isNull()) return picture;
    // 360 and 0 both become 0 here, and the picture is returned as an unrotated copy.
    int turn = quarterTurnFor(degrees) % 360;
    if (turn == 0) return picture.copy();
    return picture.transformed(QTransform().rotate(turn), Qt::FastTransformation);
}

QRect HelpClass::cropRectFor(const QSize& source, const QSizeF& target) {
    return controls::cropRectFor(source, target);
}

QImage HelpClass::resizeImage(const QImage& picture, const QSizeF& size) {
    return controls::resizeImage(picture, size);
}

QImage HelpClass::createScalesImage(const QImage& picture, double factor) {
    if (picture.isNull() || !std::isfinite(factor) || factor <= 0) return {};
    // Sides are rounded: 1000 by 500 at 0.333 gives 333 by 167.
    const double w = std::round(picture.width() * factor), h = std::round(picture.height() * factor);
    if (w < 1 || h < 1 || w > 32768 || h > 32768) return {};
    return picture.scaled(QSize(static_cast<int>(w), static_cast<int>(h)), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

bool HelpClass::saveImage(const QImage& picture, const char* format, int quality, const QString& path) {
    if (picture.isNull()) return false;
    // QSaveFile writes to a temporary file and replaces path only on commit. cancelWriting
    // discards it, so a failed encode leaves any existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!picture.save(&file, format, quality)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QImage HelpClass::imagewithColor(const QColor& color) {
    QImage img(5, 5, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

uint32_t HelpClass::retDwordColorVolue(const QColor& color) {
    QColor c = color.toRgb();
    auto comp = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    // Components are clamped to 0..1 and truncated, so 0.5 gives 127. The lowest byte is always 0;
    // pure red gives 0xFF000000.
    return comp(c.redF()) * 16777216u + comp(c.greenF()) * 65536u + comp(c.blueF()) * 256u;
}

void HelpClass::clearlogMessage() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no writable Downloads location the string is empty and nothing is removed.
    if (!dir.isEmpty()) QFile::remove(QDir(dir).filePath("kivplayer.log"));
}

void HelpClass::logMessage(const QString&) {}

float kivDistance(double a, double b) {
    // Computed in double and narrowed to float only at the end.
    return static_cast<float>(std::sqrt(a * a + b * b));
}
