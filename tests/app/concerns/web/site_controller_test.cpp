// The site controller on its own, over a root view with the three views it touches and a host of the
// test, on a real X server: a site item of a package made with kivpack is shown in a web view filling the
// content area, with its package and item handed to the host and the toolbar in the transport bar's
// place; an item that cannot be reached is said once (never for a package already said to be gone) and
// leaves the transport bar where it is; the end of the site gives the bar back unless in full screen.
#include "site_fixture.h"

#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/SiteController.h"
#include "concerns/web/SiteWebView.h"
#include "concerns/web/WebToolBar.h"
#include "model/LayoutState.h"
#include "model/Outlets.h"
#include "model/WorkState.h"

#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

#include "NDFErrors.h"
#include "NDFPackage.h"

namespace {

constexpr int kLoadMs = 20000;

class SiteControllerAlone : public ::testing::Test {
  protected:
    void SetUp() override {
        root.resize(900, 600);
        o.leftContentView = new ZYKView(&root);
        kiv::setFrame(o.leftContentView, QRectF(0, 60, 600, 540));
        o.bottomContentView = new ZYKView(&root);
        kiv::setFrame(o.bottomContentView, QRectF(0, 0, 900, 60));
        o.webToolBarView = new kiv::web::WebToolBar(QRectF(0, 0, 900, 60), &root);
        o.webToolBarView->hide();
        SiteHost host;
        host.itemAlert = [this](const QString& m) { alerts << m; };
        host.missingReported = [this](const QString& path) { return path == reportedGone; };
        host.holdItem = [this](presentation::OpenedItem opened) { held = std::move(opened); };
        host.updatePreparing = [] {};
        site.emplace(o, layout, work, std::move(host));
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    void TearDown() override {
        site.reset();
        work.jobs.reset();
        held = {};
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }
    // Shows the item and waits until after has run.
    void show(const std::optional<presentation::PackageKey>& key, const QString& package,
              const QString& item) {
        afters = 0;
        site->show(key, package, item, [this] { ++afters; });
        EXPECT_TRUE(QTest::qWaitFor([this] { return afters > 0; }, kLoadMs));
        EXPECT_EQ(afters, 1);
    }

    QWidget root;
    Outlets o;
    LayoutState layout;
    WorkState work;
    std::optional<SiteController> site;
    QStringList alerts;
    QString reportedGone;
    presentation::OpenedItem held;
    int afters = 0;
};

TEST_F(SiteControllerAlone, AnItemThatCannotBeReachedIsSaidOnceAndLeavesTheBar) {
    const QString gone = QStringLiteral("/nonexistent/gone.kiv");
    struct Case {
        const char* what;
        bool withKey;
        bool saidGone;
        int messages;
    };
    const Case cases[] = {
        {"a password that does not fit", false, false, 1},
        {"a package that is gone", true, false, 1},
        {"a package the selection said is gone", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        reportedGone = c.saidGone ? gone : QString();
        std::optional<presentation::PackageKey> key;
        if (c.withKey) key = presentation::PackageKey{gone, std::nullopt};
        show(key, gone, QStringLiteral("\\public\\demo.site"));
        EXPECT_EQ(alerts.size(), c.messages);
        if (!c.withKey) {
            EXPECT_EQ(alerts.value(0), QString("errorCode:%1").arg(NDF_ERR_WRONG_PASSWORD));
        } else if (c.messages) {
            EXPECT_TRUE(alerts.value(0).startsWith("errorCode:")) << alerts.value(0).toStdString();
        }
        EXPECT_FALSE(site->onShow());
        EXPECT_FALSE(o.bottomContentView->isHidden());
        EXPECT_TRUE(o.webToolBarView->isHidden());
        EXPECT_EQ(site->webView(), nullptr);
        EXPECT_FALSE(held.ok());
        site->end();
        EXPECT_FALSE(site->onShow());
        EXPECT_FALSE(o.bottomContentView->isHidden());
    }
}

TEST_F(SiteControllerAlone, ASiteItemFillsTheContentAreaUntilItsEnd) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("demo.zip"), package = dir.filePath("site.kiv");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), sitefixture::demoSite()), "");
    ASSERT_EQ(sitefixture::kivpack({"-o", package, "--name", "demo.site", zip}), "");

    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "in full screen" : "in a window");
        layout._isFull = full;
        show(presentation::PackageKey{package, std::nullopt}, package, QStringLiteral("\\public\\demo.site"));
        EXPECT_EQ(alerts, QStringList());
        EXPECT_TRUE(held.ok()) << "the package and item are held while the site is on show";
        QPointer<kiv::web::SiteWebView> view = site->webView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->parentWidget(), o.leftContentView);
        EXPECT_EQ(view->geometry(), o.leftContentView->rect());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->url().path().endsWith("/index.html"); }, kLoadMs))
            << view->url().toString().toStdString();
        EXPECT_TRUE(o.webToolBarView->isVisible());
        EXPECT_EQ(o.webToolBarView->geometry(), o.bottomContentView->geometry());
        EXPECT_TRUE(o.bottomContentView->isHidden());

        // The content area grows: the view follows it.
        kiv::setFrame(o.leftContentView, QRectF(0, 60, 900, 540));
        site->contentAreaResized();
        EXPECT_EQ(view->geometry(), o.leftContentView->rect());

        site->end();
        EXPECT_TRUE(view.isNull()) << "the view goes with its site";
        EXPECT_TRUE(o.webToolBarView->isHidden());
        EXPECT_EQ(o.bottomContentView->isHidden(), full);
        // The toolbar's actions with no site do nothing.
        site->goBack();
        site->goForward();
        site->reload();
        EXPECT_EQ(site->state().goBackIndex, 0);
        held = {};
        o.bottomContentView->show();
        kiv::setFrame(o.leftContentView, QRectF(0, 60, 600, 540));
    }
}

} // namespace
