/*
 * A slider built from three mouse-transparent picture views: a track, a tint and a thumb. It
 * places them from _progress whenever its frame or progress changes. Mouse presses and drags move
 * the thumb, recompute _progress and report it to the delegate. A vertical slider also keeps a
 * value label in its parent, and almost every placement step calls placeValueLabel to update it.
 * _placedSize records the size the thumb was last placed for, so a resize only places it again
 * when the size really changed.
 */
#include "controls/WTProgressSlider.h"

#include "controls/ControlsLog.h"
#include "controls/PictureView.h"
#include "controls/TextLabel.h"
#include "platform/bundle/Bundle.h"
#include "platform/geometry/Frame.h"

#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <cmath>

using namespace kiv;

namespace {

// Each picture stretches to fill its frame on both axes and lets mouse events pass through, so
// presses reach the slider itself. The track and the tint get a corner radius of 5.
PictureView* makePicture(QWidget* parent, const QString& name, bool rounded) {
    auto* view = new PictureView(parent);
    view->setImage(Bundle::picture(name));
    view->setImageScaling(PictureView::ImageScaleAxesIndependently);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (rounded) view->setLayerCornerRadius(5);
    return view;
}

} // namespace

WTProgressSlider::WTProgressSlider(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    kiv::setFrame(this, frame);
    const double w = frame.width(), h = frame.height();
    // The orientation for the starting layout comes from the constructor's frame. After that,
    // isHorizontal() reads the current frame each time.
    const bool horizontal = w > h;
    _progressBackView = makePicture(this,
                                    horizontal ? QStringLiteral("images/播放器轨道.png")
                                               : QStringLiteral("images/播放器音量轨道新.png"),
                                    true);
    _progressTintView = makePicture(
        this, horizontal ? QStringLiteral("images/imgBack.bmp") : QStringLiteral("images/播放器音量新.png"),
        true);
    _tickMarkView = makePicture(this, QStringLiteral("images/btnSlip_Normal.png"), false);
    if (horizontal) {
        // The track and the tint are 8 thick, centred across the slider, and the thumb is a square
        // as large as the slider is thick. For example, a 200×20 frame gives a track at y 6 with
        // height 8 and a 20×20 thumb.
        kiv::setFrame(_progressBackView, QRectF(0, (h - 8) / 2, w, 8));
        kiv::setFrame(_progressTintView, QRectF(0, (h - 8) / 2, w, 8));
        kiv::setFrame(_tickMarkView, QRectF(0, 0, h, h));
    } else {
        kiv::setFrame(_progressBackView, QRectF((w - 8) / 2, 0, 8, h));
        kiv::setFrame(_progressTintView, QRectF((w - 8) / 2, 0, 8, h));
        kiv::setFrame(_tickMarkView, QRectF(0, 0, w, w));
    }
    // Nothing is placed yet: the tint covers the whole track until the first placement.
    _progress = 0;
    // Recording the size here means a resize event for this same size does not place the thumb
    // again.
    _placedSize = frame.size();
    placeValueLabel();
}

// The value label's parent is the slider's parent, not the slider, so Qt would not delete it
// together with the slider.
WTProgressSlider::~WTProgressSlider() {
    qCDebug(lcControls) << "~WTProgressSlider";
    delete _valueLabel;
}

bool WTProgressSlider::isHorizontal() const {
    const QRectF f = kiv::frame(this);
    return f.width() > f.height();
}

void WTProgressSlider::setFrame(const QRectF& frame) {
    kiv::setFrame(this, frame);
    placeForFrame();
}

void WTProgressSlider::resizeEvent(QResizeEvent*) {
    // Autoresizing changes the frame as setFrame does.
    if (kiv::frame(this).size() != _placedSize) placeForFrame();
    // The label is placed again on every resize, since its position depends on the slider's
    // geometry.
    placeValueLabel();
}

void WTProgressSlider::moveEvent(QMoveEvent*) {
    placeValueLabel();
}

void WTProgressSlider::showEvent(QShowEvent*) {
    placeValueLabel();
}

void WTProgressSlider::hideEvent(QHideEvent*) {
    // isHidden() is true only when the slider itself was hidden. A slider hidden through an
    // ancestor leaves its label to that ancestor's visibility.
    if (_valueLabel && isHidden()) _valueLabel->hide();
}

void WTProgressSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // The old label belongs to the previous parent. Deleting it clears the QPointer, so
        // placeValueLabel builds a new one in the new parent, or none if there is no parent.
        delete _valueLabel;
        placeValueLabel();
    }
    QWidget::changeEvent(event);
}

void WTProgressSlider::placeValueLabel() {
    QWidget* parent = parentWidget();
    const QRect g = geometry();
    // Only a slider strictly taller than wide, with a parent, has a label. Squares and horizontal
    // sliders lose any label they had.
    if (!parent || !(g.height() > g.width())) {
        delete _valueLabel;
        return;
    }
    if (!_valueLabel) {
        _valueLabel = new TextLabel(parent);
        _valueLabel->setObjectName(QStringLiteral("valueLabel"));
        _valueLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        _valueLabel->setTextColor(Qt::white);
        _valueLabel->setElideMode(Qt::ElideNone);
        QFont font;
        font.setPixelSize(12);
        _valueLabel->setFont(font);
    }
    const QString text = valueText();
    _valueLabel->setText(text);
    const QFontMetricsF fm(_valueLabel->font());
    // Digits and the point need no room below the baseline.
    const double w = std::ceil(fm.horizontalAdvance(text)) + 2, h = std::ceil(fm.ascent()) + 1;
    // The text's lower left at (-2, height + 20) in the slider's coordinates, in the parent's Qt
    // coordinates; then kept inside the parent.
    double x = g.x() - 2, y = g.y() - 20 - h;
    // This keeps the label inside the parent. For example, a slider at y 5 with a label 15 high
    // gives y = 5 − 20 − 15 = −30, which is clamped to 0.
    x = std::max(0.0, std::min(x, parent->width() - w));
    y = std::max(0.0, std::min(y, parent->height() - h));
    _valueLabel->setGeometry(QRectF(x, y, w, h).toAlignedRect());
    // The label follows the slider's own hidden flag. raise() keeps it above the siblings it
    // shares the parent with.
    _valueLabel->setVisible(!isHidden());
    _valueLabel->raise();
}

void WTProgressSlider::placeForFrame() {
    const QRectF f = kiv::frame(this);
    _placedSize = f.size();
    qCDebug(lcControls) << "WTProgressSlider frame" << f << "progress" << _progress;
    QRectF thumb = kiv::frame(_tickMarkView), tint = kiv::frame(_progressTintView);
    if (isHorizontal()) {
        const double t = thumb.width();
        // The thumb goes at progress × (width − thumb width), clamped to the track, and the tint
        // ends at the thumb's centre. For example, width 200, thumb 20 and progress 0.5 give x =
        // 90 and a tint width of 100.
        double x = std::min(std::max(double(float(_progress * (f.width() - t))), 0.0), f.width() - t);
        thumb.moveLeft(x);
        tint.setWidth(x + t / 2);
    } else {
        const double t = thumb.height();
        // The same placement is applied along the height.
        double y = std::min(std::max(double(float(_progress * (f.height() - t))), 0.0), f.height() - t);
        thumb.moveTop(y);
        tint.setHeight(y + t / 2);
    }
    kiv::setFrame(_tickMarkView, thumb);
    kiv::setFrame(_progressTintView, tint);
    placeValueLabel();
    update();
}

void WTProgressSlider::setProgress(float progress) {
    _progress = std::isfinite(progress) ? progress : 0.0f;
    const QRectF f = kiv::frame(this);
    QRectF thumb = kiv::frame(_tickMarkView), tint = kiv::frame(_progressTintView);
    if (isHorizontal()) {
        const double t = thumb.width();
        // This uses the same clamped thumb placement as placeForFrame. Here, though, the tint's
        // length adds half the slider's cross size, not half the thumb.
        double x = std::min(std::max(double(float(_progress * (f.width() - t))), 0.0), f.width() - t);
        thumb.moveLeft(x);
        tint.setWidth(x + f.height() / 2);
        qCDebug(lcControls) << "progress:" << _progress;
    } else {
        const double t = thumb.height();
        double y = std::min(std::max(double(float(_progress * (f.height() - t))), 0.0), f.height() - t);
        thumb.moveTop(y);
        tint.setHeight(y + f.width() / 2);
        qCDebug(lcControls) << "刷新progress:" << _progress;
    }
    kiv::setFrame(_tickMarkView, thumb);
    kiv::setFrame(_progressTintView, tint);
    placeValueLabel();
    update();
}

