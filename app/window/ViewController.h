// The coordinator of the main window: it builds the outlets, owns the concerns (list, package, show,
// pages, site, pop-ups, transport) and the state they share, and decides between them: what a row click
// shows (initPlayer drops the work of the selection before, resets what each concern showed of it, then
// the show concern shows the selection by its kind), where next and previous go (media: the transport;
// a document: the pages; otherwise the list), the layout, full screen and closing.
//
// Threads: every operation runs on the main thread; other threads hand work over with kiv::postToMain.
// Ownership: the controller owns its root view (and so every outlet), the concerns, the layout, playback
// and work state, and through them the current player and the package and item on show. It lives as long
// as the application.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "controls/WTProgressSlider.h"
#include "model/ContentArea.h"
#include "model/PlaybackState.h"
#include "concerns/popups/PopupController.h"
#include "concerns/web/SiteController.h"
#include "concerns/show/ShowController.h"
#include "concerns/pages/PageController.h"
#include "concerns/transport/TransportController.h"
#include "model/FileEntry.h"
#include "model/LayoutState.h"
#include "concerns/list/ListController.h"
#include "model/Outlets.h"
#include "window/WindowHost.h"
#include "concerns/package/OpenPackage.h"
#include "model/WorkState.h"
#include "model/ItemJobs.h"

class QEvent;
class QMouseEvent;
class QLabel;
class QMainWindow;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

class KivFileInfo;
class KivShowImageView;
class NoPwCellConfig;
class PlayerConfig;
class QVGraphicButton;
class QVGraphicMenu;
class UnAddFileBackgroundView;
class ZYKButton;
class ZYKImageView;
class ZYKView;

namespace kiv {
class UserDefaults;
class Bookmarks;
class TrackingArea;
} // namespace kiv

// The window notifications the layout answers (changesize).
enum class WindowNotification {
    None,
    WillStartLiveResize,
    WillEnterFullScreen,
    WillExitFullScreen,
    DidResize,
    DidEndLiveResize,
    DidEnterFullScreen,
    DidExitFullScreen,
    WillClose,
};

class ViewController : public QObject {
    Q_OBJECT

  public:
    // What the open panel is asked for.
    struct OpenPanelRequest {
        QString message;
        QString directory;
        bool allowsMultipleSelection = true;
        // Empty: any file.
        QStringList allowedFileTypes;
    };
    // Seams for the modal dialogs, so tests never block. Each has a real default.
    struct Dialogs {
        // The chosen paths in the panel's order; empty when cancelled.
        std::function<QStringList(const OpenPanelRequest&)> openPanel;
        // The one-button message box, centred over the window; returns when dismissed.
        std::function<void(const QString& title, const QString& message, const QString& button)> alert;
        // The two-button question for a file that can no longer be read: 1000 first button,
        // 1001 second, 0 cancelled.
        std::function<int(const QString& message, const QString& informative, const QString& first,
                          const QString& second)>
            reopenAlert;
        // The password box of a package: the password typed, nothing when cancelled.
        kiv::PasswordAsk password;
    };

    // The controller's view becomes the window's content; its outlets are made at once, dressed by
    // viewDidLoad. defaults: null means the process-wide user defaults. host: what the window asks of
    // the application delegate (nothing when empty).
    explicit ViewController(QMainWindow* window, kiv::UserDefaults* defaults = nullptr, WindowHost host = {});
    ~ViewController() override;

    QMainWindow* window() const { return _window; }
    // The root view (the window's content).
    QWidget* view() const { return _view; }

    Dialogs& dialogs() { return _dialogs; }

    // ---- start-up and dressing
    void viewDidLoad();
    void viewDidAppear();
    void langeuageAction();
    void getGraphicMenuData();

    // ---- layout, full screen and closing
    void changesize(WindowNotification n);
    // The custom title bar and its title, which the layout keeps along the window's top; given by the
    // application delegate when it makes them.
    void setTitleBar(QWidget* titleBar, QLabel* titleLabel);
    void mouseMoved();
    void zoomInOrOutAction();
    void menumAction();
    void closeNotification(QObject* object);
    void showAlertView(const QString& title, const QString& message, const QString& btnTitle);

