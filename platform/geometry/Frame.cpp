/*
 * Keeps each widget's floating-point frame, autoresizing mask and flip flag as dynamic properties,
 * and turns frames with a bottom-left or top-left origin into Qt's integer top-left geometry.
 * setFrame stores the frame, hangs one shared resize filter on the parent and sets the Qt geometry
 * from the parent's last known exact size. When a watched widget's size changes, relayoutChildren
 * computes a new frame for each child that has a kept frame, from its mask, and places it; that
 * placing in turn relayouts the child's own children. Each resize starts from the kept frames, not
 * the rounded Qt geometry, so rounding errors do not add up.
 */
#include "platform/geometry/Frame.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kiv {
namespace {

constexpr const char* kFrame = "_kivFrame";
constexpr const char* kMask = "_kivMask";
constexpr const char* kFlipped = "_kivFlipped";
constexpr const char* kKnownSize = "_kivKnownSize";
constexpr const char* kWatched = "_kivWatched";

// Whole pixels; a value that is not finite counts as 0 and a huge one is held far outside any screen,
// so no frame can overflow the integer geometry.
int edge(double v) {
    if (!std::isfinite(v)) return 0;
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(std::clamp(v, -1.0e8, 1.0e8) + 0.5));
}

// The parent's size in floating point: its kept frame's size while its Qt size still matches it.
QSizeF exactSize(const QWidget* w) {
    QVariant f = w->property(kFrame);
    if (f.isValid()) {
        QRectF r = f.toRectF();
        // For example, a kept frame at x 0.3, width 10.4 has edges 0 and 11, so width 11. If the
        // widget is 11 wide, 10.4 is returned; if not, the widget was resized by other means and
        // its Qt size wins.
        QSize rounded(edge(r.x() + r.width()) - edge(r.x()), edge(r.y() + r.height()) - edge(r.y()));
        if (rounded == w->size()) return r.size();
    }
    return QSizeF(w->size());
}

void relayoutChildren(QWidget* parent);

class ParentWatcher : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        // Returning false lets the resize event still reach the widget.
        if (ev->type() == QEvent::Resize && obj->isWidgetType()) relayoutChildren(static_cast<QWidget*>(obj));
        return false;
    }
};

ParentWatcher& watcher() {
    // One filter object, created on first use and kept for the life of the process, serves every
    // watched parent.
    static ParentWatcher* w = new ParentWatcher;
    return *w;
}

void watch(QWidget* parent) {
    // The flag stops the filter from being installed twice. The size recorded here is what the
    // first later resize is compared against.
    if (parent->property(kWatched).toBool()) return;
    parent->setProperty(kWatched, true);
    parent->setProperty(kKnownSize, exactSize(parent));
    parent->installEventFilter(&watcher());
}

void place(QWidget* view, const QRectF& f) {
    view->setProperty(kFrame, f);
    QWidget* parent = view->parentWidget();
    if (!parent || view->isWindow()) {
        view->setGeometry(
            QRect(edge(f.x()), edge(f.y()), std::max(0, edge(f.width())), std::max(0, edge(f.height()))));
    } else {
        watch(parent);
        // Uses the known size rather than the current one. relayoutChildren updates the known size
        // before placing children, so during a relayout this reads the new height.
        double ph = parent->property(kKnownSize).toSizeF().height();
        view->setGeometry(qtGeometry(f, ph, isFlipped(parent)));
    }
    // The view's own size may have changed, so its children follow at once. The later Qt resize
    // event then finds the size already known and stops.
    relayoutChildren(view);
}

void relayoutChildren(QWidget* parent) {
    if (!parent->property(kWatched).toBool()) return;
    QSizeF oldSize = parent->property(kKnownSize).toSizeF();
    QSizeF newSize = exactSize(parent);
    // The comparison is exact: an unchanged size means no relayout.
    if (oldSize == newSize) return;
    // Stored before the loop so that place converts each child with the new height.
    parent->setProperty(kKnownSize, newSize);
    for (QObject* o : parent->children()) {
        if (!o->isWidgetType()) continue;
        QWidget* child = static_cast<QWidget*>(o);
        if (child->isWindow()) continue;
        QVariant f = child->property(kFrame);
        if (!f.isValid()) continue;
        // A child with mask 0 is placed again too. Its frame stays the same, but in an unflipped
        // parent its Qt top moves with the parent's height, which keeps the origin at the bottom
        // left.
        place(child, resizedFrame(f.toRectF(), autoresizingMask(child), oldSize, newSize));
    }
}

} // namespace

