/*
 * Tests the delayed-call helpers: requests keyed by a target object and a name, cancelling by name
 * or for the whole target, dropping requests when the target dies, and postToMain ordering across
 * threads. Closures run only while the tests wait on the Qt event loop in qWait or qWaitFor.
 */
#include "platform/events/Delayed.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kiv;

TEST(Delayed, RunsOnceUnlessCancelled) {
    QObject target;
    int refresh = 0, click = 0, other = 0;
    performAfterDelay(&target, "refreshView", 0.01, [&] { ++refresh; });
    performAfterDelay(&target, "mouseLeftDown", 0.01, [&] { ++click; });
    performAfterDelay(&target, "other", 0.01, [&] { ++other; });
    cancelPreviousPerformRequests(&target, "mouseLeftDown");
    EXPECT_FALSE(hasPendingPerformRequest(&target, "mouseLeftDown"));
    EXPECT_TRUE(hasPendingPerformRequest(&target, "refreshView"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh == 1 && other == 1; }, 5000));
    // The extra wait shows that nothing runs a second time.
    QTest::qWait(30);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(click, 0);

    performAfterDelay(&target, "a", 0.01, [&] { ++click; });
    performAfterDelay(&target, "b", 0.01, [&] { ++click; });
    // Without a name, every request of the target is cancelled.
    cancelPreviousPerformRequests(&target);
    QTest::qWait(40);
    EXPECT_EQ(click, 0);
}

TEST(Delayed, DiesWithItsTargetAndMayCancelItselfWhileRunning) {
    int calls = 0;
    {
        QObject target;
        // The target is destroyed before the event loop turns, so this request never runs.
        performAfterDelay(&target, "x", 0.0, [&] { ++calls; });
    }
    QObject target;
    performAfterDelay(&target, "x", 0.0, [&] {
        ++calls;
        cancelPreviousPerformRequests(&target);
        performAfterDelay(&target, "x", 0.0, [&] { calls += 10; });
    });
    // 11 is one run of the surviving request plus the 10 from the request it scheduled, so a
    // cancel made inside a running request does not touch a request added after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 11; }, 5000));
}

TEST(Delayed, PostToMainKeepsOrderAndRunsOnTheMainThread) {
    std::vector<int> seen;
    bool allOnMain = true;
    QThread* mainThread = QThread::currentThread();
    // 200 posts from one worker thread must arrive in order and run on the main thread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            postToMain([&, i] {
                allOnMain = allOnMain && QThread::currentThread() == mainThread;
                seen.push_back(i);
            });
    }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 200; }, 5000));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnMain);

    int dropped = 0;
    auto* context = new QObject;
    // Deleting the context before the event loop runs drops the closure.
    postToMain(context, [&] { ++dropped; });
    delete context;
    QTest::qWait(20);
    EXPECT_EQ(dropped, 0);
}
