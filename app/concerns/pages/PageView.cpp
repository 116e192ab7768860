/*
 * Implements the page arithmetic as free functions over Qt geometry types. Zoom factors go through
 * whole hundredths clamped to kZoomMin..kZoomMax, resized frames stay centred on the current
 * frame, and the page field's text is read digit by digit with saturation.
 */
#include "concerns/pages/PageView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pages {

namespace {

// A non-finite factor counts as the minimum. Others are clamped to [0, 100] before rounding so the
// int cannot overflow; 1.149 becomes 115.
int hundredths(double scaleValue) {
    if (!std::isfinite(scaleValue)) return kZoomMin;
    return static_cast<int>(std::lround(std::clamp(scaleValue, 0.0, 100.0) * 100));
}

QSizeF floatSize(double w, double h) {
    return QSizeF(static_cast<float>(w), static_cast<float>(h));
}

} // namespace

// 1.0 gives 100 + 15 = 115, so 1.15; 2.9 gives 305, capped at 300, so 3.0.
double zoomIn(double scaleValue) {
    return std::min(hundredths(scaleValue) + kZoomStep, kZoomMax) / 100.0;
}

// Stepping back from 1.15 gives 115 - 15 = 100, exactly 1.0, which scaledFrame treats as filling
// the content.
double zoomOut(double scaleValue) {
    return std::max(hundredths(scaleValue) - kZoomStep, kZoomMin) / 100.0;
}

// With s 2, reference 100x50 and current (10, 10, 100x50), the size is 200x100 at (-40, -15).
QRectF scaledFrame(double s, const QRectF& o, const QRectF& f, const QSizeF& content) {
    if (s == 1.0) return QRectF(QPointF(0, 0), content);
    const QSizeF size = floatSize(s * o.width(), s * o.height());
    return QRectF(f.x() + (f.width() - size.width()) * 0.5, f.y() + (f.height() - size.height()) * 0.5,
                  size.width(), size.height());
}

// Any turn that is not a multiple of 180 swaps sides: a 300x800 picture turned 90 in a 600x400
// superview gives 800x400.
QSizeF actualSize(const QSizeF& picture, const QSizeF& superview, double rotateValue) {
    const double turn = std::isfinite(rotateValue) ? std::trunc(rotateValue) : 0.0;
    const bool upright = std::fmod(turn, 180.0) == 0.0;
    const double w = upright ? picture.width() : picture.height();
    const double h = upright ? picture.height() : picture.width();
    return QSizeF(std::max(superview.width(), w), std::max(superview.height(), h));
}

QRectF keepCentre(const QRectF& f, const QSizeF& size) {
    const QSizeF s = floatSize(size.width(), size.height());
    return QRectF(f.x() + (f.width() - s.width()) * 0.5, f.y() + (f.height() - s.height()) * 0.5, s.width(),
                  s.height());
}

double rotateValueForCode(int code) {
    switch (code) {
    case 1:
        return -90;
    case 2:
        return -180;
    case 3:
        return -270;
    default:
        return 0;
    }
}

// Only width counts, so a view that is only taller than its superview never drags.
bool canDrag(const QRectF& viewFrame, const QRectF& superviewFrame) {
    return viewFrame.width() > superviewFrame.width();
}

QPointF draggedOrigin(const QPointF& origin, const QPointF& delta, bool parentFlipped) {
    // Frames of an unflipped parent grow upward, so a downward movement lowers the origin.
    return QPointF(origin.x() + delta.x(), parentFlipped ? origin.y() + delta.y() : origin.y() - delta.y());
}

// Each digit saturates at the int maximum, so the long long never overflows. " -12ab" gives -12,
// and a lone "+" gives 0.
long long pageFieldValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    constexpr long long kMost = std::numeric_limits<int>::max();
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(kMost, value * 10 + (text[i].unicode() - u'0'));
    return negative ? -value : value;
}

// A count below 1 acts as 1. With 5 pages, "0" gives 1 and "99" gives 5.
int pageFieldNumber(const QString& text, int count) {
    return static_cast<int>(std::clamp<long long>(pageFieldValue(text), 1, std::max(count, 1)));
}

// With a count of 1, both are false; index 0 of 3 gives left false and right true.
StepButtons pageButtons(int index, int count) {
    return StepButtons{index > 0, index < count - 1};
}

QString pageLabelText(int count) {
    return QStringLiteral("/  %1").arg(count);
}

} // namespace pages
