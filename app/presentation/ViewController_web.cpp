// Web-site items: the site step through the site cache, the site's web view over leftContentView and
// the web toolbar's actions. Main thread only.
#include "window/ViewController.h"

#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"
#include "presentation/ItemJobs.h"
#include "presentation/web/SiteCache.h"
#include "presentation/web/SiteWebView.h"
#include "presentation/web/WebToolBar.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSite, "kiv.presentation.site", QtWarningMsg)

namespace {

// What the site step off the main thread gives: the package and item it opened (held while the site is
// on show), and the page to show.
struct SiteStep {
    presentation::OpenedItem opened;
    QString page;
};

} // namespace

void ViewController::startSiteStep(const presentation::PackageKey& key, const QString& packagePath,
                                   const QString& tempPath, std::function<void()> after) {
    const kiv::web::SitePlace place = _web.siteCache->place(packagePath, tempPath);
    // The cache outlives every job: the window's jobs are joined before its state goes.
    kiv::web::SiteCache* cache = _web.siteCache.get();
    _work.jobs->start<SiteStep>(
        kiv::JobStep::OpeningPackage,
        [key, tempPath, place, cache](kiv::JobControl& control) {
            SiteStep step;
            step.opened = presentation::openItem(key, tempPath);
            if (!step.opened.ok()) return step;
            const HNDFPACKAGE package = step.opened.package.get();
            const auto copy = [package, &control](const QString& item, const QString& output) {
                return getFileData(item, package, output, [&control](qint64 done, qint64 total) {
                    control.report(kiv::JobStep::CopyingSite, done, total);
                    return !control.stopRequested();
                });
            };
            kiv::web::SiteCache::Progress progress;
            progress.stopRequested = [&control] { return control.stopRequested(); };
            progress.extracted = [&control](qint64 done, qint64 total) {
                control.report(kiv::JobStep::ExtractingSite, done, total);
                return !control.stopRequested();
            };
            step.page = cache->siteExtractStep(place, copy, progress);
            return step;
        },
        [this, place, packagePath, after](SiteStep step) {
            if (!step.opened.ok()) {
                // A package the selection has said is gone is not reported again.
                if (!step.opened.item && step.opened.packageError) {
                    if (_list.missingReported != packagePath)
                        showItemAlert(QString("errorCode:%1").arg(step.opened.packageError));
                } else {
                    showItemAlert(QString("errorCode:%1").arg(step.opened.itemError));
                }
            } else {
                // The package and the item stay open while the site is on show.
                _package.setPackage(std::move(step.opened.package));
                _package.setItem(std::move(step.opened.item));
                if (!step.page.isEmpty()) initWebView(step.page, place.siteFolder);
            }
            if (after) after();
        });
    updatePreparing();
}

void ViewController::initWebView(const QString& page, const QString& siteFolder) {
    Outlets& o = _outlets;
    if (_web.webView) {
        o.webToolBarView->setWebView(nullptr);
        delete _web.webView.data();
    }
    _web.goBackIndex = 0;
    auto* view = new kiv::web::SiteWebView(siteFolder, o.leftContentView);
    view->setObjectName(QStringLiteral("webView"));
    kiv::setFrame(view, kiv::bounds(o.leftContentView));
    kiv::setAutoresizingMask(view, kiv::ViewWidthSizable | kiv::ViewHeightSizable);
    view->raise();
    view->show();
    _web.webView = view;
    o.webToolBarView->setWebView(view);
    kiv::setFrame(o.webToolBarView, kiv::frame(o.bottomContentView));
    o.webToolBarView->raise();
    o.webToolBarView->show();
    qCDebug(lcSite) << "site page:" << page;
    view->loadPage(page);
}

void ViewController::endSite() {
    Outlets& o = _outlets;
    o.webToolBarView->setWebView(nullptr);
    o.webToolBarView->hide();
    // Destroyed at once: nothing of the view outlives its site (or the application's exit).
    if (_web.webView) delete _web.webView.data();
    _web.goBackIndex = 0;
    if (_web.siteOnShow) {
        _web.siteOnShow = false;
        // The site took the transport bar's place; whatever is selected next gets it back.
        if (!_layout._isFull) o.bottomContentView->show();
    }
}

void ViewController::webGobackAction() {
    kiv::web::SiteWebView* view = _web.webView;
    if (!view || !view->canGoBack()) return;
    view->goBack();
    ++_web.goBackIndex;
}

void ViewController::webForwardAction() {
    kiv::web::SiteWebView* view = _web.webView;
    if (!view || !view->canGoForward()) return;
    view->goForward();
    --_web.goBackIndex;
}

void ViewController::webRefreshAction() {
    if (_web.webView) _web.webView->reloadPage();
}

void ViewController::useSiteExtractor(kiv::web::SiteCache::Extract extract) {
    Q_ASSERT(_work.jobs->running() == 0);
    _web.siteCache->setExtractor(std::move(extract));
}

void ViewController::useSiteExtractor(kiv::web::SiteCache::ExtractWithProgress extract) {
    Q_ASSERT(_work.jobs->running() == 0);
    _web.siteCache->setExtractor(std::move(extract));
}
