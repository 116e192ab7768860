/*
 * Paints a panel with a rounded background of colour and/or picture and a border, and passes left
 * and right presses and pointer entry and exit to closures, with the point in the view's
 * coordinates. Hovering comes from a TrackingArea over the bounds. renewTrackingArea rebuilds it
 * when a hover closure is set, when setFrame runs, or when a resize changes the size from
 * _trackedSize, the size at the last build.
 */
#include "controls/ZYKView.h"

#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include "controls/ControlsLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace kiv;

ZYKView::ZYKView(QWidget* parent) : QWidget(parent) {}

ZYKView::ZYKView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    kiv::setFrame(this, frame);
}

void ZYKView::setFrame(const QRectF& frame) {
    kiv::setFrame(this, frame);
    // The area is rebuilt only when a hover closure is set.
    if (_mouseEntered || _mouseExited) renewTrackingArea();
}

void ZYKView::setCornerRadius(double radius) {
    _cornerRadius = radius;
    update();
}

void ZYKView::setBorderWidth(double width) {
    _borderWidth = width;
    update();
}

void ZYKView::setBackGroundImage(const QImage& image) {
    // No repaint is requested, so the new picture shows at the next repaint.
    _backGroundImage = image;
}

void ZYKView::setBackGroundColor(const QColor& color) {
    _backGroundColor = color;
    update();
}

void ZYKView::setBordColor(const QColor& color) {
    _bordColor = color;
    update();
}

void ZYKView::setMouseExited(MouseBlock block) {
    _mouseExited = std::move(block);
    // An empty block keeps the existing area and its callbacks, which then return early.
    if (_mouseExited) renewTrackingArea();
}

void ZYKView::setMouseEntered(MouseBlock block) {
    _mouseEntered = std::move(block);
    if (_mouseEntered) renewTrackingArea();
}

void ZYKView::renewTrackingArea() {
    // _trackingArea is a QPointer, so if the old area was already destroyed this deletes null,
    // which does nothing.
    delete _trackingArea;
    _trackedSize = kiv::bounds(this).size();
    _trackingArea =
        new TrackingArea(this, kiv::bounds(this), TrackingMouseEnteredAndExited | TrackingActiveInKeyWindow);
    _trackingArea->mouseEntered = [this](const QPointF& p) { pointerEntered(p); };
    _trackingArea->mouseExited = [this](const QPointF& p) { pointerExited(p); };
}

void ZYKView::pointerEntered(const QPointF& qtPoint) {
    if (!_mouseEntered) return;
    QEvent event(QEvent::Enter);
    // The Enter event is made here only to pass to the closure and lives just for this call.
    _mouseEntered(&event, kiv::pointInView(this, qtPoint));
}

void ZYKView::pointerExited(const QPointF& qtPoint) {
    if (!_mouseExited) return;
    QEvent event(QEvent::Leave);
    _mouseExited(&event, kiv::pointInView(this, qtPoint));
}

void ZYKView::resizeEvent(QResizeEvent*) {
    // A frame changed by autoresizing renews the area as setFrame does.
    if ((_mouseEntered || _mouseExited) && kiv::bounds(this).size() != _trackedSize) renewTrackingArea();
}

void ZYKView::mousePressEvent(QMouseEvent* event) {
    const MouseBlock* block = nullptr;
    // Buttons other than left and right leave block null, so the press is ignored.
    if (event->button() == Qt::LeftButton) block = &_leftMouseDown;
    if (event->button() == Qt::RightButton) block = &_rightMouseDown;
    if (!block || !*block) {
        event->ignore();
        return;
    }
    QPointF p = kiv::pointInView(this, event->position());
    qCDebug(lcControls).noquote() << "ZYKView mouse down at" << p;
    MouseBlock run = *block; // the closure may replace itself
    run(event, p);
}

void ZYKView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    QPainterPath clip;
    // Negative radii are clamped to 0. The clip keeps the colour and picture inside the rounded
    // corners.
    clip.addRoundedRect(r, std::max(0.0, _cornerRadius), std::max(0.0, _cornerRadius));
    p.setClipPath(clip);
    if (_backGroundColor.isValid()) p.fillRect(r, _backGroundColor);
    if (!_backGroundImage.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, _backGroundImage);
    }
    if (_borderWidth > 0 && _bordColor.isValid()) {
        // Clipping is turned off so the stroke's outer edge is drawn whole instead of trimmed by
        // the background's clip.
        p.setClipping(false);
        QPen pen(_bordColor, _borderWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // For example, width 2 and radius 6 give an inset of 1 and a stroke radius of 5, so the
        // stroke's outer edge follows the clip's radius of 6.
        double in = _borderWidth / 2;
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), std::max(0.0, _cornerRadius - in),
                          std::max(0.0, _cornerRadius - in));
    }
}

FlippedView::FlippedView(QWidget* parent) : QWidget(parent) {
    kiv::setFlipped(this, true);
}
