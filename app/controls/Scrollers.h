// Overlay scrollers that draw a bare rounded knob without a slot: ZKScroller (white knob that fades out
// when the pointer leaves and 1.5 s after its value last changed) and QVScroller (grey knob on a dark
// background, width set for the whole class). Fading is a property animation of alphaValue.
// Main thread only.
#pragma once

#include <QPointer>
#include <QScrollBar>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// What both scrollers share: the alpha, its animations, the tracking area and the delayed fade.
class OverlayScrollerBase : public QScrollBar {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
  public:
    double alphaValue() const { return _alphaValue; }
    void setAlphaValue(double alpha);
    // The value as a fraction of the range, 0 to 1.
    double floatValue() const;
    void setFloatValue(double value);

    // Fades to transparent.
    virtual void fadeOut() = 0;
    // The scroller's rectangle for the knob, in Qt coordinates.
    virtual QRectF knobRect() const;
    // The width the class reports for its scrollers.
    virtual double scrollerWidth() const = 0;
    QSize sizeHint() const override;

  protected:
    OverlayScrollerBase(Qt::Orientation orientation, QWidget* parent);
    // Tracking area (entered and exited, moved, active in the active application) over the bounds.
    void commonTracking();
    // Whether enter, leave, move and new values change the alpha.
    virtual bool fades() const { return true; }
    void animateAlpha(double to, double seconds);
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent*) override;
    virtual void drawKnob(QPainter& painter) = 0;
    // Draws the platform's own knob under the rounded one.
    void drawBaseKnob(QPainter& painter);

  private:
    double _alphaValue = 1;
    QGraphicsOpacityEffect* _effect = nullptr;
    QPointer<QPropertyAnimation> _animation;
};

class ZKScroller : public OverlayScrollerBase {
    Q_OBJECT
  public:
    explicit ZKScroller(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
    ZKScroller(const QRectF& frame, Qt::Orientation orientation, QWidget* parent);

    bool isAutoShow() const { return _isAutoShow; }
    // YES turns every fade off: the scroller keeps whatever alpha it has.
    void setIsAutoShow(bool value) { _isAutoShow = value; }

    void fadeOut() override;
    double scrollerWidth() const override { return scrollerWidthForControlSize(0, 0); }
    // 15 for every control size and style.
    static double scrollerWidthForControlSize(int controlSize, int scrollerStyle);
    // True only for this class itself, not for a subclass.
    virtual bool isCompatibleWithOverlayScrollers() const;

  protected:
    bool fades() const override { return !_isAutoShow; }
    void drawKnob(QPainter& painter) override;

  private:
    void commonInitializer();
    bool _isAutoShow = false;
};

class QVScroller : public OverlayScrollerBase {
    Q_OBJECT
  public:
    explicit QVScroller(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
    QVScroller(const QRectF& frame, Qt::Orientation orientation, QWidget* parent);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    // The width of every QVScroller (10 until changed).
    static double lineWidth();
    static void setLineWidth(double width);

    // Does nothing: a QVScroller stays shown.
    void fadeOut() override {}
    double scrollerWidth() const override { return scrollerWidthForControlSize(0, 0); }
    static double scrollerWidthForControlSize(int controlSize, int scrollerStyle);
    virtual bool isCompatibleWithOverlayScrollers() const;
    // The knob rectangle as it is filled: a rectangle above or left of the scroller is pulled in, 10 long.
    static QRectF knobFillRect(const QRectF& knob);

  protected:
    void drawKnob(QPainter& painter) override;

  private:
    void commonInitializer();
    QColor _color;
};
