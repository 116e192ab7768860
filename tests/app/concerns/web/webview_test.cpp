// The site's web view and its toolbar under X: pages with their style sheets and pictures, confinement
// to the site's folder, links for new windows, history with the toolbar's states, and a site item of a
// real package shown through the cache.
#include "model/site/SiteCache.h"
#include "concerns/web/SiteWebView.h"
#include "concerns/web/WebToolBar.h"
#include "site_fixture.h"

#include "controls/ZYKButton.h"
#include "window/ViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include "NDFPackage.h"
#include "WebViewTestHelpers.h"

using namespace kiv::web;

namespace {

using kivfixtures::writeFile;
using webtest::js;
using webtest::kLoadMs;

// Runs action and waits for the load it starts; its success.
template <typename Action> bool loads(QWebEngineView* view, Action action) {
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    action();
    return finished.wait(kLoadMs) && finished.first().first().toBool();
}

// Clicks the element with the mouse, as a user does (navigations made by script alone are skipped by
// the engine's history).
void click(QWebEngineView* view, const char* id) {
    const QVariantList at = js(view, QStringLiteral("(function() { var r = document.getElementById('%1')"
                                                    ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                                    "r.top + r.height / 2]; })()")
                                         .arg(id))
                                .toList();
    ASSERT_EQ(at.size(), 2) << id;
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
}

bool clickAndLoad(QWebEngineView* view, const char* id) {
    return loads(view, [&] { click(view, id); });
}

// A window with a site's web view over its toolbar; the demo site lies in root/zip/1, with a picture
// and a text outside it.
class WebView : public ::testing::Test {
  protected:
    void SetUp() override {
        site = dir.filePath("zip/1");
        ASSERT_TRUE(sitefixture::writeSite(site, sitefixture::demoSite()));
        ASSERT_TRUE(writeFile(dir.filePath("zip/outside.png"), kivfixtures::solidPng(16, 16, Qt::blue)));
        ASSERT_TRUE(writeFile(dir.filePath("zip/outside.txt"), "outside"));
        window.resize(800, 560);
        view = new SiteWebView(site, &window);
        view->setGeometry(0, 0, 800, 500);
        bar = new kiv::web::WebToolBar(QRectF(0, 0, 800, 60), &window);
        bar->setWebView(view);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QString page(const QString& name) const { return QFileInfo(site + u'/' + name).canonicalFilePath(); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(page(name)); }
    bool open(const QString& name) {
        return loads(view, [&] { view->loadPage(page(name)); });
    }
    // Back and forward enabled, as the toolbar shows them.
    std::pair<bool, bool> arrows() const {
        return {bar->backButton()->isEnabled(), bar->forwardButton()->isEnabled()};
    }
    // Clicks a toolbar button and waits until the view shows page name (a page restored from the
    // back-forward cache reports no load).
    bool press(ZYKButton* button, const QString& name) {
        button->mouseDownAction()(button);
        return QTest::qWaitFor([&] { return view->url() == url(name); }, kLoadMs);
    }

    QTemporaryDir dir;
    QString site;
    QWidget window;
    SiteWebView* view = nullptr;
    kiv::web::WebToolBar* bar = nullptr;
};

// Saves a picture of widget into $KIV_WEB_SHOTS (to look at), when set.
void shot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KIV_WEB_SHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(300);
    widget->grab().save(folder + u'/' + name);
}

// Waits until the probe page has reported every request it made.
QVariantMap probeResults(QWebEngineView* view) {
    QVariantMap results;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            results = js(view, "window.results").toMap();
            return results.size() == 7;
        },
        kLoadMs));
    return results;
}

} // namespace

TEST_F(WebView, HomePageLoadsWithItsStyleAndPicture) {
    EXPECT_TRUE(view->page()->profile()->isOffTheRecord());
    EXPECT_EQ(arrows(), std::make_pair(false, false));
    ASSERT_TRUE(open("index.html"));
    EXPECT_EQ(js(view, "getComputedStyle(document.body).backgroundColor").toString(), "rgb(1, 2, 3)");
    EXPECT_EQ(js(view, "document.getElementById('pic').naturalWidth").toInt(), 16);
    EXPECT_EQ(arrows(), std::make_pair(false, false));
    EXPECT_TRUE(bar->refreshButton()->isEnabled());
}

