// Web-site items in the program's window, on a real X server: a package made with kivpack holds two
// zipped sites and a picture; its settings name the first site's home page. Selecting a site shows its
// home page with its own style sheet and picture, the toolbar follows the page's history, the cache is
// filled once (again when the package is rebuilt at its path), a step of an earlier selection never runs,
// and the view goes with the selection and with the window. While a site is prepared the transport bar
// stays; a site that cannot be prepared says so and leaves it; one stopped by a newer selection logs no
// failure. KIV_SHOT_DIR, when set, receives the screenshots.
#include "TestDisplay.h"
#include "ViewControllerTestSeam.h"
#include "site_fixture.h"

#include "controls/ZYKButton.h"
#include "controls/ZYKView.h"
#include "shell/MainInterface.h"
#include "platform/defaults/UserDefaults.h"
#include "model/site/SiteCache.h"
#include "concerns/web/SiteWebView.h"
#include "concerns/web/WebToolBar.h"
#include "window/ViewController.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "NDFPackage.h"
#include "WebViewTestHelpers.h"

namespace {

using kivfixtures::writeFile;
using webtest::js;
using webtest::kLoadMs;

// The demo site whose pages/home.html (its own style sheet and picture from the folders above) links on
// to page2.html, and a second site with a page of its own.
kivfixtures::ZipEntries homeSite() {
    kivfixtures::ZipEntries entries = sitefixture::demoSite();
    for (auto& [name, data] : entries)
        if (name == "pages/home.html")
            data = "<html><head><title>Home</title><link rel=stylesheet href=../css/site.css></head><body>"
                   "<h1>Welcome</h1><p>A page of the demo site, with its own style sheet and picture.</p>"
                   "<img id=pic src=../img/logo.png width=160 height=160>"
                   "<p><a id=next href=../page2.html>next page</a></p></body></html>";
    return entries;
}

class SiteWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString demoZip = dir.filePath("demo.zip"), otherZip = dir.filePath("other.zip");
        ASSERT_EQ(kivfixtures::makeZip(demoZip.toStdString(), homeSite()), "");
        ASSERT_EQ(
            kivfixtures::makeZip(otherZip.toStdString(), {{"start.html", "<html><body>other</body></html>"}}),
            "");
        const QString ini = dir.filePath("webpage.ini"), picture = dir.filePath("white.png");
        ASSERT_TRUE(writeFile(ini, "[demo.site]\r\nhomepage = pages/home.html\r\n"));
        QImage white(320, 240, QImage::Format_RGB32);
        white.fill(Qt::white);
        ASSERT_TRUE(white.save(picture));
        package = dir.filePath("sites.kiv");
        ASSERT_EQ(sitefixture::kivpack({"-o", package, "--block", "4096", "--name", "demo.site", demoZip,
                                        picture, "--name", "other.site", otherZip, "--folder", "vipvip",
                                        "--name", "webpage.ini", ini}),
                  "");

        kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
        ui = MainInterface::load();
        vc = ui->controller;
        vc->dialogs().alert = [this](const QString&, const QString& m, const QString&) { alerts << m; };
        // The archive extractor, counted.
        vc->useSiteExtractor([this](const QString& a, const QString& d) { return extract(a, d); });
        ui->window->resize(1100, 700);
        ui->window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window.get()));
    }
    void TearDown() override {
        EXPECT_EQ(alerts, QStringList());
        ui.reset();
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }

    // The archive extracted into d, counted.
    bool extract(const QString& a, const QString& d) {
        ++extracts;
        return sitefixture::extractArchive(a, d);
    }
    const Outlets& o() const { return vc->outlets(); }
    const kiv::web::SiteCache& cache() const { return *vc->webState().siteCache; }
    QString archive(const char* item) const {
        return cache().place(package, QStringLiteral("\\public\\") + item).archivePath;
    }
    // Opens the package: its first item, the demo site, is selected at once.
    void open() { open(package); }
    // Adds the package at path to the list and waits until it is listed; its first item is selected.
    void open(const QString& path) {
        const qsizetype before = vc->listState().kivFiles.size();
        vc->addfileWithFilelist({path});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& files = vc->listState().kivFiles;
                return files.size() == before + 1 && files.last().hasItems();
            },
            kLoadMs));
    }
    void select(int item) { vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, item); }
    // Waits until the site's view shows the page name of its folder, loaded with every picture.
    bool shows(const QString& name) {
        const bool there = QTest::qWaitFor(
            [&] { return vc->webView() && vc->webView()->url().path().endsWith(u'/' + name); }, kLoadMs);
        if (!there) return false;
        return QTest::qWaitFor(
            [&] {
                return js(vc->webView(), "document.readyState == 'complete' && "
                                         "Array.from(document.images).every(i => i.complete)")
                    .toBool();
            },
            kLoadMs);
    }
    std::pair<bool, bool> arrows() const {
        return {o().webToolBarItem_left->isEnabled(), o().webToolBarItem_right->isEnabled()};
    }
    QRect inWindow(const QWidget* w) const {
        return QRect(w->mapTo(ui->window.get(), QPoint(0, 0)), w->size());
    }
    QImage shot(const QString& name) {
        QTest::qWait(300);
        return kivtest::windowShot(ui->window.get(), name);
    }
    // The site's view covers the content view, and the toolbar holds the transport bar's place.
    bool placed() const {
        return vc->webView() && vc->webView()->parentWidget() == o().leftContentView &&
               vc->webView()->geometry() == o().leftContentView->rect() &&
               o().webToolBarView->geometry() == o().bottomContentView->geometry();
    }
    void expectPlaced() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return placed(); }, kLoadMs));
        ASSERT_TRUE(vc->webView());
        EXPECT_EQ(vc->webView()->parentWidget(), o().leftContentView);
        EXPECT_EQ(vc->webView()->geometry(), o().leftContentView->rect());
        EXPECT_EQ(o().webToolBarView->geometry(), o().bottomContentView->geometry());
    }

    QTemporaryDir dir;
    QString package;
    std::unique_ptr<MainInterface> ui;
    ViewController* vc = nullptr;
    QStringList alerts;
    std::atomic<int> extracts = 0; // counted on the site step's thread
};

