// ZYKImageView: a picture view with a normal and a pressed picture, a background, a drag closure and
// the values the presentation keeps while it zooms and rotates; KivShowImageView, the view that shows
// pictures and PDF pages; QVFlippedImageView. Not flipped except QVFlippedImageView. Main thread only.
#pragma once

#include "controls/PictureView.h"

#include <QRectF>
#include <functional>

class QMouseEvent;

class ZYKImageView : public PictureView {
    Q_OBJECT
  public:
    using DragBlock = std::function<void(ZYKImageView* view, QMouseEvent* event)>;

    explicit ZYKImageView(QWidget* parent = nullptr);

    bool isDown() const { return _isDown; }
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width);
    double value() const { return _value; }
    void setValue(double value) { _value = value; }
    double scaleValue() const { return _scaleValue; }
    void setScaleValue(double value) { _scaleValue = value; }
    double rotateValue() const { return _rotateValue; }
    void setRotateValue(double value) { _rotateValue = value; }
    QColor backGroundColor() const { return _backGroundColor; }
    void setBackGroundColor(const QColor& color);
    QImage normalBackGroundImage() const { return _normalBackGroundImage; }
    void setNormalBackGroundImage(const QImage& image) { _normalBackGroundImage = image; }
    QColor bordColor() const { return _bordColor; }
    void setBordColor(const QColor& color);
    qint64 index() const { return _index; }
    void setIndex(qint64 index) { _index = index; }
    QImage normalImage() const { return _normalImage; }
    void setNormalImage(const QImage& image);
    QImage downImage() const { return _downImage; }
    void setDownImage(const QImage& image);
    // The source picture; the first one set while orginFrame is zero captures the current frame.
    QImage orginImage() const { return _orginImage; }
    void setOrginImage(const QImage& image);
    const DragBlock& MouseDraggedBlock() const { return _mouseDraggedBlock; }
    void setMouseDraggedBlock(DragBlock block) { _mouseDraggedBlock = std::move(block); }
    QRectF orginFrame() const { return _orginFrame; }
    void setOrginFrame(const QRectF& frame) { _orginFrame = frame; }
    // While MouseDraggedBlock runs: the pointer's movement since the press or the previous drag report,
    // in screen pixels with y downward (deltaX, deltaY of the drag event).
    QPointF dragDelta() const { return _dragDelta; }

  protected:
    void drawBase(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    bool _isDown = false;
    double _cornerRadius = 0;
    double _borderWidth = 0;
    double _value = 0;
    double _scaleValue = 1;
    double _rotateValue = 0;
    QColor _backGroundColor;
    QImage _normalBackGroundImage;
    QColor _bordColor;
    qint64 _index = 0;
    QImage _normalImage;
    QImage _downImage;
    QImage _orginImage;
    DragBlock _mouseDraggedBlock;
    QRectF _orginFrame;
    QPointF _lastDragPoint;
    QPointF _dragDelta;
};

class KivShowImageView : public ZYKImageView {
    Q_OBJECT
  public:
    using ZYKImageView::ZYKImageView;
};

// A picture view whose children's frames have their origin at the top left.
class QVFlippedImageView : public PictureView {
    Q_OBJECT
  public:
    explicit QVFlippedImageView(QWidget* parent = nullptr);
};
