// Layout on every resize, full screen, the list panel's visibility, closing and the message box.
#include "window/ViewController.h"
#include "model/WindowMetrics.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/WebToolBar.h"

#include "HXMoviePlayer.h"
#include "NDFPackage.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcLayout, "kiv.window.layout", QtWarningMsg)

namespace {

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

void ViewController::changesize(WindowNotification n) {
    using N = WindowNotification;
    QWidget* titleBar = _layout.titleBar;

    if (n == N::WillEnterFullScreen || n == N::WillStartLiveResize) hideHoverLabel();

    // The title bar along the top of its container, the title centred in it.
    if (_window) {
        QPalette pal = _window->palette();
        pal.setColor(QPalette::Window, palette::kAccentBlue);
        _window->setPalette(pal);
    }
    if (titleBar) {
        QWidget* reference = titleBar->parentWidget() ? titleBar->parentWidget() : _view.data();
        const double w = reference->width(), h = reference->height();
        kiv::setFrame(titleBar,
                      QRectF(0, h - windowmetrics::kTitleBarHeight, w, windowmetrics::kTitleBarHeight));
        if (QLabel* title = _layout.titleLabel)
            kiv::setFrame(title, QRectF((kiv::frame(titleBar).width() - 300) * 0.5, 7, 300, 20));
    }

    if (n == N::DidEndLiveResize && _pages.isPdfPageShown()) _pages.rerenderShownPdfPage(true);

    if (n == N::DidEnterFullScreen) {
        _layout._isFull = _window && _window->isFullScreen();
        kiv::setFrame(_outlets.leftContentView, kiv::bounds(_outlets.leftContentView->parentWidget()));
        const bool shown = _pages.isPdfPageShown();
        // Hidden unless a page is shown; with a page they stay as they are (the web tool bar hidden).
        if (!shown) {
            _outlets.bottomContentView->hide();
            _outlets.imageTabbarView->hide();
            _outlets.webToolBarView->hide();
        }
        if (titleBar) titleBar->hide();
        // The menu bar is the system's, not the window's: full screen covers it.
        if (QWidget* menu = _window ? _window->menuWidget() : nullptr) menu->hide();
        // The panel's state is kept for the way back.
        _layout.listHiddenBeforeFullScreen = _layout._isHiddenRightListFlag;
        if (!_layout._isHiddenRightListFlag) menumAction();
        if (shown) {
            const QRectF bar = kiv::frame(_outlets.bottomContentView);
            kiv::setFrame(_outlets.bottomContentView, withY(bar, -bar.height()));
        }
        setFullScreenPictures();
        if (shown) _pages.rerenderShownPdfPage(false);
    }

    if (n == N::DidExitFullScreen) {
        _layout._isFull = _window && _window->isFullScreen();
        kiv::setFrame(_outlets.backgroundView, QRectF(0, 0, _view->width(), _view->height()));
        const QRectF area = kiv::bounds(_outlets.leftContentView->parentWidget());
        const double b = kiv::frame(_outlets.bottomContentView).height();
        const double t = titleBar ? kiv::frame(titleBar).height() : windowmetrics::kTitleBarHeight;
        kiv::setFrame(_outlets.leftContentView, QRectF(0, b, area.width(), area.height() - b - t));
        if (!_outlets.kivShowImageView->image().isNull())
            _outlets.imageTabbarView->show();
        else if (_site.onShow())
            _outlets.webToolBarView->show(); // the site keeps its toolbar in the transport bar's place
        else
            _outlets.bottomContentView->show();
        _outlets.imageTabbarView->parentWidget()->show();
        if (titleBar) titleBar->show();
        if (QWidget* menu = _window ? _window->menuWidget() : nullptr) menu->show();
        if (_pages.isPdfPageShown()) {
            kiv::setFrame(_outlets.bottomContentView, withY(kiv::frame(_outlets.bottomContentView), 0));
            _outlets.full_left->hide();
            _outlets.full_right->hide();
        }
        const QRectF left = kiv::frame(_outlets.leftContentView);
        QRectF right = kiv::frame(_outlets.rightContentView);
        kiv::setFrame(_outlets.rightContentView, QRectF(right.x(), left.y(), right.width(), left.height()));
        setFullScreenPictures();
        // The panel comes back as it was before full screen.
        if (_layout._isHiddenRightListFlag != _layout.listHiddenBeforeFullScreen) menumAction();
    }

    refreshPlayListView();
    _site.contentAreaResized();
}

void ViewController::setTitleBar(QWidget* titleBar, QLabel* titleLabel) {
    _layout.titleBar = titleBar;
    _layout.titleLabel = titleLabel;
}

void ViewController::menumAction() {
    _layout._isHiddenRightListFlag = !_layout._isHiddenRightListFlag;
    const double rootWidth = _view->width();
    if (!_layout._isHiddenRightListFlag) {
        kiv::setFrame(_outlets.leftContentView,
                      withWidth(kiv::frame(_outlets.leftContentView),
                                rootWidth - kiv::frame(_outlets.rightContentView).width()));
        _outlets.rightContentView->show();
        const QRectF image = kiv::frame(_outlets.kivShowImageView);
        kiv::setFrame(
            _outlets.kivShowImageView,
            withX(image,
                  (kiv::bounds(_outlets.kivShowImageView->parentWidget()).width() - image.width()) * 0.5));
    } else {
        _outlets.rightContentView->hide();
        kiv::setFrame(_outlets.leftContentView, withWidth(kiv::frame(_outlets.leftContentView), rootWidth));
        const QRectF image = kiv::frame(_outlets.kivShowImageView);
        kiv::setFrame(
            _outlets.kivShowImageView,
            withX(image,
                  (kiv::bounds(_outlets.leftContentView->parentWidget()).width() - image.width()) * 0.5));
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
    // The area reporting now is removed at once: it answers no later report, so however many reports
    // one pass of the event loop brings, the window keeps one area over its frame.
    if (_layout.trackingArea) _layout.trackingArea->remove();
    const QRectF rect = _window ? QRectF(_window->frameGeometry()) : QRectF();
    if (_host.setScreen_Rect) _host.setScreen_Rect(rect);
    auto* area = new kiv::TrackingArea(_view, rect, kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow);
    area->mouseMoved = [this](const QPointF&) { mouseMoved(); };
    _layout.trackingArea = area;
}

void ViewController::closeNotification(QObject* object) {
    if (!object || object != _windowObject) {
        qCDebug(lcLayout) << "notification:" << object;
        return;
    }
    qCDebug(lcLayout) << "notification.object:" << object;
    _layout.closed = true;
    releaseHeldResources();
}

void ViewController::releaseHeldResources() {
    // Work still running for the selection is dropped, and stopped where it can be.
    dropPreparation();
    if (_playback.isPlaying) {
        _playback.isPlaying = false;
        if (_playback._wtPlayer) _playback._wtPlayer->seekTime(seekTimeFor(SeekKind::Start));
        if (_view) {
            _outlets.playpauseBtn->setSelected(false);
            _outlets.playerProgressSlider->setProgress(0);
            _outlets.unAddFileBackgroundView->show();
            setPlayerViewsHidden(true);
        }
        removeTimer();
    }
    // A paused player is stopped and closed as well as a playing one.
    if (_playback._wtPlayer) _playback._wtPlayer->stop();
    closeCurrentPlayer();
    // The document reads the bytes: it goes first.
    _pages.releaseDocumentAndBytes();
    // A queued site step never runs, and the site's view goes (with the window's views when they are
    // gone already).
    if (_view) _site.end();
    // The item, then the package.
    _package.close();
}

void ViewController::showAlertView(const QString& title, const QString& message, const QString& btnTitle) {
    // Before the window has appeared the request is dropped.
    if (!_layout.canshowAlert) return;
    if (_dialogs.alert) _dialogs.alert(title, message, btnTitle);
}
