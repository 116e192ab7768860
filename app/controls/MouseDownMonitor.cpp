/*
 * Passes left and right presses in the program's windows to every live MouseDownMonitor through
 * one application event filter, which is created on first use and never deleted. Monitors are
 * called in the order they registered, and once one of them swallows the press, the rest are
 * skipped. The dispatcher remembers each swallowed button so that it can eat that button's double
 * click and release too.
 */
#include "controls/MouseDownMonitor.h"

#include "platform/events/AppEventFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <vector>

class MouseDownDispatcher : public QObject {
  public:
    // Created by the first monitor's constructor, which therefore needs the application object to
    // exist.
    static MouseDownDispatcher& instance() {
        static MouseDownDispatcher* d = [] {
            auto* p = new MouseDownDispatcher;
            QCoreApplication::instance()->installEventFilter(p);
            return p;
        }();
        return *d;
    }

    std::vector<MouseDownMonitor*> monitors;
    Qt::MouseButtons swallowed;

    bool eventFilter(QObject* obj, QEvent* ev) override {
        // The event's kind first: the object is looked at only for mouse buttons.
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (!kiv::isApplicationWindow(obj)) return false;
            break;
        default:
            return false;
        }
        switch (ev->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(ev);
            if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton) return false;
            // Iterates over a guarded copy, because a handler may delete monitors, and deleting
            // one erases it from the vector.
            std::vector<QPointer<MouseDownMonitor>> copy(monitors.begin(), monitors.end());
            bool swallow = false;
            for (auto& m : copy) {
                if (!m || swallow) continue;
                auto handler = m->_handler; // the handler may delete its monitor
                if (handler && handler(me)) swallow = true;
            }
            if (swallow) swallowed |= me->button();
            return swallow;
        }
        case QEvent::MouseButtonDblClick:
            return swallowed.testFlag(static_cast<QMouseEvent*>(ev)->button());
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(ev);
            // A button's flag is cleared by its next release, so each swallowed press also
            // swallows the release that follows it.
            if (!swallowed.testFlag(me->button())) return false;
            swallowed &= ~me->button();
            return true;
        }
        default:
            return false;
        }
    }
};

MouseDownMonitor::MouseDownMonitor(QObject* owner, std::function<bool(QMouseEvent*)> handler)
    : QObject(owner), _handler(std::move(handler)) {
    MouseDownDispatcher::instance().monitors.push_back(this);
}

MouseDownMonitor::~MouseDownMonitor() {
    std::erase(MouseDownDispatcher::instance().monitors, this);
}
