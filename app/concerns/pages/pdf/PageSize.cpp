#include "PageSize.h"

#include <algorithm>
#include <cmath>

namespace pages {

std::optional<double> pageRatio(const QSizeF& p) {
    const double w = p.width(), h = p.height();
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return std::nullopt;
    const double r = h / w;
    if (!std::isfinite(r) || !(r > 0)) return std::nullopt;
    return r;
}

std::optional<RenderSize> renderSize(const QSizeF& pagePoints, double viewWidth, double orginWidth) {
    const std::optional<double> ratio = pageRatio(pagePoints);
    if (!ratio) return std::nullopt;
    double w = std::isfinite(viewWidth) ? std::max(viewWidth, 0.0) : 0.0;
    if (std::isfinite(orginWidth) && orginWidth > 0) w = std::min(w, 3.0 * orginWidth);
    w = std::min(w, kMaxRenderWidth);
    double h = *ratio * w;
    // Extreme pages shrink to the pixel area and the longest side, keeping their ratio; a margin far
    // above float rounding keeps the whole pixels inside the limits.
    double s = 1.0;
    if (w * h > static_cast<double>(kMaxRenderPixels))
        s = std::sqrt(static_cast<double>(kMaxRenderPixels) / (w * h));
    if (std::max(w, h) * s > kMaxRenderSide) s = kMaxRenderSide / std::max(w, h);
    if (s < 1.0) {
        s *= 1.0 - 1e-6;
        w *= s;
        h *= s;
    }
    // A hairline page keeps one pixel across its thin side.
    if (w >= 1) h = std::max(h, 1.0);
    if (h >= 1) w = std::max(w, 1.0);
    return RenderSize{static_cast<float>(w), static_cast<float>(h)};
}

} // namespace pages
