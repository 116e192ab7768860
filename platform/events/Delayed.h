// Delayed messages that can be cancelled, and ordered hand-over to the main thread.
#pragma once

#include <QObject>
#include <functional>

namespace kiv {

// Main thread. Runs fn once after the delay unless cancelled. The pending message belongs to
// target: it is dropped when target is destroyed. selector names it for cancelling.
void performAfterDelay(QObject* target, const char* selector, double seconds, std::function<void()> fn);
// Main thread. Cancels every pending message of target, or only those named selector.
void cancelPreviousPerformRequests(QObject* target);
void cancelPreviousPerformRequests(QObject* target, const char* selector);
bool hasPendingPerformRequest(const QObject* target, const char* selector);

// Any thread. Queues fn to run on the main thread; calls run in the order they were posted from one
// thread. With a context object (living on the main thread), the call is dropped if it died first.
void postToMain(std::function<void()> fn);
void postToMain(QObject* context, std::function<void()> fn);

} // namespace kiv
