// Named notifications inside the program, as the default notification center has them.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kiv {

class NotificationCenter {
  public:
    // fn runs for every post of name until observer is destroyed or removed.
    static void addObserver(QObject* observer, const QString& name, std::function<void()> fn);
    static void removeObserver(QObject* observer);
    // Runs the observers of name in the order they were added.
    static void post(const QString& name);
};

} // namespace kiv