// The transport bar holds its place, with the empty state over the content area: what an item shows
// while it is prepared, and after it failed.
void expectBarAndEmptyState(const Outlets& o, ViewController* vc) {
    EXPECT_TRUE(o.bottomContentView->isVisible());
    EXPECT_FALSE(o.webToolBarView->isVisible());
    EXPECT_TRUE(o.playpauseBtn->isVisible());
    EXPECT_TRUE(o.unAddFileBackgroundView->isVisible());
    EXPECT_EQ(vc->webView(), nullptr);
}

TEST_F(SiteWindow, TheHomePageShowsWithItsStyleAndPictureAndTheToolbarFollowsTheHistory) {
    open();
    ASSERT_TRUE(shows("pages/home.html"));
    expectPlaced();
    EXPECT_TRUE(o().webToolBarView->isVisible());
    EXPECT_FALSE(o().bottomContentView->isVisible());
    EXPECT_EQ(arrows(), std::make_pair(false, false));
    EXPECT_EQ(js(vc->webView(), "getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(33, 176, 235)");
    EXPECT_EQ(js(vc->webView(), "document.getElementById('pic').naturalWidth").toInt(), 16);

    // On screen: the page's colour fills the content view, the yellow picture lies on it.
    const QImage img = shot("site-home");
    const QRect page = inWindow(vc->webView());
    int blue = 0, yellow = 0, samples = 0;
    for (int y = page.top() + 2; y < page.bottom() - 2; y += 5)
        for (int x = page.left() + 2; x < page.right() - 2; x += 5) {
            const QColor c = img.pixelColor(x, y);
            blue += qAbs(c.red() - 33) < 4 && qAbs(c.green() - 176) < 4 && qAbs(c.blue() - 235) < 4;
            yellow += c.red() > 240 && c.green() > 240 && c.blue() < 20;
            ++samples;
        }
    EXPECT_GT(blue, samples / 2);
    EXPECT_GT(yellow, 100);

    // A link, then back, forward and reload through the toolbar's buttons.
    const QVariantList at =
        js(vc->webView(), "(function() { var r = document.getElementById('next')"
                          ".getBoundingClientRect(); return [r.left + 3, r.top + 3]; })()")
            .toList();
    ASSERT_EQ(at.size(), 2);
    QTest::mouseClick(vc->webView()->focusProxy(), Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
    ASSERT_TRUE(shows("page2.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrows() == std::make_pair(true, false); }, kLoadMs));

    o().webToolBarItem_left->mouseDownAction()(o().webToolBarItem_left);
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrows() == std::make_pair(false, true); }, kLoadMs));
    EXPECT_EQ(vc->webState().goBackIndex, 1);
    shot("site-back");

    o().webToolBarItem_right->mouseDownAction()(o().webToolBarItem_right);
    ASSERT_TRUE(shows("page2.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrows() == std::make_pair(true, false); }, kLoadMs));
    EXPECT_EQ(vc->webState().goBackIndex, 0);
    // Forward with nothing ahead changes nothing.
    o().webToolBarItem_right->mouseDownAction()(o().webToolBarItem_right);
    QTest::qWait(200);
    EXPECT_EQ(vc->webState().goBackIndex, 0);
    EXPECT_EQ(arrows(), std::make_pair(true, false));

    ASSERT_TRUE(js(vc->webView(), "window.marked = 1; true").toBool());
    QSignalSpy loaded(vc->webView(), &QWebEngineView::loadFinished);
    o().webToolBarItem_Refresh->mouseDownAction()(o().webToolBarItem_Refresh);
    ASSERT_TRUE(loaded.wait(kLoadMs));
    EXPECT_TRUE(js(vc->webView(), "window.marked === undefined").toBool()) << "the page was loaded again";
    EXPECT_EQ(arrows(), std::make_pair(true, false));
}

TEST_F(SiteWindow, TheCacheIsFilledOnceAndADroppedStepShowsNothingAndLeavesNothingPartial) {
    open();
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_EQ(extracts.load(), 1);
    const QString demo = archive("demo.site");
    ASSERT_TRUE(QFileInfo(demo).isFile());
    // A copy would make the file anew.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile f(demo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }

    // The picture, then the site again: straight from the cache.
    QPointer<kiv::web::SiteWebView> first = vc->webView();
    select(1);
    EXPECT_TRUE(first.isNull()) << "the view goes with the selection";
    EXPECT_FALSE(o().webToolBarView->isVisible());
    EXPECT_TRUE(o().bottomContentView->isVisible());
    select(0);
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_EQ(extracts.load(), 1);
    EXPECT_EQ(QFileInfo(demo).lastModified(), old);

    // The other site: its own archive and folder, its first page by the fallback.
    select(2);
    ASSERT_TRUE(shows("start.html"));
    EXPECT_EQ(extracts.load(), 2);
    EXPECT_EQ(js(vc->webView(), "document.body.textContent").toString(), "other");

    // A site selected and left at once, and one selected as the window closes: the step, started off the
    // main thread, is told to stop. A small archive may be copied (and extracted) before the stop comes,
    // but nothing of it is shown and nothing partial is left.
    const QString other = archive("other.site");
    const QString otherSite = cache().place(package, "\\public\\other.site").siteFolder;
    const auto nothingPartial = [&] {
        if (QFileInfo::exists(other)) {
            QFile copied(other), original(dir.filePath("other.zip"));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), original.readAll()) << "a part of the archive was left";
        }
        if (QFileInfo::exists(otherSite)) {
            QFile page(otherSite + "/start.html");
            ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << "a part of the site was left";
            EXPECT_EQ(page.readAll(), "<html><body>other</body></html>");
        }
    };
    ASSERT_TRUE(QFile::remove(other));
    ASSERT_TRUE(QDir(QFileInfo(otherSite).path()).removeRecursively());
    select(1);
    select(2);
    select(1);
    QTest::qWait(300);
    nothingPartial();
    EXPECT_LE(extracts.load(), 3);
    EXPECT_EQ(vc->webView(), nullptr);

    select(2);
    ui->window->close();
    QTest::qWait(300);
    nothingPartial();
    EXPECT_LE(extracts.load(), 3);
    EXPECT_EQ(vc->webView(), nullptr);
}

TEST_F(SiteWindow, LayoutAndFullScreenKeepTheViewPlacedAndClearingOrClosingTakesItDown) {
    open();
    ASSERT_TRUE(shows("pages/home.html"));
    ui->window->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->view()->width() == 900; }, kLoadMs));
    expectPlaced();

    vc->zoomInOrOutAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->layoutState()._isFull; }, kLoadMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return vc->webView() && vc->webView()->geometry() == o().leftContentView->rect() &&
                   inWindow(vc->webView()).size() == vc->view()->size();
        },
        kLoadMs));
    ASSERT_TRUE(vc->webView());
    EXPECT_EQ(vc->webView()->geometry(), o().leftContentView->rect());
    EXPECT_EQ(inWindow(vc->webView()).size(), vc->view()->size());
    shot("site-fullscreen");

    vc->zoomInOrOutAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc->layoutState()._isFull; }, kLoadMs));
    expectPlaced();
    // The toolbar comes back in the transport bar's place.
    EXPECT_TRUE(o().webToolBarView->isVisible());
    EXPECT_FALSE(o().bottomContentView->isVisible());
    shot("site-after-fullscreen");

    // Clearing the list, or removing the entry on show, takes the site down with its entry, its item and
    // package closed.
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "Clear List" : "Remove");
        if (!clear) {
            open();
            ASSERT_TRUE(shows("pages/home.html"));
        }
        EXPECT_GT(NDF_DebugOpenHandleCount(), 0);
        QPointer<kiv::web::SiteWebView> view = vc->webView();
        if (clear)
            vc->clearFilesListAction();
        else
            vc->removeFileAction(0);
        EXPECT_TRUE(vc->listState().kivFiles.isEmpty());
        EXPECT_TRUE(view.isNull());
        EXPECT_FALSE(o().webToolBarView->isVisible());
        EXPECT_TRUE(o().bottomContentView->isVisible());
        EXPECT_FALSE(vc->webState().siteOnShow);
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }

    open();
    ASSERT_TRUE(shows("pages/home.html"));
    QPointer<kiv::web::SiteWebView> view = vc->webView();
    ui->window->close();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