TEST_F(WebView, NothingOutsideTheSiteIsRead) {
    // The same page in a plain view reads what lies outside: the requests are real.
    {
        QWebEngineView plain;
        plain.resize(400, 300);
        plain.show();
        ASSERT_TRUE(loads(&plain, [&] { plain.load(url("probe.html")); }));
        const QVariantMap r = probeResults(&plain);
        EXPECT_NE(r["xhrOut"].toString(), "error");
        EXPECT_EQ(r["xhrParent"].toString(), "read:7");
        EXPECT_EQ(r["imgOut"].toInt(), 16);
    }

    ASSERT_TRUE(open("probe.html"));
    const QVariantMap r = probeResults(view);
    EXPECT_EQ(r["xhrIn"].toString(), "read:6");
    EXPECT_EQ(r["imgIn"].toInt(), 16);
    EXPECT_EQ(r["xhrOut"].toString(), "error");
    EXPECT_EQ(r["xhrParent"].toString(), "error");
    EXPECT_EQ(r["xhrFolder"].toString(), "error");
    EXPECT_EQ(r["imgOut"].toInt(), 0);
    EXPECT_EQ(r["imgHost"].toInt(), 0);

    // Links out, a folder listing and a direct load lead nowhere: the page stays.
    for (const char* id : {"host", "up"}) {
        click(view, id);
        QTest::qWait(500);
        EXPECT_EQ(view->url(), url("probe.html")) << id;
    }
    view->loadPage("/etc/hostname");
    QTest::qWait(500);
    EXPECT_EQ(view->url(), url("probe.html"));
    EXPECT_EQ(view->title(), "Probe");
    EXPECT_EQ(arrows(), std::make_pair(false, false));

    ASSERT_TRUE(open("index.html"));
    click(view, "folder");
    QTest::qWait(500);
    EXPECT_EQ(view->url(), url("index.html"));
}

TEST_F(WebView, NewWindowLinkLoadsInPlace) {
    ASSERT_TRUE(open("index.html"));
    const int windows = QApplication::topLevelWidgets().size();
    ASSERT_TRUE(clickAndLoad(view, "blank"));
    EXPECT_EQ(view->url(), url("page3.html"));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(arrows(), std::make_pair(true, false));
    ASSERT_TRUE(press(bar->backButton(), "index.html"));
}

TEST_F(WebView, BackForwardAndReloadFollowTheHistory) {
    ASSERT_TRUE(open("index.html"));
    ASSERT_TRUE(clickAndLoad(view, "next"));
    EXPECT_EQ(view->url(), url("page2.html"));
    EXPECT_EQ(arrows(), std::make_pair(true, false));

    ASSERT_TRUE(press(bar->backButton(), "index.html"));
    EXPECT_EQ(arrows(), std::make_pair(false, true));
    shot(&window, "site-back.png");

    ASSERT_TRUE(press(bar->forwardButton(), "page2.html"));
    EXPECT_EQ(arrows(), std::make_pair(true, false));

    // Back, then a new page: nothing lies ahead any more.
    ASSERT_TRUE(press(bar->backButton(), "index.html"));
    ASSERT_TRUE(clickAndLoad(view, "blank"));
    EXPECT_EQ(arrows(), std::make_pair(true, false));

    js(view, "window.marker = 1");
    ASSERT_TRUE(loads(view, [&] { bar->refreshButton()->mouseDownAction()(bar->refreshButton()); }));
    EXPECT_EQ(view->url(), url("page3.html"));
    EXPECT_EQ(js(view, "typeof window.marker").toString(), "undefined");
    EXPECT_EQ(arrows(), std::make_pair(true, false));

    // Without a view the arrows are off.
    delete view;
    EXPECT_EQ(arrows(), std::make_pair(false, false));
    view = nullptr;
}

TEST_F(WebView, DownloadsAreRefused) {
    ASSERT_TRUE(open("index.html"));
    QList<QWebEngineDownloadRequest::DownloadState> states;
    QObject::connect(view->page()->profile(), &QWebEngineProfile::downloadRequested,
                     [&](QWebEngineDownloadRequest* d) { states << d->state(); });
    click(view, "dl");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, kLoadMs));
    EXPECT_EQ(states.first(), QWebEngineDownloadRequest::DownloadCancelled);
    QTest::qWait(500);
    EXPECT_FALSE(QFileInfo::exists(view->page()->profile()->downloadPath() + "/data.txt"));
}

