// Helpers that drive the controls with real mouse events on their window.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>

#include "qt_fixtures.h"

class QWindow;

namespace kivtest {

// An active top-level window of the given size, its root view not flipped (origin bottom left).
// The pointer starts outside every control (at the window's top-right corner).
struct Scene {
    std::unique_ptr<QWidget> root;
    explicit Scene(const QSizeF& size = QSizeF(800, 600));
    // Shows the window and makes it the active (key) window.
    void show();
    QWindow* win() const;
    // A point given in a view's Qt coordinates, in window coordinates.
    QPoint at(const QWidget* view, const QPointF& qtPoint) const;
    // The centre of a view, in window coordinates.
    QPoint centre(const QWidget* view) const;
    void move(const QPoint& p);
    void press(const QPoint& p, Qt::MouseButton button = Qt::LeftButton);
    void release(const QPoint& p, Qt::MouseButton button = Qt::LeftButton);
    void click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton);
    // A second press that the platform reports as a double click.
    void doubleClick(const QPoint& p);
    QPoint outside() const;
};

// Waits until every delayed message scheduled with up to `seconds` of delay before this call has run:
// a marker scheduled now with twice the delay runs after them.
void settle(double seconds);

} // namespace kivtest
