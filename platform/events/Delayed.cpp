/*
 * Delayed calls are single-shot QTimers made children of their target, tagged with a selector name
 * and a pending flag. cancel and hasPendingPerformRequest find them among the target's direct
 * children by those properties. postToMain queues closures through QMetaObject::invokeMethod.
 */
#include "platform/events/Delayed.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <cmath>

namespace kiv {
namespace {
constexpr const char* kSelector = "_kivSelector";
}

void performAfterDelay(QObject* target, const char* selector, double seconds, std::function<void()> fn) {
    if (!target || !fn) return;
    auto* timer = new QTimer(target);
    timer->setSingleShot(true);
    timer->setProperty(kSelector, QByteArray(selector ? selector : ""));
    timer->setProperty("_kivPending", true);
    // NaN, infinite and negative delays run as soon as possible; 2.5 s gives 2500 ms, and the
    // result is capped below the int range.
    double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    timer->setInterval(static_cast<int>(std::min(ms, 2.0e9)));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
        // No longer pending: a cancel from inside fn must not find it.
        timer->setProperty("_kivPending", false);
        timer->deleteLater();
        fn();
    });
    timer->start();
}

static void cancel(QObject* target, const char* selector) {
    if (!target) return;
    for (QTimer* t : target->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        // A stopped timer stays a child until deleteLater runs, so the flag, not its presence,
        // tells what is still pending.
        if (!t->property("_kivPending").toBool()) continue;
        if (selector && t->property(kSelector).toByteArray() != QByteArray(selector)) continue;
        t->stop();
        t->setProperty("_kivPending", false);
        t->deleteLater();
    }
}

void cancelPreviousPerformRequests(QObject* target) {
    cancel(target, nullptr);
}

void cancelPreviousPerformRequests(QObject* target, const char* selector) {
    // A null selector here matches only requests made with a null or empty one, unlike the
    // one-argument overload, which matches all.
    cancel(target, selector ? selector : "");
}

bool hasPendingPerformRequest(const QObject* target, const char* selector) {
    if (!target) return false;
    for (QTimer* t : target->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->property("_kivPending").toBool() &&
            t->property(kSelector).toByteArray() == QByteArray(selector))
            return true;
    return false;
}

void postToMain(std::function<void()> fn) {
    // Without an application object the call is dropped.
    if (!fn || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void postToMain(QObject* context, std::function<void()> fn) {
    if (!fn || !context) return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace kiv
