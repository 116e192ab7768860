/*
 * Paints the stored picture, centred in the view at a size chosen by the scaling rule, and clipped
 * to rounded corners when the radius is positive. Each setter stores its value and repaints.
 * controlEnabled does not change what is drawn.
 */
#include "controls/PictureView.h"

#include <QPainter>
#include <QPainterPath>

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setImage(const QImage& image) {
    _image = image;
    update();
}

void PictureView::setImageScaling(int scaling) {
    _imageScaling = scaling;
    update();
}

void PictureView::setControlEnabled(bool enabled) {
    _controlEnabled = enabled;
    update();
}

void PictureView::setLayerCornerRadius(double radius) {
    _layerCornerRadius = radius;
    update();
}

QSizeF PictureView::pointSize(const QImage& image) {
    if (image.isNull()) return QSizeF(0, 0);
    // Uses the device-independent size, so a 200×200 picture with a pixel ratio of 2 counts as
    // 100×100 points.
    return image.deviceIndependentSize();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_layerCornerRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _layerCornerRadius, _layerCornerRadius);
        p.setClipPath(path);
    }
    drawBase(p);
}

void PictureView::drawBase(QPainter& p) {
    if (_image.isNull()) return;
    QSizeF box(width(), height());
    QSizeF s = pointSize(_image);
    switch (_imageScaling) {
    case ImageScaleAxesIndependently:
        s = box;
        break;
    case ImageScaleNone:
        break;
    case ImageScaleProportionallyUpOrDown:
        s.scale(box, Qt::KeepAspectRatio);
        break;
    default:
        // Proportionally down, and any value not listed, only shrink: a 50×50 picture in a 100×40
        // view becomes 40×40 at x 30, while a smaller picture keeps its own size.
        if (s.width() > box.width() || s.height() > box.height()) s.scale(box, Qt::KeepAspectRatio);
        break;
    }
    QRectF target((box.width() - s.width()) / 2, (box.height() - s.height()) / 2, s.width(), s.height());
    p.drawImage(target, _image);
}