void setFlipped(QWidget* view, bool flipped) {
    view->setProperty(kFlipped, flipped);
}

bool isFlipped(const QWidget* view) {
    return view && view->property(kFlipped).toBool();
}

void setFrame(QWidget* view, const QRectF& f) {
    if (view) place(view, f);
}

QRectF frame(const QWidget* view) {
    QVariant f = view->property(kFrame);
    if (f.isValid()) return f.toRectF();
    QRectF g(view->geometry());
    QWidget* parent = view->parentWidget();
    if (!parent || view->isWindow() || isFlipped(parent)) return g;
    // In an unflipped parent the y axis is measured from the bottom. For example, a parent 300
    // high with Qt y 20 and height 50 gives frame y 230.
    return QRectF(g.x(), parent->height() - g.y() - g.height(), g.width(), g.height());
}

QRectF bounds(const QWidget* view) {
    return QRectF(QPointF(0, 0), frame(view).size());
}

QRect qtGeometry(const QRectF& f, double parentHeight, bool parentFlipped) {
    // For example, frame (10.4, 20.6, 30.2, 40.3) in an unflipped parent 100 high has top 39.1.
    // The edges are 10 and 41 across, 39 and 79 down, so the Qt rect is (10, 39, 31, 40).
    double top = parentFlipped ? f.y() : parentHeight - f.y() - f.height();
    int left = edge(f.x()), right = edge(f.x() + f.width());
    int t = edge(top), bottom = edge(top + f.height());
    return QRect(left, t, std::max(0, right - left), std::max(0, bottom - t));
}

QRectF qtRectInView(const QWidget* view, const QRectF& r) {
    if (isFlipped(view)) return r;
    // exactSize keeps the fractional height of a kept frame, so the conversion follows the frame
    // rather than the rounded widget.
    double h = exactSize(view).height();
    return QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height());
}

QPointF pointInView(const QWidget* view, const QPointF& p) {
    if (isFlipped(view)) return p;
    return QPointF(p.x(), exactSize(view).height() - p.y());
}

QPointF qtPointInView(const QWidget* view, const QPointF& p) {
    return pointInView(view, p); // the flip is its own inverse
}

void setAutoresizingMask(QWidget* view, unsigned mask) {
    view->setProperty(kMask, mask);
    // Watching the parent here lets a mask set before any setFrame still apply on the next resize,
    // for children that have a kept frame.
    if (QWidget* parent = view->parentWidget()) watch(parent);
}

unsigned autoresizingMask(const QWidget* view) {
    return view->property(kMask).toUInt();
}

QRectF resizedFrame(const QRectF& f, unsigned mask, const QSizeF& oldSize, const QSizeF& newSize) {
    // Along one axis: the parts are the low margin, the size and the high margin; each flexible one takes
    // the change in proportion to its current length (a negative length counts as none), evenly when
    // none of them has any length.
    auto share = [](unsigned m, unsigned lowBit, unsigned sizeBit, unsigned highBit, double oldParent,
                    double delta, double& origin, double& size) {
        const bool flexible[3] = {(m & lowBit) != 0, (m & sizeBit) != 0, (m & highBit) != 0};
        // The high margin is whatever length the parent has left after origin and size.
        const double length[3] = {origin, size, oldParent - origin - size};
        int parts = 0;
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            if (!flexible[i]) continue;
            ++parts;
            total += std::max(0.0, length[i]);
        }
        // With no flexible part, or no change in size, the axis stays as it is. When every
        // flexible length is zero, each of three flexible parts takes a third of the change.
        if (parts == 0 || delta == 0) return;
        auto part = [&](int i) {
            // For example, a parent going from 100 to 130, with origin 10, size 80 and a mask of
            // width plus max X: total is 90, size gains 30*80/90 ≈ 26.7, and the high margin takes
            // the rest, 3.3. That margin is never stored, only left over.
            return total > 0 ? delta * std::max(0.0, length[i]) / total : delta / parts;
        };
        if (flexible[0]) origin += part(0);
        if (flexible[1]) size += part(1);
    };
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    share(mask, ViewMinXMargin, ViewWidthSizable, ViewMaxXMargin, oldSize.width(),
          newSize.width() - oldSize.width(), x, w);
    share(mask, ViewMinYMargin, ViewHeightSizable, ViewMaxYMargin, oldSize.height(),
          newSize.height() - oldSize.height(), y, h);
    return QRectF(x, y, w, h);
}

} // namespace kiv
