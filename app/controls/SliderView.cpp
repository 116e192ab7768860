/*
 * Implements a vertical slider whose thumb is a rounded grey ZYKView child, inset 5 pixels on each
 * side. Dragging moves the thumb while keeping the grab offset, clamps it to the track, and sends
 * progress to the delegate on each step: 1 at the top, 0 at the bottom. setProgress places the
 * thumb from outside without notifying the delegate.
 */
#include "controls/SliderView.h"

#include "controls/ControlsLog.h"
#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"

#include <QMouseEvent>
#include <cmath>

using namespace kiv;

SliderView::SliderView(const QRectF& frame, double trackPro, QWidget* parent) : QWidget(parent) {
    kiv::setFlipped(this, true);
    kiv::setFrame(this, frame);
    // Capping the share at 1 keeps the thumb no taller than the slider; there is no lower bound.
    _trackPro = std::min(trackPro, 1.0);
    const double w = frame.width(), h = frame.height();
    auto* thumb = new ZYKView(this);
    thumb->setBackGroundColor(QColor(136, 136, 136));
    // A radius of half the thumb's width gives it fully rounded ends.
    thumb->setCornerRadius((w - 10) / 2);
    // The thumb lets clicks through, so the slider itself receives every press, including one on
    // the thumb.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    kiv::setFrame(thumb, QRectF(5, 0, w - 10, _trackPro * h));
    _trackView = thumb;
}

void SliderView::setProgress(double progress) {
    _progress = std::isfinite(progress) ? progress : 0.0;
    if (!_trackView) return;
    const QRectF f = kiv::frame(this), t = kiv::frame(_trackView);
    // Example: a height of 200 and a thumb of 50 leave 150 of room, so progress 1 puts the thumb
    // at y 0 and progress 0.2 at y 120.
    kiv::setFrame(_trackView,
                  QRectF(5, (1 - _progress) * (f.height() - t.height()), f.width() - 10, t.height()));
}

void SliderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const double y = kiv::pointInView(this, event->position()).y();
    // Storing the pointer's offset within the thumb keeps the thumb from jumping to the pointer
    // when the drag starts.
    _diff_y = _trackView ? y - kiv::frame(_trackView).y() : y;
    qCDebug(lcControls) << "SliderView mouse down, diff_y" << _diff_y;
}

void SliderView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !_trackView) return;
    const double H = kiv::frame(this).height();
    const QRectF t = kiv::frame(_trackView);
    const double room = H - t.height();
    double ty = kiv::pointInView(this, event->position()).y() - _diff_y;
    if (ty < 0) ty = 0;
    if (ty > room) ty = room;
    kiv::setFrame(_trackView, QRectF(t.x(), ty, t.width(), t.height()));
    // With room 150 and ty 30, p = 0.8; a thumb that fills the track leaves no room and counts as
    // progress 1.
    double p = room == 0 ? 1.0 : 1 - ty / room;
    _progress = std::clamp(p, 0.0, 1.0);
    qCDebug(lcControls) << "SliderView progress" << _progress;
    if (SliderViewDelegate* d = delegate()) d->SliderViewProgress(_progress);
}

void SliderView::mouseReleaseEvent(QMouseEvent* event) {
    // Left-button releases are consumed, and any other button is passed on to the parent.
    if (event->button() != Qt::LeftButton) event->ignore();
}
