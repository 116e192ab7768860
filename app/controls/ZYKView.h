// ZYKView: the general panel (background colour or picture, rounded and bordered, closures for
// clicks and hovering), its subclass UnAddFileBackgroundView, and FlippedView. Not flipped: frames
// of its children and the points given to its closures have their origin at the bottom left.
// Main thread only.
#pragma once

#include "platform/events/TrackingArea.h"
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QEvent;

class ZYKView : public QWidget {
    Q_OBJECT
  public:
    // The event and its location in the view's own coordinates.
    using MouseBlock = std::function<void(QEvent* event, const QPointF& point)>;

    explicit ZYKView(QWidget* parent = nullptr);
    ZYKView(const QRectF& frame, QWidget* parent);

    // Places the view (in its parent's coordinates) and renews the tracking area over the new bounds.
    void setFrame(const QRectF& frame);

    kiv::TrackingArea* trackingArea() const { return _trackingArea; }
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width);
    QImage backGroundImage() const { return _backGroundImage; }
    void setBackGroundImage(const QImage& image);
    QColor backGroundColor() const { return _backGroundColor; }
    void setBackGroundColor(const QColor& color);
    QColor bordColor() const { return _bordColor; }
    void setBordColor(const QColor& color);

    const MouseBlock& rightMouseDown() const { return _rightMouseDown; }
    void setRightMouseDown(MouseBlock block) { _rightMouseDown = std::move(block); }
    const MouseBlock& leftMouseDown() const { return _leftMouseDown; }
    void setLeftMouseDown(MouseBlock block) { _leftMouseDown = std::move(block); }
    // Setting a hover closure (not clearing one) makes a new tracking area over the bounds.
    const MouseBlock& mouseExited() const { return _mouseExited; }
    void setMouseExited(MouseBlock block);
    const MouseBlock& mouseEntered() const { return _mouseEntered; }
    void setMouseEntered(MouseBlock block);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // Without the matching closure, presses go on to the parent view.
    void mousePressEvent(QMouseEvent* event) override;
    virtual void pointerEntered(const QPointF& qtPoint);
    virtual void pointerExited(const QPointF& qtPoint);

  private:
    void renewTrackingArea();

    QPointer<kiv::TrackingArea> _trackingArea;
    double _cornerRadius = 0;
    double _borderWidth = 0;
    QImage _backGroundImage;
    QColor _backGroundColor;
    QColor _bordColor;
    MouseBlock _rightMouseDown;
    MouseBlock _leftMouseDown;
    MouseBlock _mouseExited;
    MouseBlock _mouseEntered;
    QSizeF _trackedSize;
};

// The background of the presentation area while nothing is shown.
class UnAddFileBackgroundView : public ZYKView {
    Q_OBJECT
  public:
    using ZYKView::ZYKView;
};

// A plain view whose children's frames have their origin at the top left.
class FlippedView : public QWidget {
    Q_OBJECT
  public:
    explicit FlippedView(QWidget* parent = nullptr);
};
