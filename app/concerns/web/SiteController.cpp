// Web-site items: the site step through the site cache, the site's web view over leftContentView and
// the web toolbar's actions. Main thread only.
#include "concerns/web/SiteController.h"

#include "NDFErrors.h"
#include "NDFPackage.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/SiteWebView.h"
#include "concerns/web/WebToolBar.h"
#include "model/LayoutState.h"
#include "model/Outlets.h"
#include "model/WorkState.h"
#include "model/ItemExtraction.h"

#include <QLoggingCategory>
#include <array>
#include <utility>

Q_LOGGING_CATEGORY(lcSite, "kiv.presentation.site", QtWarningMsg)

namespace {

// What the site step off the main thread gives: the package and item it opened (held while the site is
// on show), and what the step came to.
struct SiteStep {
    presentation::OpenedItem opened;
    kiv::web::SiteCache::StepResult result;
};

// The header digest of the open package (empty when it cannot be read).
QString packageDigest(HNDFPACKAGE package) {
    std::array<char, 65> digest{};
    if (NDF_GetPackageDigest(package, digest.data()) != 0) return {};
    return QString::fromLatin1(digest.data());
}

// The message of a site that could not be prepared: the archive not copied out of the package into the
// cache (the package not read, the cache not written), or not extracted. Empty: not a failure.
QString preparationFailure(kiv::web::SiteCache::Outcome outcome, const QString& tempPath) {
    using Outcome = kiv::web::SiteCache::Outcome;
    switch (outcome) {
    case Outcome::NotCopied:
        return QStringLiteral("导出文件失败-->path：%1").arg(tempPath);
    case Outcome::NotExtracted:
        return QStringLiteral("解压失败");
    default:
        return {};
    }
}

} // namespace

SiteController::SiteController(const Outlets& outlets, const LayoutState& layout, WorkState& work,
                               SiteHost host)
    : _outlets(outlets), _layout(layout), _work(work), _host(std::move(host)) {}

void SiteController::show(const std::optional<presentation::PackageKey>& key, const QString& packagePath,
                          const QString& tempPath, std::function<void()> after) {
    if (!key) {
        _host.itemAlert(QString("errorCode:%1").arg(NDF_ERR_WRONG_PASSWORD));
        if (after) after();
        return;
    }
    const kiv::web::SitePlace place = _web.siteCache->place(packagePath, tempPath);
    // The cache outlives every job: the window's jobs are joined before its state goes.
    kiv::web::SiteCache* cache = _web.siteCache.get();
    _work.jobs->start<SiteStep>(
        kiv::JobStep::OpeningPackage,
        [key = *key, tempPath, place, cache](kiv::JobControl& control) {
            SiteStep step;
            step.opened = presentation::openItem(key, tempPath);
            if (!step.opened.ok()) return step;
            const HNDFPACKAGE package = step.opened.package.get();
            const auto copy = [package, &control](const QString& item, const QString& output) {
                return kiv::extractItem(item, package, output, [&control](qint64 done, qint64 total) {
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
            step.result = cache->siteExtractStep(place, packageDigest(package), copy, progress);
            return step;
        },
        [this, place, packagePath, tempPath, after](SiteStep step) {
            if (!step.opened.ok()) {
                // A package the selection has said is gone is not reported again.
                if (!step.opened.item && step.opened.packageError) {
                    if (!_host.missingReported(packagePath))
                        _host.itemAlert(QString("errorCode:%1").arg(step.opened.packageError));
                } else {
                    _host.itemAlert(QString("errorCode:%1").arg(step.opened.itemError));
                }
            } else if (step.result.outcome == kiv::web::SiteCache::Outcome::Page) {
                // The package and the item stay open while the site is on show.
                _host.holdItem(std::move(step.opened));
                initWebView(step.result.page, place.siteFolder);
            } else if (const QString message = preparationFailure(step.result.outcome, tempPath);
                       !message.isEmpty()) {
                // The transport bar stays, as for any item that failed; the package and item close.
                _host.itemAlert(message);
            }
            if (after) after();
        });
    _host.updatePreparing();
}

void SiteController::initWebView(const QString& page, const QString& siteFolder) {
    const Outlets& o = _outlets;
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
    // The toolbar takes the transport bar's place while the site is on show.
    _web.siteOnShow = true;
    o.bottomContentView->hide();
    kiv::setFrame(o.webToolBarView, kiv::frame(o.bottomContentView));
    o.webToolBarView->raise();
    o.webToolBarView->show();
    qCDebug(lcSite) << "site page:" << page;
    view->loadPage(page);
}

void SiteController::end() {
    const Outlets& o = _outlets;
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

void SiteController::contentAreaResized() {
    if (_web.webView) kiv::setFrame(_web.webView, kiv::bounds(_outlets.leftContentView));
    if (_outlets.webToolBarView)
        kiv::setFrame(_outlets.webToolBarView, kiv::frame(_outlets.bottomContentView));
}

void SiteController::goBack() {
    kiv::web::SiteWebView* view = _web.webView;
    if (!view || !view->canGoBack()) return;
    view->goBack();
    ++_web.goBackIndex;
}

void SiteController::goForward() {
    kiv::web::SiteWebView* view = _web.webView;
    if (!view || !view->canGoForward()) return;
    view->goForward();
    --_web.goBackIndex;
}

void SiteController::reload() {
    if (_web.webView) _web.webView->reloadPage();
}

void SiteController::useExtractor(kiv::web::SiteCache::Extract extract) {
    Q_ASSERT(_work.jobs->running() == 0);
    _web.siteCache->setExtractor(std::move(extract));
}

void SiteController::useExtractor(kiv::web::SiteCache::ExtractWithProgress extract) {
    Q_ASSERT(_work.jobs->running() == 0);
    _web.siteCache->setExtractor(std::move(extract));
}
