/*
 * Builds the bottom bar of back, forward and refresh buttons for a SiteWebView. Each button's
 * press is posted to the main thread and then calls the view set through setWebView. setWebView
 * swaps the signal connections to the new view. showHistory enables back and forward from the
 * view's history, and disables both when there is no view or it is destroyed.
 */
#include "WebToolBar.h"
#include "SiteWebView.h"

#include "controls/ZYKButton.h"
#include "frame/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"

namespace kiv::web {

namespace {

// Makes a flat 24×24 button at x, 18 pixels from the top, keeping its left margin as the bar
// resizes. Its four state images are named from picture plus a per-state suffix.
ZYKButton* makeButton(QWidget* bar, double x, const char* name, const char* picture) {
    constexpr double kY = 18, kSize = 24;
    auto* b = new ZYKButton(QRectF(x, kY, kSize, kSize), bar);
    b->setObjectName(name);
    b->setFlat(true);
    kiv::setAutoresizingMask(b, kiv::ViewMaxXMargin);
    const QString base = QStringLiteral("images/") + QString::fromUtf8(picture);
    b->setNormalImage(NSBundle::imageWithfileName(base + QStringLiteral("默认.png")));
    b->setOnImage(NSBundle::imageWithfileName(base + QStringLiteral("移动.png")));
    b->setDownImage(NSBundle::imageWithfileName(base + QStringLiteral("点击.png")));
    b->setDisAbleImage(NSBundle::imageWithfileName(base + QStringLiteral("不可用.png")));
    return b;
}

} // namespace

WebToolBar::WebToolBar(const QRectF& frame, QWidget* parent) : ZYKView(frame, parent) {
    setObjectName(QStringLiteral("webToolBarView"));
    setBackGroundImage(NSBundle::imageWithfileName(QStringLiteral("images/播放器窗口下.png")));
    _back = makeButton(this, 16, "webToolBarItem_left", "网页后退");
    _forward = makeButton(this, 50, "webToolBarItem_right", "网页前进");
    _refresh = makeButton(this, 84, "webToolBarItem_Refresh", "顺时针旋转");
    // The press is posted, and _view is checked when the posted call runs, since the view may have
    // been replaced or unset by then.
    _back->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            if (_view) _view->goBack();
        });
    });
    _forward->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            if (_view) _view->goForward();
        });
    });
    _refresh->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            if (_view) _view->reloadPage();
        });
    });
    // Both history buttons stay disabled until a view reports that it can go back or forward.
    showHistory(false, false);
}

void WebToolBar::setWebView(SiteWebView* view) {
    // The old view's connections are dropped first, so its history or destruction no longer
    // changes this bar.
    disconnect(_historyConnection);
    disconnect(_destroyedConnection);
    _view = view;
    if (view) {
        _historyConnection = connect(view, &SiteWebView::historyChanged, this, &WebToolBar::showHistory);
        _destroyedConnection =
            connect(view, &QObject::destroyed, this, [this] { showHistory(false, false); });
        // Reads the new view's history at once, because historyChanged only reports later changes.
        showHistory(view->canGoBack(), view->canGoForward());
    } else {
        showHistory(false, false);
    }
}

void WebToolBar::showHistory(bool canGoBack, bool canGoForward) {
    _back->setEnabled(canGoBack);
    _forward->setEnabled(canGoForward);
    _back->update();
    _forward->update();
}

} // namespace kiv::web