void WTProgressSlider::setTickrefresh(bool value) {
    _tickrefresh = value;
    // Setting the flag to false only stores it; the thumb keeps its frame.
    if (!value) return;
    const QSizeF s = PictureView::pointSize(_tickMarkView->image());
    const QRectF f = kiv::frame(this);
    QRectF thumb = kiv::frame(_tickMarkView);
    // The thumb takes its picture's point size. Only the long-axis coordinate is centred, and the
    // other one is kept.
    thumb.setSize(s);
    if (isHorizontal())
        thumb.moveLeft((f.width() - s.width()) / 2);
    else
        thumb.moveTop((f.height() - s.height()) / 2);
    kiv::setFrame(_tickMarkView, thumb);
}

QString WTProgressSlider::valueText() const {
    // For example, min 0, max 100 and progress 0.25 give "25.0".
    const float value = _minValue + (_maxValue - _minValue) * _progress;
    return QString::asprintf("%.1lf", double(value));
}

void WTProgressSlider::paintEvent(QPaintEvent*) {
    // The vertical kind's value is shown by its value label, outside the slider's own bounds.
    if (_valueLabel) qCDebug(lcControls) << "WTProgressSlider drawRect" << valueText();
}

void WTProgressSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Ignoring the press lets buttons other than the left one reach the parent.
        event->ignore();
        return;
    }
    // A disabled slider still accepts the press, so the press does not reach the parent.
    if (_disable) return;
    WTProgressSliderDelegate* d = delegate();
    // Without a delegate that answers MouseDownForProgressSlider, a press leaves the thumb where
    // it is. Moves with the left button held still drag it.
    if (!d || !d->respondsTo(WTProgressSliderDelegate::MouseDownForProgressSlider)) return;
    // The delegate may delete the slider inside the callback; the QPointer catches that before
    // dragStep runs.
    QPointer<WTProgressSlider> self(this);
    d->actionMouseDownForProgressSliderBlock(this, _progress);
    if (self) dragStep(event->position());
}

void WTProgressSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || _disable) return;
    dragStep(event->position());
}

void WTProgressSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (_disable) return;
    WTProgressSliderDelegate* d = delegate();
    if (d && d->respondsTo(WTProgressSliderDelegate::MouseUpForProgressSlider))
        d->actionMouseUpForProgressSliderBlock(this, _progress);
}

// Moves the thumb's centre to the pointer, kept on the track, and turns the thumb's position into
// progress. For example, a track at 0 with length 200, a thumb of 20 and the pointer at 110 give
// origin 100 and progress 100 / 180 ≈ 0.556. With the pointer at 5, the centre is clamped to 10,
// so the origin and the progress are both 0.
void WTProgressSlider::dragStep(const QPointF& qtPosition) {
    // The pointer in the slider's own coordinates, wherever the slider is nested.
    const QPointF pointer = kiv::pointInView(this, qtPosition);
    const QRectF track = kiv::frame(_progressBackView);
    QRectF thumb = kiv::frame(_tickMarkView), tint = kiv::frame(_progressTintView);
    const bool horizontal = isHorizontal();
    const double t = horizontal ? thumb.width() : thumb.height();
    const double start = horizontal ? track.x() : track.y();
    const double length = horizontal ? track.width() : track.height();
    const double position = horizontal ? pointer.x() : pointer.y();
    const double c = std::min(std::max(position, t / 2), start + length - t / 2);
    const double origin = c - t / 2;
    if (horizontal) {
        thumb.moveLeft(origin);
        tint.setWidth(origin + t / 2);
    } else {
        thumb.moveTop(origin);
        tint.setHeight(origin + t / 2);
    }
    kiv::setFrame(_tickMarkView, thumb);
    kiv::setFrame(_progressTintView, tint);
    // A thumb as long as the track leaves no room to move: progress 0.
    const double room = length - t;
    _progress = room > 0 ? float((origin - start) / room) : 0.0f;
    qCDebug(lcControls) << "progressValue:" << _progress;
    WTProgressSliderDelegate* d = delegate();
    if (d && d->respondsTo(WTProgressSliderDelegate::ProgressForProgressSlider))
        d->actionProgressForProgressSliderBlock(this, _progress);
    placeValueLabel();
    update();
}
