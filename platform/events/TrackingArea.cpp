#include "platform/events/TrackingArea.h"

#include "platform/events/AppEventFilter.h"
#include "platform/geometry/Frame.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <list>
#include <vector>

namespace kiv {

// Watches the pointer at the level of the windows, before any view sees the event.
class TrackingDispatcher : public QObject {
  public:
    static TrackingDispatcher& instance() {
        static TrackingDispatcher* d = [] {
            auto* p = new TrackingDispatcher;
            p->lastPos = QPointF(QCursor::pos());
            qApp->installEventFilter(p);
            return p;
        }();
        return *d;
    }

    // In the order made; an area knows its place, so leaving it costs the same however many there are.
    std::list<TrackingArea*> areas;

    // The areas of a window that became active: the pointer inside one is an enter.
    void activated(QWidget* window) {
        std::vector<QPointer<TrackingArea>> copy(areas.begin(), areas.end());
        for (auto& a : copy)
            if (a && !a->_removed && a->_owner->window() == window) a->activated(lastPos);
    }
    std::optional<QPointF> lastPos;
    QPointer<QObject> pointerWindow; // the window the pointer was last seen in
    bool dragging = false;

    void dispatch(const std::optional<QPointF>& pos) {
        std::optional<QPointF> previous = lastPos;
        lastPos = pos;
        // Handlers may add or remove areas: walk a guarded copy. An area made meanwhile waits for the
        // next report; one removed meanwhile reports nothing more.
        std::vector<QPointer<TrackingArea>> copy(areas.begin(), areas.end());
        for (auto& a : copy)
            if (a && !a->_removed) a->evaluate(pos, previous, dragging);
    }

    bool eventFilter(QObject* obj, QEvent* ev) override {
        // The event's kind first: the object is looked at only for the kinds this filter follows.
        switch (ev->type()) {
        case QEvent::WindowActivate:
            if (isTopLevelWidget(obj)) activated(static_cast<QWidget*>(obj));
            return false;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
            if (!isApplicationWindow(obj)) return false;
            break;
        default:
            return false;
        }
        switch (ev->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(ev);
            dragging = me->buttons() != Qt::NoButton;
            pointerWindow = obj;
            dispatch(me->globalPosition());
            break;
        }
        case QEvent::Enter:
            pointerWindow = obj;
            dispatch(static_cast<QEnterEvent*>(ev)->globalPosition());
            break;
        case QEvent::Leave:
            // A late leave of a window the pointer already left for another one changes nothing.
            if (!pointerWindow || pointerWindow == obj) {
                pointerWindow = nullptr;
                dispatch(std::nullopt);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

// Watching starts with the application, so an area made later knows where the pointer was.
static void startWatching() {
    TrackingDispatcher::instance();
}
Q_COREAPP_STARTUP_FUNCTION(startWatching)

TrackingArea::TrackingArea(QWidget* owner, const QRectF& rect, unsigned options)
    : QObject(owner), _owner(owner), _rect(rect), _options(options) {
    auto& d = TrackingDispatcher::instance();
    _entry = d.areas.insert(d.areas.end(), this);
    if (options & TrackingAssumeInside) {
        _known = true;
        _inside = true;
    }
}

TrackingArea::~TrackingArea() {
    unregister();
}

void TrackingArea::unregister() {
    if (_removed) return;
    _removed = true;
    TrackingDispatcher::instance().areas.erase(_entry);
}

void TrackingArea::remove() {
    if (_removed) return;
    unregister();
    deleteLater();
}

void TrackingArea::updateAll() {
    auto& d = TrackingDispatcher::instance();
    d.dispatch(d.lastPos);
}

bool TrackingArea::isActive() const {
    if (_options & TrackingActiveAlways) return true;
    QWidget* win = _owner->window();
    if (_options & TrackingActiveInKeyWindow) return win && win->isActiveWindow();
    if (_options & (TrackingActiveInActiveApp | TrackingActiveWhenFirstResponder))
        return QApplication::activeWindow() != nullptr;
    return false;
}

bool TrackingArea::contains(const std::optional<QPointF>& global) const {
    if (!global || !_owner->isVisible()) return false;
    QRectF r = (_options & TrackingInVisibleRect) ? QRectF(_owner->rect()) : qtRectInView(_owner, _rect);
    QPointF local = _owner->mapFromGlobal(*global);
    return local.x() >= r.left() && local.x() < r.right() && local.y() >= r.top() && local.y() < r.bottom();
}

void TrackingArea::activated(const std::optional<QPointF>& global) {
    // Anything else is left to the next evaluation (an exit there is reported as usual).
    if (!isActive() || (_known && _inside) || !contains(global)) return;
    _known = true;
    _inside = true;
    if ((_options & TrackingMouseEnteredAndExited) && mouseEntered)
        mouseEntered(_owner->mapFromGlobal(*global));
}

void TrackingArea::evaluate(const std::optional<QPointF>& global, const std::optional<QPointF>& previous,
                            bool dragging) {
    if (!isActive()) return;
    if (!_known) {
        _known = true;
        _inside = contains(previous);
    }
    QPointer<TrackingArea> self(this);
    bool inside = contains(global);
    QPointF local = global ? _owner->mapFromGlobal(*global) : QPointF();
    bool report = (_options & TrackingMouseEnteredAndExited) != 0;
    if (inside != _inside && (!dragging || (_options & TrackingEnabledDuringMouseDrag))) {
        _inside = inside;
        if (report) {
            if (inside && mouseEntered) mouseEntered(local);
            if (!inside && mouseExited) mouseExited(local);
        }
    }
    if (!self || _removed) return;
    if (_inside && inside && (_options & TrackingMouseMoved) && mouseMoved && global) mouseMoved(local);
}

} // namespace kiv
