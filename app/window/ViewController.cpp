// The controller's life: construction with its outlets, the window's events, the dialogs' defaults.
#include "window/ViewController.h"

#include <QShortcut>

#include "controls/ZYKButton.h"
#include "kit/NSAlertWindowController.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"

#include "NDFPackage.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {
// A resize that is not followed by another within this time ends the live resize.
constexpr int kLiveResizeEndMs = 200;
} // namespace

// A null defaults means the standard store, and the bookmarks and the list controller share that
// one store. The page controller reaches the controller only through the callbacks it is given,
// each routed to one controller action: showNext to nextAction, showPrevious to forwardAction.
ViewController::ViewController(QMainWindow* window, kiv::UserDefaults* defaults, WindowHost host)
    : QObject(window), _defaults(defaults ? *defaults : kiv::UserDefaults::standard()),
      _bookmarks(std::make_unique<kiv::Bookmarks>(_defaults)), _host(std::move(host)), _window(window),
      _windowObject(window), _listController(listHost(), _outlets, _view, _defaults, *_bookmarks),
      _package(_list, packageHost()),
      _pages(_outlets, _layout, _work,
             {.getNewImage = [this](const QImage& image) { return getNewImage(image); },
              .showAlertView = [this](const QString& title, const QString& message,
                                      const QString& button) { showAlertView(title, message, button); },
              .showItemAlert = [this](const QString& message) { showItemAlert(message); },
              .showNext = [this] { nextAction(); },
              .showPrevious = [this] { forwardAction(); },
              .toggleListPanel = [this] { menumAction(); },
              .toggleFullScreen = [this] { zoomInOrOutAction(); },
              .setFullScreenPictures = [this] { setFullScreenPictures(); },
              .updatePreparing = [this] { updatePreparing(); },
              .closeItem = [this] { _package.close(); }}) {
    _view = new QWidget;
    _view->setObjectName("contentView");
    if (window) {
        window->setCentralWidget(_view);
        // The outlets are laid out for the window's size; later sizes reach them by autoresizing.
        _view->resize(window->size());
        // The controller filters the window's own events: show, resize, full-screen changes and
        // close reach eventFilter below.
        window->installEventFilter(this);
        // Full screen hides every bar; Escape leaves it, as the desktop's own full screen does.
        auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        // Escape counts only while this window is the active one.
        leave->setContext(Qt::WindowShortcut);
        connect(leave, &QShortcut::activated, this, [this] {
            // Outside full screen, Escape does nothing here.
            if (_window && _window->isFullScreen()) zoomInOrOutAction();
        });
    } else {
        // Without a window, the outlets are laid out for a fixed 1100 by 700 view.
        _view->resize(1100, 700);
    }
    // Every window resize restarts this timer, so it fires only after 200 ms without one: resizes
    // at 0, 50 and 120 ms end the live resize at 320 ms.
    _liveResizeEnd = new QTimer(this);
    _liveResizeEnd->setSingleShot(true);
    _liveResizeEnd->setInterval(kLiveResizeEndMs);
    connect(_liveResizeEnd, &QTimer::timeout, this, [this] { finishLiveResize(); });

    buildContentArea();
    buildEmptyState();
    buildListPanel();
    buildTransportBar();
    buildImageTabbar();
    buildWebToolbar();
    installDefaultDialogs();
    // The popups read the track lists held in _playback, and they reach the player, the
    // transport's more-menu index and its play mode through the three callbacks.
    _popups = std::make_unique<PopupController>(
        _view, _outlets, _playback._subtitleTracks, _playback._audioTracks,
        PopupControllerHost{[this] { return wtPlayer(); }, [this] { return _transport->menuMoreIndex(); },
                            [this](qint64 mode) { _transport->choosePlayMode(mode); }});

    // While the selection is prepared off the main thread (or its document checked), the presentation
    // area shows it, under the empty state's button while the empty state shows.
    _work.preparing.setArea(_outlets.leftContentView, _outlets.openFileBtn);
    // Progress comes from the background job when there is one. Otherwise, while the document is
    // checked, it is a checking step with zero counts and the time since checkClock started.
    // Otherwise there is nothing to show.
    _work.preparing.setSource([this]() -> std::optional<std::pair<kiv::JobProgress, qint64>> {
        if (auto progress = _work.jobs->currentProgress()) return progress;
        if (_work.checkingDocument)
            return std::make_pair(kiv::JobProgress{kiv::JobStep::CheckingDocument, 0, 0},
                                  _work.checkClock.elapsed());
        return std::nullopt;
    });
    // Each change of the jobs' busy state re-reads the source through updatePreparing.
    connect(_work.jobs.get(), &kiv::BackgroundWork::busyChanged, this, [this] { updatePreparing(); });
}

ViewController::~ViewController() {
    // Whatever is still held is released as on closing.
    releaseHeldResources();
}

