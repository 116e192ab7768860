/*
 * Builds the three toolbar buttons and keeps the two arrows in step with one SiteWebView. A click
 * posts its action to the main queue, and the QPointer is checked again when that action runs, so
 * a view deleted in between is skipped. The view's historyChanged signal and its destroyed signal
 * both drive showHistory, which changes only the arrows; the reload button stays enabled.
 */
#include "WebToolBar.h"
#include "SiteWebView.h"

#include "controls/ZYKButton.h"
#include "controls/StatePictures.h"
#include "kit/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"

namespace kiv::web {

namespace {

// All buttons share one row 18 points up and a 24-point square. ViewMaxXMargin lets only the right
// margin stretch, so the buttons keep their x positions when the bar widens.
ZYKButton* makeButton(QWidget* bar, double x, const char* name) {
    constexpr double kY = 18, kSize = 24;
    auto* b = new ZYKButton(QRectF(x, kY, kSize, kSize), bar);
    b->setObjectName(name);
    b->setFlat(true);
    kiv::setAutoresizingMask(b, kiv::ViewMaxXMargin);
    return b;
}

} // namespace

WebToolBar::WebToolBar(const QRectF& frame, QWidget* parent) : ZYKView(frame, parent) {
    setObjectName(QStringLiteral("webToolBarView"));
    setBackGroundImage(NSBundle::imageWithfileName(QStringLiteral("images/播放器窗口下.png")));
    _back = makeButton(this, 16, "webToolBarItem_left");
    setStatePictures(_back, "images/网页后退%1.png", StateNaming::Chinese);
    _forward = makeButton(this, 50, "webToolBarItem_right");
    setStatePictures(_forward, "images/网页前进%1.png", StateNaming::Chinese);
    _refresh = makeButton(this, 84, "webToolBarItem_Refresh");
    setStatePictures(_refresh, "images/顺时针旋转%1.png", StateNaming::Chinese);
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
    // Both arrows start disabled until a view is set.
    showHistory(false, false);
}

void WebToolBar::setWebView(SiteWebView* view) {
    // The old view's connections go first, so a view replaced here can no longer change the
    // arrows.
    disconnect(_historyConnection);
    disconnect(_destroyedConnection);
    _view = view;
    if (view) {
        _historyConnection = connect(view, &SiteWebView::historyChanged, this, &WebToolBar::showHistory);
        _destroyedConnection =
            connect(view, &QObject::destroyed, this, [this] { showHistory(false, false); });
        // Reads the view's current state now, because historyChanged fires only on the view's next
        // change.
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
