// WTProgressSlider: the playback-position bar and the upright speed and volume sliders. Three picture
// views of its own (back track, tint, thumb); horizontal when wider than high, else vertical. Not flipped:
// a vertical slider's progress 0 is at the bottom. Main thread only.
#pragma once

#include "controls/TextLabel.h"
#include "controls/WeakDelegate.h"

#include <QPointer>
#include <QWidget>

class PictureView;

class WTProgressSlider;

// Every operation is optional: the slider sends one only when respondsTo answers true for it.
class WTProgressSliderDelegate {
  public:
    enum Operation { MouseUpForProgressSlider, MouseDownForProgressSlider, ProgressForProgressSlider };
    virtual ~WTProgressSliderDelegate() = default;
    virtual bool respondsTo(Operation) const { return false; }

    // On mouse-up, with the stored progress.
    virtual void actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) {}
    // On mouse-down, with the progress before the click moves the thumb.
    virtual void actionMouseDownForProgressSliderBlock(WTProgressSlider* slider, float progress) {}
    // After each drag step, with the new progress.
    virtual void actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) {}
};

class WTProgressSlider : public QWidget {
    Q_OBJECT
  public:
    WTProgressSlider(const QRectF& frame, QWidget* parent = nullptr);
    ~WTProgressSlider() override;

    // Moves the slider (in its parent's coordinates), then places the thumb and the tint again.
    void setFrame(const QRectF& frame);

    bool disable() const { return _disable; }
    void setDisable(bool value) { _disable = value; }
    bool isver() const { return _isver; }
    void setIsver(bool value) { _isver = value; }
    bool tickrefresh() const { return _tickrefresh; }
    // YES fits the thumb to its picture, centred along the long axis.
    void setTickrefresh(bool value);
    float minValue() const { return _minValue; }
    void setMinValue(float value) {
        _minValue = value;
        placeValueLabel();
    }
    float maxValue() const { return _maxValue; }
    void setMaxValue(float value) {
        _maxValue = value;
        placeValueLabel();
    }
    float progress() const { return _progress; }
    // Stores the value unchanged and places the thumb and the tint, clamped to the track. A non-finite
    // value (an unknown duration) is stored as 0.
    void setProgress(float progress);
    PictureView* progressBackView() const { return _progressBackView; }
    PictureView* progressTintView() const { return _progressTintView; }
    PictureView* tickMarkView() const { return _tickMarkView; }
    WTProgressSliderDelegate* delegate() const { return _delegate.get(); }
    void setDelegate(WTProgressSliderDelegate* delegate) { _delegate.set(delegate); }

    // Wider than high.
    bool isHorizontal() const;
    // The value the vertical kind shows: minValue + (maxValue - minValue) * progress, one decimal.
    QString valueText() const;
    // Where the vertical kind shows its value: a label beside the slider in the slider's parent, its
    // lower left 20 points above the slider's top edge and moved inside the parent where that lies
    // outside it (a child cannot draw outside its own bounds). Null for the horizontal and the square
    // kinds and without a parent. Owned by the slider.
    TextLabel* valueLabel() const { return _valueLabel; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void placeForFrame();
    void dragStep(const QPointF& qtPosition);
    void placeValueLabel();

    bool _disable = false;
    bool _isver = false;
    bool _tickrefresh = false;
    float _minValue = 0;
    float _maxValue = 0;
    float _progress = 0;
    PictureView* _progressBackView = nullptr;
    PictureView* _progressTintView = nullptr;
    PictureView* _tickMarkView = nullptr;
    WeakDelegate<WTProgressSliderDelegate> _delegate;
    QSizeF _placedSize;
    QPointer<TextLabel> _valueLabel;
};
