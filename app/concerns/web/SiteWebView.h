// The web view of a site item. It reads files only from its site's folder: every file: request whose
// canonical path lies outside it (or names a folder) is blocked, in navigations and in every load of the
// page. Each view has an off-the-record profile of its own (no site's storage reaches another), refuses
// downloads, and loads links meant for a new window in place, in its own history.
// Main thread only.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <memory>

class QWebEngineProfile;

namespace kiv::web {

// Blocks the requests a site may not make (see mayRead). Runs on whichever thread the engine calls it
// from; it only reads its immutable root.
class SiteRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
  public:
    explicit SiteRequestInterceptor(const QString& canonicalRoot, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  private:
    const QString _root;
};

class SitePage : public QWebEnginePage {
    Q_OBJECT
  public:
    SitePage(const QString& canonicalRoot, QWebEngineProfile* profile, QObject* parent = nullptr);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

  private:
    const QString _root;
};

class SiteWebView : public QWebEngineView {
    Q_OBJECT
  public:
    // siteFolder: the extracted site; the view reads nothing outside it.
    explicit SiteWebView(const QString& siteFolder, QWidget* parent = nullptr);
    ~SiteWebView() override;

    // The canonical site folder (empty when it did not exist).
    QString siteFolder() const { return _root; }

    // Loads a page: an absolute file path, or an http or https address. Anything else loads nothing.
    void loadPage(const QString& pageOrAddress);

    // History, as the view's own history has it.
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reloadPage();

  signals:
    // After every change of the current page (loads, history steps, in-page navigations).
    void historyChanged(bool canGoBack, bool canGoForward);

  protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

  private:
    void emitHistory();

    const QString _root;
    // Destroyed in reverse: the page before its profile, the profile before its interceptor.
    std::unique_ptr<SiteRequestInterceptor> _interceptor;
    std::unique_ptr<QWebEngineProfile> _profile;
    std::unique_ptr<SitePage> _page;
};

} // namespace kiv::web
