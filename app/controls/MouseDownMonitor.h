// A local monitor of left and right mouse-downs in the program's windows: an application event filter
// that acts once per event (at the window, before any view sees it). A handler that swallows a press
// also swallows that button's double click and release. The monitor belongs to its owner: it is removed
// when the owner dies, or earlier by deleting it. Main thread only.
#pragma once

#include <QObject>
#include <functional>

class QMouseEvent;

class MouseDownMonitor : public QObject {
    Q_OBJECT
  public:
    // handler: true swallows the event. It may delete the monitor.
    MouseDownMonitor(QObject* owner, std::function<bool(QMouseEvent* event)> handler);
    ~MouseDownMonitor() override;

  private:
    friend class MouseDownDispatcher;
    std::function<bool(QMouseEvent*)> _handler;
};
