/*
 * Draws a picture view that shows its normal picture, or its pressed picture while the left button
 * is held, over an optional background colour and background picture, with a rounded border on
 * top. Most setters store the value and ask for a repaint. The press, move and release handlers
 * keep _isDown and the last screen position, so each move can hand its movement to the drag
 * closure through dragDelta.
 */
#include "controls/ZYKImageView.h"

#include "platform/geometry/Frame.h"

#include <QMouseEvent>
#include <QPainter>

using namespace kiv;

ZYKImageView::ZYKImageView(QWidget* parent) : PictureView(parent) {}

void ZYKImageView::setCornerRadius(double radius) {
    _cornerRadius = radius;
    setLayerCornerRadius(radius);
}

void ZYKImageView::setBorderWidth(double width) {
    _borderWidth = width;
    update();
}

void ZYKImageView::setBackGroundColor(const QColor& color) {
    _backGroundColor = color;
    update();
}

void ZYKImageView::setBordColor(const QColor& color) {
    _bordColor = color;
    update();
}

void ZYKImageView::setNormalImage(const QImage& image) {
    _normalImage = image;
    update();
}

void ZYKImageView::setDownImage(const QImage& image) {
    _downImage = image;
    update();
}

void ZYKImageView::setOrginImage(const QImage& image) {
    _orginImage = image;
    // Only the first picture set while the frame is still zero captures the current frame; later
    // pictures keep it until setOrginFrame changes it.
    if (_orginFrame == QRectF(0, 0, 0, 0)) _orginFrame = kiv::frame(this);
    updateGeometry();
}

void ZYKImageView::drawBase(QPainter& p) {
    PictureView::drawBase(p);
    QRectF r(rect());
    if (_backGroundColor.isValid()) p.fillRect(r, _backGroundColor);
    if (!_normalBackGroundImage.isNull()) p.drawImage(r, _normalBackGroundImage);
    // The pressed picture is used only while down and only if one is set; otherwise the normal
    // picture is drawn, pressed or not.
    const QImage& picture = (_isDown && !_downImage.isNull()) ? _downImage : _normalImage;
    if (!picture.isNull()) {
        // Centred across, against the top edge.
        QSizeF s = pointSize(picture);
        // For example, a view 100 wide and a picture 40 wide give x = (100 - 40) / 2 = 30.
        p.drawImage(QRectF((r.width() - s.width()) / 2, 0, s.width(), s.height()), picture);
    }
    if (_borderWidth > 0 && _bordColor.isValid()) {
        p.setPen(QPen(_bordColor, _borderWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half the width keeps the stroke inside
        // the view. For example, width 4 and radius 10 give an inset of 2 and a radius of 8,
        // clamped at 0.
        double in = _borderWidth / 2;
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), std::max(0.0, _cornerRadius - in),
                          std::max(0.0, _cornerRadius - in));
    }
}

void ZYKImageView::mousePressEvent(QMouseEvent* event) {
    // Ignored presses go on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _isDown = true;
    // Screen positions: the view may move under the pointer while it is dragged.
    _lastDragPoint = event->globalPosition();
    if (_mouseDraggedBlock) setCursor(Qt::ClosedHandCursor);
    update();
}

void ZYKImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _isDown = false;
    if (_mouseDraggedBlock) setCursor(Qt::ArrowCursor);
    update();
}

void ZYKImageView::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button, or while the control is disabled, leave _lastDragPoint
    // unchanged.
    if (!(event->buttons() & Qt::LeftButton) || !controlEnabled()) return;
    _dragDelta = event->globalPosition() - _lastDragPoint;
    _lastDragPoint = event->globalPosition();
    if (_mouseDraggedBlock) {
        setCursor(Qt::ClosedHandCursor);
        // The closure runs from a copy, so it can replace itself through setMouseDraggedBlock
        // while it runs.
        DragBlock run = _mouseDraggedBlock;
        run(this, event);
    }
    update();
}

QVFlippedImageView::QVFlippedImageView(QWidget* parent) : PictureView(parent) {
    kiv::setFlipped(this, true);
}
