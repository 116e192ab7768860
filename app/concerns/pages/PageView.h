// The arithmetic of a shown page or picture: zoom, placing the picture view, 1:1, rotation, dragging, the
// page field and the tab bar's page buttons (the size a PDF page is rendered at is the PDF checker's too:
// pdf/PageSize.h). Pure functions; frames are in the platform's coordinates (origin bottom left unless the
// parent is flipped).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

#include "concerns/pages/pdf/PageSize.h"

namespace pages {

// ---- zoom: steps of 0.15 between 1.0 and 3.0, kept in whole hundredths so that stepping back lands
// exactly on 1.0 again.
inline constexpr int kZoomStep = 15;
inline constexpr int kZoomMin = 100;
inline constexpr int kZoomMax = 300;
// One step in (the action of the zoom-in button, scaleOutBtn) and one step out (scaleInBtn).
double zoomIn(double scaleValue);
double zoomOut(double scaleValue);

// The picture view's frame for a zoom factor: exactly 1.0 fills the content area; any other factor
// scales the reference frame about the view's current centre.
QRectF scaledFrame(double scaleValue, const QRectF& orginFrame, const QRectF& current, const QSizeF& content);
// 1:1: the picture's own size (sides swapped when turned by a quarter), at least the superview's size.
QSizeF actualSize(const QSizeF& picture, const QSizeF& superview, double rotateValue);
// The current frame resized about its centre.
QRectF keepCentre(const QRectF& current, const QSizeF& size);

// ---- rotation: the page's rotation code turned into the view's rotation in degrees.
double rotateValueForCode(int code);
inline constexpr double kQuarterTurn = 90.0;

// ---- dragging. The view moves only while it is wider than its superview. delta is the pointer's
// movement with y downward (as drag events report it); the origin follows the pointer both ways.
bool canDrag(const QRectF& viewFrame, const QRectF& superviewFrame);
QPointF draggedOrigin(const QPointF& origin, const QPointF& delta, bool parentFlipped);

// ---- the page field. Its number: the whole number at the start of the text (spaces before it and a sign
// allowed, anything after it ignored), 0 when there is none; a number too large for an int counts as the
// largest.
long long pageFieldValue(const QString& text);
// The page number the field shows for a document of count pages (count >= 1): its number raised to 1
// and lowered to count.
int pageFieldNumber(const QString& text, int count);

// ---- the tab bar's previous and next buttons for page index of count.
struct StepButtons {
    bool left = false;
    bool right = false;
    bool operator==(const StepButtons&) const = default;
};
StepButtons pageButtons(int index, int count);

// The page label: "/  N" (two spaces).
QString pageLabelText(int count);

} // namespace pages