TEST_F(SiteWindow, ASiteRebuiltAtTheSamePathIsShownAnewUnderTheSameNames) {
    open();
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_EQ(extracts.load(), 1);
    const kiv::web::SitePlace before = cache().place(package, "\\public\\demo.site");

    // The package is made again at its path, with another home page.
    kivfixtures::ZipEntries rebuilt = homeSite();
    for (auto& [name, data] : rebuilt)
        if (name == "pages/home.html") data = "<html><body><p id=v>rebuilt</p></body></html>";
    const QString zip = dir.filePath("rebuilt.zip");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), rebuilt), "");
    ASSERT_EQ(sitefixture::kivpack({"-o", package, "--block", "4096", "--name", "demo.site", zip,
                                    dir.filePath("white.png"), "--folder", "vipvip", "--name", "webpage.ini",
                                    dir.filePath("webpage.ini")}),
              QString());

    select(1);
    select(0);
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_EQ(js(vc->webView(), "document.body.textContent").toString(), "rebuilt");
    EXPECT_EQ(extracts.load(), 2);
    const kiv::web::SitePlace after = cache().place(package, "\\public\\demo.site");
    EXPECT_EQ(after.archivePath, before.archivePath);
    EXPECT_EQ(after.siteFolder, before.siteFolder);

    // Unchanged since: straight from the cache.
    select(1);
    select(0);
    ASSERT_TRUE(shows("pages/home.html"));
    EXPECT_EQ(js(vc->webView(), "document.body.textContent").toString(), "rebuilt");
    EXPECT_EQ(extracts.load(), 2);
}