    // ---- opened-files list and history
    void addFilesAction();
    void addfileWithFilelist(const QStringList& paths);
    void removeFileAction(qint64 row);
    void removeandClosePlayer(bool hadPlayer);
    void clearFilesListAction();
    // Files that arrive while the program ends: kept in the history (with their bookmarks) for the next
    // start, not opened.
    void keepForNextStart(const QStringList& paths);
    // Asks for the new place of a file that can no longer be read (which reports it as gone for the
    // current selection).
    void changeFileAllowOpenFilePath(const QString& path);

    // ---- item extraction (model/ItemExtraction.h)
    static bool getFileData(const QString& itemPath, HNDFPACKAGE kiv_hobj, const QString& output,
                            const std::function<bool(qint64, qint64)>& progress = {});

    // ---- list panel (ListController is the delegate of the rows, the drop target and the thumb)
    void refreshPlayListView();
    void boundsDidChangeNotification();
    void showRowMenu(FileTableCellView* cell);
    void showListMenu(QPointF point);
    QStringList getSuportFileTypes() const { return {}; }

    // ---- opening a package and listing it
    // The open package does the work (concerns/package/OpenPackage.h).
    void chooseKiv(bool unused, std::function<void(bool)> then);
    bool kivListBtnAction();

    // ---- row selection and activation: what a click (selecting) and a double click (selecting and
    // playing) on a row show; the list reports its rows' clicks here.
    void actionMouseDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row, bool isNeedPlay);
    void actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row);
    void refreshView();

    // ---- showing the selected item, transport, pop-ups, pages and pictures, web sites (the transport is
    // the delegate of the progress slider)
    // Shows the current selection. Items of a package are read (and their package opened) off the main
    // thread, a PDF document checked before it is loaded: after runs once the selection is on show or
    // has failed, at once or when that work is done, and never when a newer selection came first.
    void initPlayer(bool isNeedPlay, std::function<void()> after = {});
    void checkButtonsEnable();
    // The selection is being prepared: work off the main thread, or its PDF document being checked.
    bool isPreparing() const;
    void playPausePlayer();
    void stopAction();
    void addTimer();
    void removeTimer();
    // The 0.1 s tick: progress, time labels and the watermark's moves.
    void changePlayerSlider();
    void forwardAction();
    void nextAction();
    // What follows the end of play by the play mode (queued by the end of play).
    void playNextByMode();
    // Rebuilds the watermark's move schedule (and opens the package's end address).
    void refreshFreqLists();
    // Pop-ups of the transport bar (PopupController): toggles of the play-mode, track, speed and volume
    // panels, closing, the rows' actions and mute.
    void menuMoreViewAction() { _popups->toggle(popups::Kind::menuMore); }
    void subtitleAndChanceViewAction() { _popups->toggle(popups::Kind::subtitleAndChance); }
    void videoSpeedAction() { _popups->toggle(popups::Kind::speed); }
    void videoVolumeAction() { _popups->toggle(popups::Kind::volume); }
    void hiddenSpeedView() { _popups->close(popups::Kind::speed); }
    void hiddenVolumeView() { _popups->close(popups::Kind::volume); }
    void selectMenuMoreItemAction(QVGraphicButton* sender) { _popups->selectMenuMoreItemAction(sender); }
    void selectSubtitleTrackAction(QVGraphicButton* sender) { _popups->selectSubtitleTrackAction(sender); }
    void selectAudioTrackAction(QVGraphicButton* sender) { _popups->selectAudioTrackAction(sender); }
    void videoMuteAction() { _popups->videoMuteAction(); }
    void applyStoredVolume() { _popups->applyStoredVolume(); }
    // PDF pages and pictures, by their names in the design (PageController does the work and is the
    // handler of its own controls; the rest of its operations are reached through pages()).
    void setImageTable() { _pages.setImageTable(); }
    void pdfStepperAction(ZYKButton* sender) { _pages.pdfStepperAction(sender); }
    int readPdfForIndex(int index) { return _pages.readPdfForIndex(index); }
    void refreshShowImageWithRotation(int code) { _pages.refreshShowImageWithRotation(code); }
    void resetKivShowImageViewFrame() { _pages.resetKivShowImageViewFrame(); }
    void scaleOutAction() { _pages.zoomIn(); }
    void scaleInAction() { _pages.zoomOut(); }
    void clockwiseRotationAction() { _pages.clockwiseRotationAction(); }
    void negativeRotationAction() { _pages.negativeRotationAction(); }
    void pdfItemBoxChangeValue(int index) { _pages.pdfItemBoxChangeValue(index); }
    void controlTextDidChange() { _pages.controlTextDidChange(); }
    void rightRead() { _pages.rightRead(); }
    void leftRead() { _pages.leftRead(); }
    void onPictureDragged(ZYKImageView* view, QMouseEvent* event) { _pages.onPictureDragged(view, event); }
    QImage getNewImage(const QImage& image);
    // Web sites (SiteController): the toolbar's actions, a page shown, the site cache's extractor (set-up
    // only, while no work runs).
    void webGobackAction() { _site.goBack(); }
    void webForwardAction() { _site.goForward(); }
    void webRefreshAction() { _site.reload(); }
    void initWebView(const QString& page, const QString& siteFolder) { _site.initWebView(page, siteFolder); }
    void useSiteExtractor(kiv::web::SiteCache::Extract extract) { _site.useExtractor(std::move(extract)); }
    void useSiteExtractor(kiv::web::SiteCache::ExtractWithProgress extract) {
        _site.useExtractor(std::move(extract));
    }

    // ---- accessors of the properties
    MoviePlayer* wtPlayer() const { return _playback._wtPlayer.get(); }
    void setWtPlayer(std::unique_ptr<MoviePlayer> player) { _playback._wtPlayer = std::move(player); }
    bool isNotPlayNext() const;
    qint64 menuMoreIndex() const;
    // Players are made by factory from now on (the engine's by default).
    void usePlayerFactory(MoviePlayerFactory factory) { _playback.factory = std::move(factory); }
    const QList<QPointer<FileTableCellView>>& tableCells() const {
        return _listController.panel().tableCells;
    }
    ZYKButton* mouseSenderDescLabel() const;
    QScrollArea* scrollView() const { return _listController.panel().scrollView; }
    ReadFileView* scrollDocumentView() const { return _listController.panel().scrollDocumentView; }
    SliderView* sliderView() const { return _listController.panel().sliderView; }
    kiv::web::SiteWebView* webView() const { return _site.webView(); }
    QVGraphicMenu* graphicMenu() const { return _outlets.graphicMenu; }

    // ---- queries: each concern's state, read-only. Tests read state here; to set up a state the
    // program reaches only through work not under test, they use the test seam ViewControllerTestSeam
    // (a friend, defined by the tests; product code never uses it).
    const Outlets& outlets() const { return _outlets; }
    const ListState& listState() const { return _listController.state(); }
    const ListPanelState& listPanelState() const { return _listController.panel(); }
    // The opened-files list and its panel.
    ListController& listController() { return _listController; }
    const LayoutState& layoutState() const { return _layout; }
    const OpenPackage& package() const { return _package; }
    OpenPackage& package() { return _package; }
    const PlaybackState& playbackState() const { return _playback; }
    // The pages concern: its state (state()) and its operations, set-ups of tests included.
    PageController& pages() { return _pages; }
    const WebState& webState() const { return _site.state(); }
    TransportController& transport() { return *_transport; }
    const TransportController& transport() const { return *_transport; }
    const WorkState& workState() const { return _work; }
    PopupController& popups() { return *_popups; }
    const PopupController& popups() const { return *_popups; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Builders of the outlets, one per area of the window.
    void buildContentArea();
    void buildEmptyState();
    void buildListPanel();
    void buildTransportBar();
    void buildImageTabbar();
    void buildWebToolbar();
    // The dressing of the controls, one step per bar or area; the page stepper and the web toolbar
    // after the first layout.
    void dressControls();
    void dressContentAreas();
    void dressEmptyState();
    void dressListTabs();
    void dressTransportButtons();
    void dressPopupOpeners();
    void dressProgress();
    void dressPageStepper();
    void dressWebToolbar();
    void setFullScreenPictures();
    // Stops, closes and drops the current player, if any.
    void closeCurrentPlayer();
    void pauseAndStopPlayer();
    // The player's view and, with withProgress, the progress slider and both time labels.
    void setPlayerViewsHidden(bool hidden, bool withProgress = true);
    // Closes the player, the PDF document and bytes, the item and the package that are held.
    void releaseHeldResources();
    void hideHoverLabel();
    // What the list asks of the window.
    ListHost listHost();
    void finishLiveResize();
    void installDefaultDialogs();

    // Showing the selection (ViewController_show): the show concern shows it by its kind. What a new
    // selection does before it shows anything: its site, document and bytes gone, unmuted, the picture
    // unscaled and unturned, the page controls hidden (resetPresentation); without a player, the play
    // state, the picture and what the item before showed reset, its panels closed and its item and package
    // closed (clearShownItem), so an item that fails shows the empty state.
    void resetPresentation();
    void clearShownItem();
    // The entry on show left the list (removed, or the list cleared): what a new selection does to what
    // is shown, without showing anything. A player is the list's to stop and close.
    void dropShownEntry();
    // The current entry's package no longer opens with the password kept: it is opened and listed again,
    // asking for its password, and the item at tempPath (the first item when it is gone) is shown.
    void reopenForPassword(const QString& tempPath, bool isNeedPlay, std::function<void()> after);
    // Work off the main thread and the document check changed: the busy pointer and the label follow.
    void updatePreparing();
    // Drops what is being prepared for the current selection (a new selection, the list emptied or the
    // current entry removed, the window closing): its results are never used.
    void dropPreparation();
    // A new player is current (the show made it): the transport's end and failure blocks, the stored
    // volume, the watermark's schedule, the first tick, and play when isNeedPlay.
    void playerInstalled(bool isNeedPlay);
    // The package and item of the item on show (a site, a PDF, a picture), held until the next selection.
    void holdItem(presentation::OpenedItem opened);
    void showItemAlert(const QString& message);
    // What the show and the site ask of the window (ViewController_show).
    ShowHost showHost();
    SiteHost siteHost();

    // Transport (ViewController_transport): the transport with what it asks of the window.
    std::unique_ptr<TransportController> makeTransport();
    // Next (true) or previous: the media skips, a shown document pages, otherwise the list steps and what
    // it moved to is shown.
    void stepThrough(bool next);
    // What the play mode says follows the end of play: the row made current, activated, the list shown.
    void playNextRow(const transport::NextStep& step);
    // The list shows the opened files, once the event on hand is done (the files tab's click); the next
    // end of play follows the play mode again.
    void showFilesLater();

    // Watermarks (ViewController_watermark). The configuration of the entry on show: the package's
    // while the current entry is a listed package, else none.
    const PlayerConfig* activePackageConfig() const;
    void addVideoWatermark(MoviePlayer& player);
    void moveVideoWatermark(double now);

    // What the open package asks of the window (ViewController_package.cpp).
    OpenPackageHost packageHost();

    // Row selection (ViewController_selection.cpp).
    void refreshViewStep();
    // The file at path is gone: said once per selection, by whichever step finds it first.
    void reportMissingFile(const QString& path);
    void presentSelection(bool isNeedPlay);
    // What follows the showing of a row's selection (presentSelection).
    void afterPresentation();
    // The rest of a single click once the row's package is open and listed (or needs no opening).
    void finishRowSelection(const QString& path, bool isNeedPlay);
    void setMainWindowTitle(const QString& title);
    // Lays the content area out for the moment, from what is on show now (model/ContentArea.h).
    void showContentArea(presentation::ContentMoment why);

  public:
    // The digest text of a path (GetMD5Code); nothing when the library fails.
    static std::optional<QString> md5Text(const QString& path);

  private:
    friend struct ViewControllerTestSeam;

    kiv::UserDefaults& _defaults;
    std::unique_ptr<kiv::Bookmarks> _bookmarks;
    Dialogs _dialogs;
    WindowHost _host;
    // The window owns the controller, so it outlives it; identity checks use the plain object, which
    // stays comparable while the window is being torn down.
    QMainWindow* _window = nullptr;
    const QObject* _windowObject = nullptr;
    QPointer<QWidget> _view;
    // Ends a live resize when no resize follows within its interval.
    QTimer* _liveResizeEnd = nullptr;

    // The state, by concern; each type says its invariants where it is declared.
    Outlets _outlets;
    ListController _listController;
    // The list as the window's other steps read and move it.
    ListState& _list = _listController.state();
    LayoutState _layout;
    OpenPackage _package;
    PlaybackState _playback;
    PageController _pages;
    SiteController _site{_outlets, _layout, _work, siteHost()};
    ShowController _show{_outlets, _list, _playback, _work, showHost()};
    std::unique_ptr<PopupController> _popups;
    std::unique_ptr<TransportController> _transport = makeTransport();
    // Last, so it goes first: its jobs are stopped and joined while everything else still stands.
    WorkState _work;
};
