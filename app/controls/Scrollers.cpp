/*
 * Implements overlay scroll bars that paint only the style's knob with a rounded knob on top.
 * Transparency goes through a QGraphicsOpacityEffect, animated through the alphaValue property.
 * Pointer enter, move and each value change raise the alpha to 1. A value change also schedules
 * fadeOut 1.5 s later under the kFadeOut key, and re-entering or scrolling again replaces the
 * pending request. ZKScroller fades to 0 over 0.3 s unless isAutoShow is set, while QVScroller's
 * fadeOut does nothing.
 */
#include "controls/Scrollers.h"

#include "platform/events/Delayed.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyleOptionSlider>
#include <typeinfo>

using namespace kiv;

namespace {

// This key names the delayed fade so that cancelPreviousPerformRequests can drop a pending one
// before a new one is scheduled.
constexpr const char* kFadeOut = "fadeOut";
// The duration of an animated change without one of its own.
constexpr double kDefaultAnimationSeconds = 0.25;
// This value is shared by every QVScroller, so setLineWidth changes the width that all of them
// report.
double gLineWidth = 10;

} // namespace

OverlayScrollerBase::OverlayScrollerBase(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    _effect = new QGraphicsOpacityEffect(this);
    _effect->setOpacity(1);
    setGraphicsEffect(_effect);
}

void OverlayScrollerBase::setAlphaValue(double alpha) {
    _alphaValue = alpha;
    _effect->setOpacity(alpha);
}

double OverlayScrollerBase::floatValue() const {
    // Example: a range of 0..200 with value 50 gives 0.25; an empty range gives 0.
    const int range = maximum() - minimum();
    return range > 0 ? double(value() - minimum()) / range : 0.0;
}

void OverlayScrollerBase::setFloatValue(double v) {
    // The input is clamped to 0..1 and rounded: 0.333 over a 0..200 range gives 66.6 + 0.5,
    // truncated to 67.
    setValue(minimum() + int(std::clamp(v, 0.0, 1.0) * (maximum() - minimum()) + 0.5));
}

QSize OverlayScrollerBase::sizeHint() const {
    QSize s = QScrollBar::sizeHint();
    const int w = int(scrollerWidth() + 0.5);
    return orientation() == Qt::Vertical ? QSize(w, s.height()) : QSize(s.width(), w);
}

void OverlayScrollerBase::animateAlpha(double to, double seconds) {
    // Stopping the running animation keeps two animations from writing alpha at once. The new one
    // starts from the current alpha, so a reversal mid-fade continues smoothly; DeleteWhenStopped
    // frees it and the QPointer then reads null.
    if (_animation) _animation->stop();
    auto* animation = new QPropertyAnimation(this, "alphaValue", this);
    animation->setDuration(int(seconds * 1000));
    animation->setStartValue(_alphaValue);
    animation->setEndValue(to);
    _animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OverlayScrollerBase::commonTracking() {
    auto* area =
        new TrackingArea(this, kiv::bounds(this),
                         TrackingMouseEnteredAndExited | TrackingMouseMoved | TrackingActiveInActiveApp);
    // On entering, the knob quickly returns to full alpha and any pending delayed fade is
    // cancelled, so it stays shown while the pointer is over it.
    area->mouseEntered = [this](const QPointF&) {
        if (!fades()) return;
        animateAlpha(1, 0.1);
        cancelPreviousPerformRequests(this, kFadeOut);
    };
    area->mouseExited = [this](const QPointF&) {
        if (fades()) fadeOut();
    };
    area->mouseMoved = [this](const QPointF&) {
        if (!fades()) return;
        // A move snaps the alpha straight to 1, cutting short any fade still running.
        if (_animation) _animation->stop();
        setAlphaValue(1);
    };
}

void OverlayScrollerBase::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    // Range and orientation changes pass through without touching the alpha.
    if (change != SliderValueChange || !fades()) return;
    animateAlpha(1, kDefaultAnimationSeconds);
    cancelPreviousPerformRequests(this, kFadeOut);
    performAfterDelay(this, kFadeOut, 1.5, [this] { fadeOut(); });
}

QRectF OverlayScrollerBase::knobRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this));
}

void OverlayScrollerBase::drawBaseKnob(QPainter& p) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.rect = knobRect().toRect();
    style()->drawControl(QStyle::CE_ScrollBarSlider, &opt, &p, this);
}

// Only the knob is painted, with antialiasing for its rounded corners; no groove or arrows are
// drawn.
void OverlayScrollerBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawKnob(p);
}

ZKScroller::ZKScroller(Qt::Orientation orientation, QWidget* parent)
    : OverlayScrollerBase(orientation, parent) {
    commonInitializer();
}

ZKScroller::ZKScroller(const QRectF& frame, Qt::Orientation orientation, QWidget* parent)
    : OverlayScrollerBase(orientation, parent) {
    kiv::setFrame(this, frame);
    commonInitializer();
}

void ZKScroller::commonInitializer() {
    commonTracking();
}

void ZKScroller::fadeOut() {
    if (!fades()) return;
    animateAlpha(0, 0.3);
}

double ZKScroller::scrollerWidthForControlSize(int, int) {
    return 15;
}

bool ZKScroller::isCompatibleWithOverlayScrollers() const {
    // typeid compares the dynamic type, so a subclass of ZKScroller answers false.
    return typeid(*this) == typeid(ZKScroller);
}

void ZKScroller::drawKnob(QPainter& p) {
    drawBaseKnob(p);
    // The knob is inset 3 pixels on its left and right before the white rounded fill with 3-pixel
    // corners.
    const QRectF knob = knobRect().adjusted(3, 0, -3, 0);
    QPainterPath path;
    path.addRoundedRect(knob, 3, 3);
    p.fillPath(path, Qt::white);
}

QVScroller::QVScroller(Qt::Orientation orientation, QWidget* parent)
    : OverlayScrollerBase(orientation, parent) {
    commonInitializer();
}

QVScroller::QVScroller(const QRectF& frame, Qt::Orientation orientation, QWidget* parent)
    : OverlayScrollerBase(orientation, parent) {
    kiv::setFrame(this, frame);
    commonInitializer();
}

void QVScroller::commonInitializer() {
    // The palette's Window colour with autoFillBackground gives the dark strip behind the knob.
    setAttribute(Qt::WA_StyledBackground, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(25, 25, 25));
    setPalette(pal);
    setAutoFillBackground(true);
    _color = QColor(90, 90, 90);
    commonTracking();
}

void QVScroller::setColor(const QColor& color) {
    _color = color;
    update();
}

double QVScroller::lineWidth() {
    return gLineWidth;
}

void QVScroller::setLineWidth(double width) {
    gLineWidth = width;
}

double QVScroller::scrollerWidthForControlSize(int, int) {
    return gLineWidth;
}

bool QVScroller::isCompatibleWithOverlayScrollers() const {
    return typeid(*this) == typeid(QVScroller);
}

QRectF QVScroller::knobFillRect(const QRectF& knob) {
    QRectF r = knob;
    // Example: a knob at y -4 and 30 long becomes a 10-long rectangle starting at y 0; the x test
    // does the same for a knob left of the scroller.
    if (r.y() < 0) {
        r.setHeight(10);
        r.moveTop(0);
    }
    if (r.x() < 0) {
        r.moveLeft(0);
        r.setWidth(10);
    }
    return r;
}

void QVScroller::drawKnob(QPainter& p) {
    drawBaseKnob(p);
    QPainterPath path;
    path.addRoundedRect(knobFillRect(knobRect()), 5, 5);
    p.fillPath(path, _color);
}
