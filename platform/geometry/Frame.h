// Frames in AppKit coordinates and autoresizing, converted to Qt geometry in one place.
// Main thread only (widgets).
#pragma once

#include <QRectF>
#include <QSizeF>

class QWidget;

namespace kiv {

// Autoresizing bits, as AppKit numbers them.
enum AutoresizingMask : unsigned {
    ViewNotSizable = 0,
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

// A view is not flipped unless marked: its children's frames have their origin at its bottom left.
// Flipped views (buttons, list rows) put the origin of their children's frames at the top left.
void setFlipped(QWidget* view, bool flipped);
bool isFlipped(const QWidget* view);

// Places view by a frame given in its parent's coordinates and keeps the floating-point frame, so
// repeated resizes do not drift. A view without parent takes the frame's origin and size as they stand.
// Children with frames follow when the view's size changes (autoresizing, and the bottom-left origin).
void setFrame(QWidget* view, const QRectF& frame);
// The kept frame; for a view placed without setFrame, its Qt geometry read back into the parent's
// coordinates.
QRectF frame(const QWidget* view);
// {0, 0, width, height} of the kept frame.
QRectF bounds(const QWidget* view);

// The Qt geometry (top-left origin, whole pixels) of a frame in a parent of the given height and kind.
// Edges are rounded, not origin and size, so neighbouring views stay adjacent.
QRect qtGeometry(const QRectF& frame, double parentHeight, bool parentFlipped);
// A rectangle in view's own coordinates (flipped or not) as a Qt rectangle in the view.
QRectF qtRectInView(const QWidget* view, const QRectF& rect);
// A point between view's Qt coordinates and its own coordinates (origin bottom left unless flipped).
QPointF pointInView(const QWidget* view, const QPointF& qtPoint);
QPointF qtPointInView(const QWidget* view, const QPointF& viewPoint);

// The mask is applied whenever the parent's size changes afterwards.
void setAutoresizingMask(QWidget* view, unsigned mask);
unsigned autoresizingMask(const QWidget* view);

// The frame after the parent went from oldSize to newSize: along each axis the change is shared among
// the flexible parts (left margin, width, right margin; bottom, height, top) in proportion to their
// current lengths, so a view that fills its parent keeps filling it and proportions are kept; evenly when
// the flexible parts have no length at all.
QRectF resizedFrame(const QRectF& frame, unsigned mask, const QSizeF& oldSize, const QSizeF& newSize);

} // namespace kiv