ZYKButton* ViewController::mouseSenderDescLabel() const {
    return _listController.panel().mouseSenderDescLabel;
}

std::optional<QString> ViewController::md5Text(const QString& path) {
    return ListController::md5Text(path);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // Resizes of the presentation area go to the page controller and return false, so the area
    // still handles them itself.
    if (watched == _outlets.leftContentView && event->type() == QEvent::Resize) {
        _pages.contentAreaResized();
        return false;
    }
    // Events of anything other than the main window pass to QObject unchanged.
    if (!_windowObject || watched != _windowObject) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // Only the first show counts: viewDidAppear is posted to the main thread once, and later
        // shows do nothing.
        if (!_layout.appeared) {
            _layout.appeared = true;
            kiv::postToMain(this, [this] { viewDidAppear(); });
        }
        break;
    case QEvent::Resize:
        // The first resize of a burst announces a live resize; every resize sends DidResize and
        // pushes the end back by 200 ms.
        if (!_layout.liveResizing) {
            _layout.liveResizing = true;
            changesize(WindowNotification::WillStartLiveResize);
        }
        changesize(WindowNotification::DidResize);
        _liveResizeEnd->start();
        break;
    case QEvent::WindowStateChange: {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Only a change of the full-screen bit sends anything. Entering or leaving sends its Will
        // and Did notifications back to back, while a change such as minimising sends none.
        const bool was = change->oldState() & Qt::WindowFullScreen;
        const bool is = _window->windowState() & Qt::WindowFullScreen;
        if (!was && is) {
            changesize(WindowNotification::WillEnterFullScreen);
            changesize(WindowNotification::DidEnterFullScreen);
        } else if (was && !is) {
            changesize(WindowNotification::WillExitFullScreen);
            changesize(WindowNotification::DidExitFullScreen);
        }
        break;
    }
    case QEvent::Close:
        // The close still goes on, because the base filter's answer is returned below.
        closeNotification(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ViewController::finishLiveResize() {
    // Cleared first, so the next resize opens a new live resize.
    _layout.liveResizing = false;
    changesize(WindowNotification::DidEndLiveResize);
}

void ViewController::installDefaultDialogs() {
    // The functions set below are what _dialogs runs for each kind of dialog.
    _dialogs.openPanel = [this](const OpenPanelRequest& request) {
        QFileDialog panel(_window, request.message, request.directory);
        panel.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
        panel.setOption(QFileDialog::ShowDirsOnly, false);
        panel.setOption(QFileDialog::ReadOnly, true);
        // The types become one filter of patterns: png and jpg give "*.png *.jpg". With no types,
        // every file is shown.
        if (!request.allowedFileTypes.isEmpty()) {
            QStringList patterns;
            for (const QString& type : request.allowedFileTypes)
                patterns << "*." + type;
            panel.setNameFilter(patterns.join(' '));
        }
        // A cancelled panel gives an empty list.
        return panel.exec() == QDialog::Accepted ? panel.selectedFiles() : QStringList();
    };
    _dialogs.alert = [this](const QString& title, const QString& message, const QString& button) {
        NSAlertWindowController box;
        box.setTitleLabelString(title);
        box.setMessageLabelString(message);
        box.setOkBtnTitle(button);
        QDialog* boxWindow = box.window();
        if (_window) {
            // Centred over the main window.
            const QRect main = _window->frameGeometry();
            // The box has no frame yet: it gets one like the main window's.
            const QSize size = boxWindow->size() + (main.size() - _window->size());
            // A 1110 by 750 frame around a 1100 by 720 window adds 10 by 30, so a 400 by 200 box
            // counts as 410 by 230. It then sits 350 right of and 260 below the frame's corner.
            boxWindow->move(main.x() + (main.width() - size.width()) / 2,
                            main.y() + (main.height() - size.height()) / 2);
        }
        box.runModal();
    };
    _dialogs.password = [this](const kiv::PasswordPrompt& prompt) {
        // Over the presentation area, where the empty state stands in the middle.
        QWidget* area = _outlets.leftContentView;
        // Without the area, the prompt sits over the main window.
        return kiv::runPasswordDialog(area ? area : _window, prompt);
    };
    _dialogs.reopenAlert = [this](const QString& message, const QString& informative, const QString& first,
                                  const QString& second) {
        QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, _window);
        // The message is shown as written and is never read as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(informative);
        QPushButton* firstButton = box.addButton(first, QMessageBox::AcceptRole);
        QPushButton* secondButton = box.addButton(second, QMessageBox::RejectRole);
        box.exec();
        // The first button answers 1000, the second 1001, and any other way out of the box 0.
        if (box.clickedButton() == firstButton) return 1000;
        if (box.clickedButton() == secondButton) return 1001;
        return 0;
    };
}
