// SliderView: the list's slim scroll bar, a track with a rounded grey thumb whose height is the visible
// share of the list. Flipped: y = 0 is the top edge. Main thread only.
#pragma once

#include "controls/WeakDelegate.h"

#include <QWidget>

class SliderViewDelegate {
  public:
    virtual ~SliderViewDelegate() = default;
    // Sent on every drag step: 1 with the thumb at the top of the track, 0 at the bottom.
    virtual void SliderViewProgress(double progress) = 0;
};

class SliderView : public QWidget {
    Q_OBJECT
  public:
    // trackPro: the thumb's height as a share of the slider's height (at most 1).
    SliderView(const QRectF& frame, double trackPro, QWidget* parent = nullptr);

    double progress() const { return _progress; }
    // Moves the thumb; values outside 0..1 place it outside the track. A non-finite value counts as 0.
    void setProgress(double progress);
    double trackPro() const { return _trackPro; }
    void setTrackPro(double share) { _trackPro = share; }
    double diff_y() const { return _diff_y; }
    void setDiff_y(double value) { _diff_y = value; }
    QWidget* trackView() const { return _trackView; }
    void setTrackView(QWidget* view) { _trackView = view; }
    SliderViewDelegate* delegate() const { return _delegate.get(); }
    void setDelegate(SliderViewDelegate* delegate) { _delegate.set(delegate); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double _progress = 0;
    double _trackPro = 0;
    double _diff_y = 0;
    QWidget* _trackView = nullptr;
    WeakDelegate<SliderViewDelegate> _delegate;
};
