// Rendering a clip of a page: the page rectangle places the page (rotated by quarter turns) on the
// device, the clip is the part of the device the bitmap covers. Only the clip is rendered.
#include "TPDFiumObjects.h"

#include <QPdfDocument>
#include <QTransform>

#include <climits>
#include <cmath>

namespace tpdfium {
namespace {

using Flag = QPdfDocumentRenderOptions::RenderFlag;

// The library's render flags and Qt PDF's, one to one; other bits have no counterpart.
constexpr struct {
    int library;
    Flag qt;
} kFlagTable[] = {
    {kTPDFiumRenderAnnotations, Flag::Annotations},  {kTPDFiumRenderLcdText, Flag::OptimizedForLcd},
    {kTPDFiumRenderGrayscale, Flag::Grayscale},      {kTPDFiumRenderForceHalftone, Flag::ForceHalftone},
    {kTPDFiumRenderNoSmoothText, Flag::TextAliased}, {kTPDFiumRenderNoSmoothImage, Flag::ImageAliased},
    {kTPDFiumRenderNoSmoothPath, Flag::PathAliased},
};

QPdfDocumentRenderOptions::RenderFlags qtFlags(int flags) {
    QPdfDocumentRenderOptions::RenderFlags result;
    for (const auto& f : kFlagTable)
        if (flags & f.library) result |= f.qt;
    return result;
}

bool fitsInt(qint64 v) {
    return v >= INT_MIN && v <= INT_MAX;
}

// Qt PDF renders onto transparency (unpremultiplied ARGB); the bitmap is that drawn over opaque white.
// Premultiplied (Qt's converter), each channel is c * a / 255 and over white becomes c + 255 - a.
QImage overWhite(QImage image) {
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width(), height = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            const quint32 p = row[x];
            row[x] = (p + (255 - (p >> 24)) * 0x00010101u) | 0xFF000000u;
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

QImage renderClip(QPdfDocument& pdf, int index, const TPDFiumRect& page, const TPDFiumRect& clip,
                  int rotation, int flags) {
    const qint64 clipW = qint64(clip.right) - clip.left, clipH = qint64(clip.bottom) - clip.top;
    if (clipW <= 0 || clipH <= 0 || clipW * clipH > kTPDFiumMaxBitmapPixels) return QImage();
    const qint64 pageW = qint64(page.right) - page.left, pageH = qint64(page.bottom) - page.top;
    if (pageW <= 0 || pageH <= 0 || !fitsInt(pageW) || !fitsInt(pageH)) return QImage();
    const int quarter = ((rotation % 4) + 4) % 4;

    QPdfDocumentRenderOptions options;
    options.setRenderFlags(qtFlags(flags));

    // The whole page rectangle is the clip: Qt PDF renders it directly, rotation included.
    if (page.left == clip.left && page.top == clip.top && pageW == clipW && pageH == clipH) {
        options.setRotation(QPdfDocumentRenderOptions::Rotation(quarter));
        QImage image = pdf.render(index, QSize(int(clipW), int(clipH)), options);
        return image.isNull() ? QImage() : overWhite(std::move(image));
    }

    // Otherwise the clip is taken back to the unrotated page on the device (width W, height H), rendered
    // there and turned. With (u, v) in the clip relative to the page rectangle's corner:
    // 1 quarter: x = v, y = pageW - u; 2: x = pageW - u, y = pageH - v; 3: x = pageH - v, y = u.
    const qint64 u0 = qint64(clip.left) - page.left, u1 = qint64(clip.right) - page.left;
    const qint64 v0 = qint64(clip.top) - page.top, v1 = qint64(clip.bottom) - page.top;
    qint64 x0 = u0, x1 = u1, y0 = v0, y1 = v1, W = pageW, H = pageH;
    switch (quarter) {
    case 1:
        x0 = v0, x1 = v1, y0 = pageW - u1, y1 = pageW - u0, W = pageH, H = pageW;
        break;
    case 2:
        x0 = pageW - u1, x1 = pageW - u0, y0 = pageH - v1, y1 = pageH - v0;
        break;
    case 3:
        x0 = pageH - v1, x1 = pageH - v0, y0 = u0, y1 = u1, W = pageH, H = pageW;
        break;
    }
    if (!fitsInt(x0) || !fitsInt(y0) || !fitsInt(x1 + 1) || !fitsInt(y1 + 1)) return QImage();

    // Qt PDF scales by (clip rectangle's right - left) / image width × scaled size / page size in points,
    // and the library first maps the page to its size in whole points: the clip rectangle is made one
    // pixel wider and taller and the scaled size is stretched by points / whole points so that the page
    // spans exactly W × H pixels.
    const QSizeF points = pdf.pagePointSize(index);
    const double wholeW = std::floor(points.width()), wholeH = std::floor(points.height());
    if (wholeW < 1 || wholeH < 1) return QImage();
    const double scaledW = std::round(double(W) * points.width() / wholeW);
    const double scaledH = std::round(double(H) * points.height() / wholeH);
    if (scaledW > INT_MAX || scaledH > INT_MAX) return QImage();
    options.setScaledClipRect(QRect(int(x0), int(y0), int(x1 - x0) + 1, int(y1 - y0) + 1));
    options.setScaledSize(QSize(int(scaledW), int(scaledH)));
    QImage image = pdf.render(index, QSize(int(x1 - x0), int(y1 - y0)), options);
    if (image.isNull()) return QImage();
    QImage opaque = overWhite(std::move(image));
    if (quarter == 0) return opaque;
    QImage turned = opaque.transformed(QTransform().rotate(90.0 * quarter));
    if (turned.format() != QImage::Format_RGB32) turned = turned.convertToFormat(QImage::Format_RGB32);
    return turned;
}

} // namespace tpdfium
