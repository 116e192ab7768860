// Layout on every resize, full screen, the list panel's visibility, closing and the message box.
#include "window/ViewController.h"
#include "window/WindowMetrics.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKView.h"
#include "frame/AppDelegate.h"
#include "frame/HelpClass.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include "HXMoviePlayer.h"
#include "NDFPackage.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcLayout, "kiv.window.layout", QtWarningMsg)

namespace {

const QColor kAccent(33, 176, 235);

QRectF withX(QRectF f, double x) {
    f.moveLeft(x);
    return f;
}

QRectF withY(QRectF f, double y) {
    f.moveTop(y);
    return f;
}

QRectF withWidth(QRectF f, double w) {
    f.setWidth(w);
    return f;
}

} // namespace

bool ViewController::isPdfPageShown() const {
    return _pdfCount > 0 && kivShowImageView && !kivShowImageView->image().isNull();
}

void ViewController::rerenderShownPdfPage(bool resetFrame) {
    kivShowImageView->setOrginFrame(kiv::bounds(kivShowImageView->parentWidget()));
    _pdfRet = readPdfForIndex(_pdfImageIndex);
    if (resetFrame) {
        resetKivShowImageViewFrame();
        rightshowBtn->setEnabled(_pdfImageIndex < _pdfCount - 1);
        leftshowBtn->setEnabled(_pdfImageIndex > 0);
        pdfItemTextField->setText(QString::number(_pdfImageIndex + 1));
    }
    kivShowImageView->setImage(
        getNewImage(HelpClass::rotateImage(kivShowImageView->orginImage(), kivShowImageView->rotateValue())));
}

void ViewController::changesize(WindowNotification n) {
    using N = WindowNotification;
    AppDelegate* delegate = AppDelegate::sharedAppDelegate();
    QWidget* titleBar = delegate ? delegate->customTitlebarView() : nullptr;

    if (n == N::WillEnterFullScreen || n == N::WillStartLiveResize) hideHoverLabel();

    // The title bar along the top of its container, the title centred in it.
    if (_window) {
        QPalette pal = _window->palette();
        pal.setColor(QPalette::Window, kAccent);
        _window->setPalette(pal);
    }
    if (titleBar) {
        QWidget* reference = titleBar->parentWidget() ? titleBar->parentWidget() : _view.data();
        const double w = reference->width(), h = reference->height();
        kiv::setFrame(titleBar,
                      QRectF(0, h - windowmetrics::kTitleBarHeight, w, windowmetrics::kTitleBarHeight));
        if (QLabel* title = delegate->titleLabel())
            kiv::setFrame(title, QRectF((kiv::frame(titleBar).width() - 300) * 0.5, 7, 300, 20));
    }

    if (n == N::DidEndLiveResize && isPdfPageShown()) rerenderShownPdfPage(true);

    if (n == N::DidEnterFullScreen) {
        _isFull = _window && _window->isFullScreen();
        kiv::setFrame(leftContentView, kiv::bounds(leftContentView->parentWidget()));
        const bool shown = isPdfPageShown();
        bottomContentView->setHidden(!shown);
        imageTabbarView->setHidden(!shown);
        webToolBarView->setHidden(!shown);
        if (titleBar) titleBar->hide();
        // The menu bar is the system's, not the window's: full screen covers it.
        if (QWidget* menu = _window ? _window->menuWidget() : nullptr) menu->hide();
        // The panel's state is kept for the way back.
        _listHiddenBeforeFullScreen = _isHiddenRightListFlag;
        if (!_isHiddenRightListFlag) menumAction();
        if (shown) {
            const QRectF bar = kiv::frame(bottomContentView);
            kiv::setFrame(bottomContentView, withY(bar, -bar.height()));
        }
        setFullScreenPictures();
        if (shown) rerenderShownPdfPage(false);
    }

    if (n == N::DidExitFullScreen) {
        _isFull = _window && _window->isFullScreen();
        kiv::setFrame(backgroundView, QRectF(0, 0, _view->width(), _view->height()));
        const QRectF area = kiv::bounds(leftContentView->parentWidget());
        const double b = kiv::frame(bottomContentView).height();
        const double t = titleBar ? kiv::frame(titleBar).height() : windowmetrics::kTitleBarHeight;
        kiv::setFrame(leftContentView, QRectF(0, b, area.width(), area.height() - b - t));
        if (!kivShowImageView->image().isNull())
            imageTabbarView->show();
        else
            bottomContentView->show();
        imageTabbarView->parentWidget()->show();
        if (titleBar) titleBar->show();
        if (QWidget* menu = _window ? _window->menuWidget() : nullptr) menu->show();
        if (isPdfPageShown()) {
            kiv::setFrame(bottomContentView, withY(kiv::frame(bottomContentView), 0));
            full_left->hide();
            full_right->hide();
        }
        const QRectF left = kiv::frame(leftContentView);
        QRectF right = kiv::frame(rightContentView);
        kiv::setFrame(rightContentView, QRectF(right.x(), left.y(), right.width(), left.height()));
        setFullScreenPictures();
        // The panel comes back as it was before full screen.
        if (_isHiddenRightListFlag != _listHiddenBeforeFullScreen) menumAction();
    }

    refreshPlayListView();
    if (webView) kiv::setFrame(webView, kiv::bounds(leftContentView));
    if (webToolBarView) kiv::setFrame(webToolBarView, kiv::frame(bottomContentView));
}

