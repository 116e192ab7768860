// Tracking areas as AppKit has them: geometric enter, exit and move reports, computed from the
// pointer position alone. Qt's own enter and leave follow occlusion and arrive after a release,
// which AppKit's do not. Main thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <list>
#include <optional>

class QWidget;

namespace kiv {

enum TrackingAreaOptions : unsigned {
    TrackingMouseEnteredAndExited = 0x01,
    TrackingMouseMoved = 0x02,
    TrackingCursorUpdate = 0x04,
    TrackingActiveWhenFirstResponder = 0x10,
    TrackingActiveInKeyWindow = 0x20,
    TrackingActiveInActiveApp = 0x40,
    TrackingActiveAlways = 0x80,
    TrackingAssumeInside = 0x100,
    TrackingInVisibleRect = 0x200,
    TrackingEnabledDuringMouseDrag = 0x400,
};

// One area over a rectangle of its owner. The owner owns it (it is a child object of the owner).
// Reports give the pointer position in the owner's Qt coordinates.
//
// The first report depends on where the pointer was when the area came into use: an area that starts
// under the pointer reports nothing until the pointer leaves (an exit) and comes back, unless
// TrackingAssumeInside is set, which always starts inside. When its window becomes active with the
// pointer inside an area not yet inside, the area reports the enter. Without TrackingEnabledDuringMouseDrag,
// enter and exit wait until the buttons are released (and arrive before the release reaches any view).
class TrackingArea : public QObject {
    Q_OBJECT
  public:
    // rect: in the owner's own coordinates (origin bottom left unless the owner is flipped);
    // ignored with TrackingInVisibleRect, which follows the owner's bounds.
    TrackingArea(QWidget* owner, const QRectF& rect, unsigned options);
    ~TrackingArea() override;

    // Takes the area out of use at once (it reports nothing from now on, also later in the report under
    // way) and deletes it later, so it may be called from the area's own report. Constant time, as is
    // deleting an area.
    void remove();
    bool isRemoved() const { return _removed; }

    std::function<void(const QPointF&)> mouseEntered;
    std::function<void(const QPointF&)> mouseExited;
    std::function<void(const QPointF&)> mouseMoved;

    unsigned options() const { return _options; }
    bool isInside() const { return _inside; }

    // Re-evaluates every area against the last pointer position (after views moved or were hidden).
    static void updateAll();

  private:
    friend class TrackingDispatcher;
    bool isActive() const;
    bool contains(const std::optional<QPointF>& global) const;
    void activated(const std::optional<QPointF>& global);
    void evaluate(const std::optional<QPointF>& global, const std::optional<QPointF>& previous,
                  bool dragging);

    // Out of the dispatcher's list, at once and in constant time.
    void unregister();

    QWidget* _owner;
    QRectF _rect;
    unsigned _options;
    bool _known = false;
    bool _inside = false;
    bool _removed = false;
    // Where the area stands in the dispatcher's list, while it is in it.
    std::list<TrackingArea*>::iterator _entry;
};

} // namespace kiv
