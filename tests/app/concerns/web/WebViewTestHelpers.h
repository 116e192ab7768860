// Helpers of the web-view tests that run on the test X server.
#pragma once

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace webtest {

// How long a page may take to load.
constexpr int kLoadMs = 30000;

// Runs script in the page and waits for its result.
inline QVariant js(QWebEngineView* view, const QString& script) {
    QVariant out;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        out = v;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kLoadMs)) << script.toStdString();
    return out;
}

} // namespace webtest
