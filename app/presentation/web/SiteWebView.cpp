/*
 * Shows one extracted site in a web view that cannot leave its folder. The folder's canonical path
 * is shared by a request interceptor, which blocks every request mayRead refuses, and by the page,
 * which refuses such navigations. The profile has no storage name, downloads are cancelled, and
 * links meant for a new window load in the same page. historyChanged is emitted on URL changes, on
 * load status changes and after each back or forward call, so listeners can update their buttons.
 */
#include "SiteWebView.h"
#include "SiteHome.h"
#include "WebLog.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

namespace kiv::web {

SiteRequestInterceptor::SiteRequestInterceptor(const QString& canonicalRoot, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), _root(canonicalRoot) {}

// Runs for every request the profile makes, subresources included; whatever mayRead refuses
// against the root is blocked.
void SiteRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (mayRead(_root, info.requestUrl())) return;
    qCWarning(lcWeb) << "request outside the site blocked:" << info.requestUrl();
    info.block(true);
}

SitePage::SitePage(const QString& canonicalRoot, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), _root(canonicalRoot) {
    // A link meant for a new window loads here, as a new entry of this page's history.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { load(request.requestedUrl()); });
}

// Navigations mayRead refuses never reach the base class; allowed ones keep its default handling.
bool SitePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!mayRead(_root, url)) {
        qCWarning(lcWeb) << "navigation outside the site refused:" << url;
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

// No separate page is ever created for a new window.
QWebEnginePage* SitePage::createWindow(WebWindowType) {
    return nullptr;
}

// canonicalFilePath resolves links and gives an empty root for a folder that does not exist.
SiteWebView::SiteWebView(const QString& siteFolder, QWidget* parent)
    : QWebEngineView(parent), _root(QFileInfo(siteFolder).canonicalFilePath()),
      _interceptor(std::make_unique<SiteRequestInterceptor>(_root)),
      // No storage name: off the record.
      _profile(std::make_unique<QWebEngineProfile>()) {
    _profile->setUrlRequestInterceptor(_interceptor.get());
    connect(_profile.get(), &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) {
                qCWarning(lcWeb) << "download refused:" << download->url();
                download->cancel();
            });
    _page = std::make_unique<SitePage>(_root, _profile.get());
    setPage(_page.get());

    connect(_page.get(), &QWebEnginePage::urlChanged, this, [this] { emitHistory(); });
    connect(_page.get(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            qCInfo(lcWeb) << "网页加载完成";
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            qCInfo(lcWeb).noquote() << QStringLiteral("网页加载失败: %1").arg(info.errorString());
        emitHistory();
    });
}

SiteWebView::~SiteWebView() {
    // The page goes while the view can still let go of it.
    setPage(nullptr);
    _page.reset();
}

void SiteWebView::loadPage(const QString& pageOrAddress) {
    QUrl url;
    if (QDir::isAbsolutePath(pageOrAddress)) {
        url = QUrl::fromLocalFile(pageOrAddress);
    } else {
        url = QUrl(pageOrAddress, QUrl::StrictMode);
        if (url.scheme() != u"http" && url.scheme() != u"https") {
            qCWarning(lcWeb) << "not a page or web address:" << pageOrAddress;
            return;
        }
    }
    load(url);
}

bool SiteWebView::canGoBack() const {
    return history()->canGoBack();
}

bool SiteWebView::canGoForward() const {
    return history()->canGoForward();
}

// Emits even when there was nothing to go back to, so listeners resync with the current history.
void SiteWebView::goBack() {
    if (canGoBack()) back();
    emitHistory();
}

void SiteWebView::goForward() {
    if (canGoForward()) forward();
    emitHistory();
}

void SiteWebView::reloadPage() {
    reload();
}

QWebEngineView* SiteWebView::createWindow(QWebEnginePage::WebWindowType) {
    return nullptr;
}

void SiteWebView::emitHistory() {
    emit historyChanged(canGoBack(), canGoForward());
}

} // namespace kiv::web
