// The size a PDF page is rendered at, in the window and in the PDF checker alike. Pure functions.
#pragma once

#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <optional>

namespace pages {

// ---- render size
// A page is rendered at most this wide, and at most three times the width of the view's reference frame.
inline constexpr double kMaxRenderWidth = 2400.0;
// Pixel area and longest side of a rendered page; beyond them the size shrinks, keeping its ratio. The
// area is what the PDF adapter renders at most; the side is what painting code handles.
inline constexpr int64_t kMaxRenderPixels = int64_t(64) * 1024 * 1024;
inline constexpr double kMaxRenderSide = 32767.0;

struct RenderSize {
    // What the size record holds: the width and height in float.
    float width = 0;
    float height = 0;
    // The bitmap's size: both truncated to whole pixels.
    QSize pixels() const { return QSize(static_cast<int>(width), static_cast<int>(height)); }
    // Something to render: at least one whole pixel each way.
    bool drawable() const { return width >= 1 && height >= 1; }
};

// The page's ratio height / width; none for a page with a side of 0, negative or not finite (nothing
// sensible can be drawn of it).
std::optional<double> pageRatio(const QSizeF& pagePoints);
// The size a page of the given points is rendered at in a view this wide whose reference frame is
// orginWidth wide (ignored when not above 0); a side thinner than a pixel gets one pixel when the other
// has one. None for a page without a ratio.
std::optional<RenderSize> renderSize(const QSizeF& pagePoints, double viewWidth, double orginWidth);

} // namespace pages
