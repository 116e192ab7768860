/*
 * Identifies an object by comparing its address with the application's own window and top-level
 * widget lists, so the object itself is never dereferenced or cast.
 */
#include "platform/events/AppEventFilter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace kiv {

bool isApplicationWindow(const QObject* object) {
    if (!object) return false;
    for (const QWindow* w : QGuiApplication::allWindows())
        if (static_cast<const QObject*>(w) == object) return true;
    return false;
}

bool isTopLevelWidget(const QObject* object) {
    if (!object) return false;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (static_cast<const QObject*>(w) == object) return true;
    return false;
}

} // namespace kiv
