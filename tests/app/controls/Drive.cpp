/*
 * Gives tests a Scene: a parentless QWidget sized by kiv::setFrame that serves as the window, plus
 * helpers that map view points into root coordinates and send QTest mouse events to its window
 * handle. show must come first, since Qt creates that handle only once the widget is shown.
 */
#include "Drive.h"

#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace kivtest {

Scene::Scene(const QSizeF& size) : root(std::make_unique<QWidget>()) {
    kiv::setFrame(root.get(), QRectF(QPointF(0, 0), size));
}

void Scene::show() {
    root->show();
    root->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    move(outside());
}

QWindow* Scene::win() const {
    return root->windowHandle();
}

QPoint Scene::at(const QWidget* view, const QPointF& qtPoint) const {
    return view->mapTo(root.get(), qtPoint).toPoint();
}

QPoint Scene::centre(const QWidget* view) const {
    return at(view, QPointF(view->width() / 2.0, view->height() / 2.0));
}

QPoint Scene::outside() const {
    // Two in from the right and one down from the top: an 800-wide root gives (798, 1).
    return QPoint(root->width() - 2, 1);
}

void Scene::move(const QPoint& p) {
    QTest::mouseMove(win(), p);
}

void Scene::press(const QPoint& p, Qt::MouseButton button) {
    QTest::mousePress(win(), button, {}, p);
}

void Scene::release(const QPoint& p, Qt::MouseButton button) {
    QTest::mouseRelease(win(), button, {}, p);
}

void Scene::click(const QPoint& p, Qt::MouseButton button) {
    QTest::mouseClick(win(), button, {}, p);
}

void Scene::doubleClick(const QPoint& p) {
    QTest::mouseDClick(win(), Qt::LeftButton, {}, p);
}

void settle(double seconds) {
    QObject marker;
    bool done = false;
    // With seconds 0.3 the marker fires after 0.6 s, and the wait gives up after 600 + 10000 ms.
    kiv::performAfterDelay(&marker, "settle", seconds * 2, [&done] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, int(seconds * 2000) + 10000));
}

} // namespace kivtest
