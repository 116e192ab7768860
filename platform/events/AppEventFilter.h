// For the application-wide event filters: they see every object of the process, also those of
// libraries built without run-time type information (Qt WebEngine's views), which must not be asked
// anything (UndefinedBehaviorSanitizer cannot verify their virtual tables). These tell what an object
// is by its address alone. Main thread only.
#pragma once

class QObject;

namespace kiv {

// One of the application's windows (QWindow).
bool isApplicationWindow(const QObject* object);
// One of the application's top-level widgets.
bool isTopLevelWidget(const QObject* object);

} // namespace kiv
