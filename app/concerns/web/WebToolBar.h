// The web toolbar of a site item: back, forward and reload, laid over the transport bar. It follows one
// SiteWebView: the arrows are enabled exactly when the view's history has a page behind or ahead, and
// clicks reach the view on the main queue. Built into the program's library (it uses ZYKButton).
// Main thread only.
#pragma once

#include "controls/ZYKView.h"
#include "concerns/web/SiteWebView.h"

#include <QPointer>

class ZYKButton;

namespace kiv::web {

class WebToolBar : public ZYKView {
    Q_OBJECT
  public:
    // frame: in the parent's coordinates (bottom-left origin), normally the transport bar's frame. The
    // buttons keep their places at the left edge when the bar is resized.
    WebToolBar(const QRectF& frame, QWidget* parent);

    ZYKButton* backButton() const { return _back; }
    ZYKButton* forwardButton() const { return _forward; }
    ZYKButton* refreshButton() const { return _refresh; }

    // The view the buttons act on (null: none; both arrows disabled). The bar does not own it.
    void setWebView(SiteWebView* view);
    SiteWebView* webView() const { return _view; }

  private:
    void showHistory(bool canGoBack, bool canGoForward);

    ZYKButton* _back = nullptr;
    ZYKButton* _forward = nullptr;
    ZYKButton* _refresh = nullptr;
    QPointer<SiteWebView> _view;
    QMetaObject::Connection _historyConnection, _destroyedConnection;
};

} // namespace kiv::web
