#include "SiteWebView.h"
#include "model/site/SiteHome.h"
#include "model/site/WebLog.h"

#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

namespace kiv::web {

namespace {

// Whether an OpenGL context can be made and made current here.
bool openGLWorks() {
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

// The view's parent, once Qt Quick (through which the engine draws) has a renderer it can use: OpenGL
// by default, software where no OpenGL context can be made (no GLX or EGL: VNC, some virtual machines,
// remote X), since a window holding a view would then fail in its flush. Decided once, before the first
// view; a backend chosen through the environment is left alone.
QWidget* withUsableRenderer(QWidget* parent) {
    static const bool decided = [] {
        if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL && !openGLWorks()) {
            qCWarning(lcWeb) << "no OpenGL context can be made; web views are drawn in software";
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        return true;
    }();
    Q_UNUSED(decided);
    return parent;
}

} // namespace

SiteRequestInterceptor::SiteRequestInterceptor(const QString& canonicalRoot, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), _root(canonicalRoot) {}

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

bool SitePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!mayRead(_root, url)) {
        qCWarning(lcWeb) << "navigation outside the site refused:" << url;
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* SitePage::createWindow(WebWindowType) {
    return nullptr;
}

SiteWebView::SiteWebView(const QString& siteFolder, QWidget* parent)
    : QWebEngineView(withUsableRenderer(parent)), _root(QFileInfo(siteFolder).canonicalFilePath()),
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
