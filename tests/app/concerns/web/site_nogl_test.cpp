// A site item in the program's window on an X server without OpenGL (no GLX or EGL, as on VNC, some
// virtual machines and remote X; the runner sets QT_XCB_GL_INTEGRATION=none and leaves Qt Quick's
// backend unchosen): the page is shown and drawn on screen, and the window goes on drawing.
#include "TestDisplay.h"
#include "site_fixture.h"

#include "shell/MainInterface.h"
#include "platform/defaults/UserDefaults.h"
#include "concerns/web/SiteWebView.h"
#include "window/ViewController.h"

#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "NDFPackage.h"
#include "WebViewTestHelpers.h"

namespace {

using webtest::js;
using webtest::kLoadMs;

TEST(SiteWithoutOpenGL, TheSiteIsDrawnAndTheWindowKeepsDrawing) {
    ASSERT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "none");
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"));
    QTemporaryDir dir;
    const QString zip = dir.filePath("demo.zip"), package = dir.filePath("site.kiv");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), sitefixture::demoSite()), "");
    ASSERT_EQ(sitefixture::kivpack({"-o", package, "--name", "demo.site", zip}), "");

    kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
    std::unique_ptr<MainInterface> ui = MainInterface::load();
    ViewController* vc = ui->controller;
    QStringList alerts;
    vc->dialogs().alert = [&](const QString&, const QString& m, const QString&) { alerts << m; };
    ui->window->resize(1000, 680);
    ui->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window.get()));

    vc->addfileWithFilelist({package});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return vc->webView() && vc->webView()->url().path().endsWith(QStringLiteral("/index.html")); },
        kLoadMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return js(vc->webView(), "document.readyState == 'complete' && "
                                     "Array.from(document.images).every(i => i.complete)")
                .toBool();
        },
        kLoadMs));

    // On screen: the page's colour fills the web view.
    const QWidget* view = vc->webView();
    const QRect area(view->mapTo(ui->window.get(), QPoint(0, 0)), view->size());
    int page = 0, samples = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage img = kivtest::windowShot(ui->window.get(), "site-without-gl");
            page = samples = 0;
            for (int y = area.top() + 2; y < area.bottom() - 2; y += 7)
                for (int x = area.left() + 2; x < area.right() - 2; x += 7) {
                    const QColor c = img.pixelColor(x, y);
                    page += c.red() < 6 && c.green() < 7 && c.blue() < 8;
                    ++samples;
                }
            return page > samples / 2;
        },
        kLoadMs))
        << page << " of " << samples << " samples show the page";

    // The window goes on drawing around and over the view: a resize and another look.
    ui->window->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->view()->width() == 900; }, kLoadMs));
    QTest::qWait(300);
    EXPECT_FALSE(kivtest::windowShot(ui->window.get(), "site-without-gl-resized").isNull());
    EXPECT_EQ(alerts, QStringList());
    ui.reset();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

} // namespace