void ViewController::menumAction() {
    _isHiddenRightListFlag = !_isHiddenRightListFlag;
    const double rootWidth = _view->width();
    if (!_isHiddenRightListFlag) {
        kiv::setFrame(leftContentView, withWidth(kiv::frame(leftContentView),
                                                 rootWidth - kiv::frame(rightContentView).width()));
        rightContentView->show();
        const QRectF image = kiv::frame(kivShowImageView);
        kiv::setFrame(
            kivShowImageView,
            withX(image, (kiv::bounds(kivShowImageView->parentWidget()).width() - image.width()) * 0.5));
    } else {
        rightContentView->hide();
        kiv::setFrame(leftContentView, withWidth(kiv::frame(leftContentView), rootWidth));
        const QRectF image = kiv::frame(kivShowImageView);
        kiv::setFrame(
            kivShowImageView,
            withX(image, (kiv::bounds(leftContentView->parentWidget()).width() - image.width()) * 0.5));
    }
}

void ViewController::zoomInOrOutAction() {
    if (!_window) return;
    if (_window->isFullScreen())
        _window->showNormal();
    else
        _window->showFullScreen();
}

void ViewController::mouseMoved() {
    if (trackingArea) trackingArea->deleteLater();
    const QRectF rect = _window ? QRectF(_window->frameGeometry()) : QRectF();
    if (AppDelegate* delegate = AppDelegate::sharedAppDelegate()) delegate->setScreen_Rect(rect);
    auto* area = new kiv::TrackingArea(_view, rect, kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow);
    area->mouseMoved = [this](const QPointF&) { mouseMoved(); };
    trackingArea = area;
}

void ViewController::closeNotification(QObject* object) {
    if (!object || object != _windowObject) {
        qCDebug(lcLayout) << "notification:" << object;
        return;
    }
    qCDebug(lcLayout) << "notification.object:" << object;
    releaseHeldResources();
}

void ViewController::releaseHeldResources() {
    if (isPlaying) {
        isPlaying = false;
        if (_wtPlayer) _wtPlayer->seekTime(CMTimeMakeWithSeconds(0, 30));
        if (_view) {
            playpauseBtn->setSelected(false);
            playerProgressSlider->setProgress(0);
            unAddFileBackgroundView->show();
            setPlayerViewsHidden(true);
        }
        removeTimer();
    }
    // A paused player is stopped and closed as well as a playing one.
    if (_wtPlayer) _wtPlayer->stop();
    closeCurrentPlayer();
    // The document reads the bytes: it goes first.
    releasePdfDocument();
    if (_pdfBuff) {
        NDF_Free_Buff(_pdfBuff);
        _pdfBuff = nullptr;
    }
    if (_hFile) {
        NDF_CloseFile(static_cast<HNDFPACKAGE>(_hobj), static_cast<HNDFFILE>(_hFile));
        _hFile = nullptr;
    }
    if (_hobj) {
        NDF_Close(static_cast<HNDFPACKAGE>(_hobj));
        _hobj = nullptr;
    }
}

void ViewController::showAlertView(const QString& title, const QString& message, const QString& btnTitle) {
    // Before the window has appeared the request is dropped.
    if (!canshowAlert) return;
    if (_dialogs.alert) _dialogs.alert(title, message, btnTitle);
}