TEST_F(WebView, SitesDoNotShareStorage) {
    ASSERT_TRUE(open("index.html"));
    js(view, "localStorage.setItem('k', 'first')");
    EXPECT_EQ(js(view, "localStorage.getItem('k')").toString(), "first");

    const QString other = dir.filePath("zip/2");
    ASSERT_TRUE(sitefixture::writeSite(other, {{"index.html", "<html><body>other</body></html>"}}));
    SiteWebView second(other);
    second.resize(300, 200);
    second.show();
    ASSERT_TRUE(loads(&second, [&] { second.loadPage(second.siteFolder() + "/index.html"); }));
    EXPECT_TRUE(js(&second, "localStorage.getItem('k')").isNull());
}

// A site item of a package made with kivpack: copied out and extracted through the cache once, its
// settings file (as the listing copies it) naming the home page, shown with its style and picture.
TEST(PackageSite, ShownFromTheCache) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("demo.site"), ini = dir.filePath("webpage.ini");
    const QString package = dir.filePath("demo.kiv");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), sitefixture::demoSite()), "");
    ASSERT_TRUE(writeFile(ini, "# site settings\r\n[demo.site]\r\nhomepage = pages/home.html\r\n"));
    QProcess kivpack;
    kivpack.start(KIV_KIVPACK, {"-o", package, "--iterations", "1000", "--password", "pw", "--block", "4096",
                                zip, "--folder", "vipvip", ini});
    ASSERT_TRUE(kivpack.waitForFinished(60000));
    ASSERT_EQ(kivpack.exitCode(), 0) << kivpack.readAllStandardError().toStdString();

    const unsigned char password[] = {'p', 'w'};
    HNDFPACKAGE pkg = NDF_Open(package.toUtf8().constData(), password, 2);
    ASSERT_NE(pkg, nullptr);
    SiteCache cache(dir.filePath("data"));
    const SitePlace place = cache.place(package, "\\public\\demo.site");
    // What the listing does with the settings item.
    ASSERT_TRUE(QDir().mkpath(place.settingsFolder));
    ASSERT_TRUE(ViewController::getFileData("\\vipvip\\webpage.ini", pkg,
                                            place.settingsFolder + u'/' +
                                                SiteCache::settingsFileName("\\vipvip\\webpage.ini")));

    int copies = 0, extracts = 0;
    cache.setExtractor([&](const QString& archive, const QString& destination) {
        ++extracts;
        return sitefixture::extractArchive(archive, destination);
    });
    char digest[65] = {};
    ASSERT_EQ(NDF_GetPackageDigest(pkg, digest), 0);
    auto copy = [&](const QString& item, const QString& output) {
        ++copies;
        return ViewController::getFileData(item, pkg, output);
    };

    QWidget window;
    window.resize(900, 560);
    std::unique_ptr<SiteWebView> view;
    auto* bar = new kiv::web::WebToolBar(QRectF(0, 0, 900, 60), &window);
    QString shown;
    QSignalSpy* loaded = nullptr;
    auto show = [&](const QString& page, const QString& folder) {
        shown = page;
        view = std::make_unique<SiteWebView>(folder, &window);
        view->setGeometry(0, 0, 900, 500);
        view->show();
        bar->setWebView(view.get());
        delete loaded;
        loaded = new QSignalSpy(view.get(), &QWebEngineView::loadFinished);
        view->loadPage(page);
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The site step, then its page shown as the window shows it.
    auto stepAndShow = [&] {
        const SiteCache::StepResult step = cache.siteExtractStep(place, digest, copy);
        ASSERT_EQ(step.outcome, SiteCache::Outcome::Page);
        show(step.page, place.siteFolder);
    };
    stepAndShow();
    ASSERT_TRUE(view != nullptr);
    EXPECT_EQ(shown, QFileInfo(place.siteFolder + "/pages/home.html").canonicalFilePath());
    ASSERT_TRUE(loaded->wait(kLoadMs));
    EXPECT_TRUE(loaded->first().first().toBool());
    EXPECT_EQ(js(view.get(), "getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(33, 176, 235)");
    EXPECT_EQ(js(view.get(), "document.getElementById('pic').naturalWidth").toInt(), 16);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(extracts, 1);

    shot(&window, "package-site.png");

    // The same item selected again: straight from the cache.
    view.reset();
    stepAndShow();
    ASSERT_TRUE(view != nullptr);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(extracts, 1);
    view.reset();
    delete loaded;
    NDF_Close(pkg);
}
