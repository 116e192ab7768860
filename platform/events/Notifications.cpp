/*
 * Observers live in one process-wide vector; each holds a QPointer to its object, so a destroyed
 * observer is skipped and pruned on the next post or removal.
 */
#include "platform/events/Notifications.h"

#include <QPointer>
#include <vector>

namespace kiv {
namespace {

struct Observer {
    QPointer<QObject> object;
    QString name;
    std::function<void()> fn;
};

std::vector<Observer>& observers() {
    static std::vector<Observer> list;
    return list;
}

} // namespace

void NotificationCenter::addObserver(QObject* observer, const QString& name, std::function<void()> fn) {
    if (!observer || !fn) return;
    observers().push_back({observer, name, std::move(fn)});
}

void NotificationCenter::removeObserver(QObject* observer) {
    // Also prunes entries whose object is already gone.
    std::erase_if(observers(), [observer](const Observer& o) { return !o.object || o.object == observer; });
}

void NotificationCenter::post(const QString& name) {
    std::erase_if(observers(), [](const Observer& o) { return !o.object; });
    // Observers may add or remove observers: run a copy, skipping those that died meanwhile.
    std::vector<Observer> copy = observers();
    // Matching is by exact name; the same observer added twice runs twice.
    for (const Observer& o : copy)
        if (o.object && o.name == name) o.fn();
}

} // namespace kiv
