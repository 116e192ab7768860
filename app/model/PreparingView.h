// What the presentation area shows while the selection is being prepared off the main thread: the busy
// pointer over the area from the start, and after a second a label saying what is being prepared and how
// far it is, centred across the area: under what stands in its middle (the empty state) while that shows,
// else in the middle. Main thread only.
//
// Ownership: the label is a child of the area; the view is owned by the controller's state.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "model/BackgroundWork.h"

class QLabel;
class QWidget;

namespace presentation {

// The label's text for a step and how far it is (localized).
QString preparingText(const kiv::JobProgress& progress);

class PreparingView : public QObject {
    Q_OBJECT
  public:
    // The label shows once the preparation has lasted this long.
    static constexpr int kLabelAfterMs = 1000;

    PreparingView();
    ~PreparingView() override;

    // The area the pointer and the label belong to (the presentation area); above: a view inside it that
    // the label stands under while it is visible (null: none).
    void setArea(QWidget* area, QWidget* above = nullptr);
    // The preparation under way, asked for again every tenth of a second while it runs: nothing when
    // none runs; else what it is doing and how long it has run (ms).
    using Source = std::function<std::optional<std::pair<kiv::JobProgress, qint64>>()>;
    void setSource(Source source) { _source = std::move(source); }
    // Looks at the source now (call when the work under way changed).
    void update();

    bool pointerBusy() const { return _busy; }
    // The label while shown, else null.
    QLabel* label() const;

  private:
    void place();

    QPointer<QWidget> _area;
    QPointer<QWidget> _above;
    QPointer<QLabel> _label;
    Source _source;
    QTimer _tick;
    bool _busy = false;
};

} // namespace presentation
