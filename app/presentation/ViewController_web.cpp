// Web-site items: the site step through the site cache, the site's web view over leftContentView and
// the web toolbar's actions. Main thread only.
#include "window/ViewController.h"

#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"
#include "presentation/web/SiteCache.h"
#include "presentation/web/SiteWebView.h"
#include "presentation/web/WebToolBar.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSite, "kiv.presentation.site", QtWarningMsg)

void ViewController::queueSiteStep(const QString& packagePath, const QString& tempPath) {
    const kiv::web::SitePlace place = _web.siteCache->place(packagePath, tempPath);
    // The step runs only while this selection is current, so the package held is the one opened for
    // it; the copy reads it through the handle held when the step runs.
    _web.siteCache->queueSiteStep(
        _web.selection, place,
        [this](const QString& item, const QString& output) {
            return getFileData(item, _package.hobj(), output);
        },
        [this](const QString& page, const QString& siteFolder) { initWebView(page, siteFolder); });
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
    // A site step still queued belongs to what was selected before.
    _web.selection = _web.siteCache->newSelection();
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
