/*
 * Computes a centred crop with the target's aspect ratio, then scales that crop to the target
 * size.
 */
#include "controls/PictureResize.h"

#include <algorithm>
#include <cmath>

namespace controls {

QRect cropRectFor(const QSize& source, const QSizeF& target) {
    const double TW = target.width(), TH = target.height();
    if (source.isEmpty() || !std::isfinite(TW) || !std::isfinite(TH) || TW < 1 || TH < 1 || TW > 32768 ||
        TH > 32768)
        return {};
    const int IW = source.width(), IH = source.height();
    float rx = static_cast<float>(TW / IW);
    float ry = static_cast<float>(TH / IH);
    int cw = IW, ch = IH;
    // The larger ratio decides the crop: a 400×200 source for a 100×100 target gives rx 0.25 and
    // ry 0.5, so cw = floor(100/0.5) = 200, and the crop is 200×200 at x 100.
    if (ry >= rx)
        cw = static_cast<int>(std::floor(TW / ry));
    else
        ch = static_cast<int>(std::floor(TH / rx));
    cw = std::clamp(cw, 1, IW);
    ch = std::clamp(ch, 1, IH);
    return QRect((IW - cw) / 2, (IH - ch) / 2, cw, ch);
}

QImage resizeImage(const QImage& picture, const QSizeF& size) {
    QRect crop = cropRectFor(picture.size(), size);
    if (crop.isEmpty()) return {};
    // Fractional target sizes are truncated, so a width of 100.7 gives 100 pixels.
    QSize target(static_cast<int>(size.width()), static_cast<int>(size.height()));
    // The result is exactly the target size in points, whatever the source's pixel ratio ("@2x" files).
    QImage out = picture.copy(crop).scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    out.setDevicePixelRatio(1.0);
    return out;
}

} // namespace controls