TEST_F(SiteWindow, ASiteThatCannotBePreparedSaysSoAndLeavesTheBar) {
    // A site item whose bytes are no archive, and one whose stored bytes were changed in the package (it
    // opens, its reads fail).
    const QString garbage = dir.filePath("garbage.bin");
    ASSERT_TRUE(writeFile(garbage, QByteArray(20000, 'x')));
    const QString broken = dir.filePath("broken.kiv"), damaged = dir.filePath("damaged.kiv");
    ASSERT_EQ(sitefixture::kivpack({"-o", broken, "--name", "broken.site", garbage}), QString());
    ASSERT_EQ(sitefixture::kivpack(
                  {"-o", damaged, "--block", "4096", "--name", "demo.site", dir.filePath("demo.zip")}),
              QString());
    {
        // The first block of the first item follows the 12652 bytes of the header.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(12652 + 100));
        char c = 0;
        ASSERT_TRUE(f.getChar(&c));
        ASSERT_TRUE(f.seek(12652 + 100));
        ASSERT_TRUE(f.putChar(char(c ^ 0x5a)));
    }
    struct Case {
        const char* what;
        QString package;
        QString message;
    };
    const Case cases[] = {
        {"an archive that does not extract", broken, QStringLiteral("解压失败")},
        {"a package whose site cannot be read", damaged,
         QStringLiteral("导出文件失败-->path：\\public\\demo.site")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        open(c.package);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
        QTest::qWait(200);
        EXPECT_EQ(alerts, QStringList{c.message});
        expectBarAndEmptyState(o(), vc);
        shot(QStringLiteral("site-failed-%1").arg(&c - cases));
        // Nothing of the item is held.
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }
    alerts.clear();
}

TEST_F(SiteWindow, WhileASiteIsPreparedTheBarStaysAndAStopIsNoFailure) {
    // An extraction that waits until it is let go, or stopped.
    std::atomic<bool> entered = false, release = false;
    std::atomic<int> stops = 0;
    vc->useSiteExtractor(
        [&](const QString& a, const QString& d, const std::function<bool(qint64, qint64)>& progress) {
            entered = true;
            while (!release) {
                if (!progress(0, 1)) {
                    ++stops;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return extract(a, d);
        });
    sitefixture::LogCapture log;
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(entered); }, 20000));
    QTest::qWait(300);
    expectBarAndEmptyState(o(), vc);
    shot("site-preparing");

    // Another item selected meanwhile: the extraction stops, and that is no failure.
    select(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops == 1; }, kLoadMs));
    QTest::qWait(300);
    EXPECT_EQ(log.failures("kiv.web"), QStringList());
    EXPECT_TRUE(o().bottomContentView->isVisible());

    // Selected again and let go: the page, with the toolbar in the bar's place.
    release = true;
    select(0);
    ASSERT_TRUE(shows("pages/home.html"));
    expectPlaced();
    EXPECT_TRUE(o().webToolBarView->isVisible());
    EXPECT_FALSE(o().bottomContentView->isVisible());
    EXPECT_EQ(extracts.load(), 1);
}

} // namespace
