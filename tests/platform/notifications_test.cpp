/*
 * Checks that observers registered under a name run on each post of that name, and stop running
 * once their object is destroyed or passed to removeObserver.
 */
#include "platform/events/Notifications.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

TEST(Notifications, ObserversRunByNameUntilTheirObjectDies) {
    QStringList heard;
    auto first = std::make_unique<QObject>();
    QObject second;
    NotificationCenter::addObserver(first.get(), "A", [&] { heard << "first A"; });
    NotificationCenter::addObserver(&second, "A", [&] { heard << "second A"; });
    NotificationCenter::addObserver(&second, "B", [&] { heard << "second B"; });
    NotificationCenter::post("A");
    // Destroying first must drop its observer, so the second post of A reaches only second.
    first.reset();
    NotificationCenter::post("A");
    NotificationCenter::removeObserver(&second);
    NotificationCenter::post("A");
    NotificationCenter::post("B");
    EXPECT_EQ(heard, QStringList({"first A", "second A", "second A"}));
}
