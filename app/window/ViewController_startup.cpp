// Start-up: viewDidLoad, viewDidAppear, the dressing of every control and the re-titling after a
// language switch.
#include "window/ViewController.h"
#include "model/WindowMetrics.h"

#include "concerns/show/ShowController.h"
#include "controls/Palette.h"

#include "controls/PictureView.h"
#include "controls/StatePictures.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"
#include "platform/workspace/WebAddress.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {} // namespace

void ViewController::viewDidLoad() {
    // The host receives this controller first, and only when it supplies the hook.
    if (_host.setMainView) _host.setMainView(this);
    HelpClass::clearlogMessage();
    // Alerts are held off during loading; viewDidAppear turns them back on.
    _layout.canshowAlert = false;

    // A mouse-moved area per screen; the last one is kept.
    for (QScreen* screen : QGuiApplication::screens()) {
        // setScreen_Rect is called once per screen, so the host ends up holding the last screen's
        // available area.
        const QRectF visible = screen->availableGeometry();
        if (_host.setScreen_Rect) _host.setScreen_Rect(visible);
        // Each area watches mouse moves over one screen's visible region, only while the window is
        // the key window, and ignores the point it reports.
        auto* area =
            new kiv::TrackingArea(_view, visible, kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow);
        area->mouseMoved = [this](const QPointF&) { mouseMoved(); };
        _layout.trackingArea = area;
    }

    // The list comes back from the history; nothing is opened or read here.
    _listController.restoreFromHistory();

    // The window starts in file mode with nothing playing; the selection code reads
    // isSelectedKivList to decide whether a row is an opened file or an item of the current
    // package.
    _list.isSelectedKivList = true;
    _playback.isPlaying = false;

    // Without a window the palette and title are left alone; setMainWindowTitle also falls back to
    // this same _window.
    if (_window) {
        QPalette pal = _window->palette();
        pal.setColor(QPalette::Window, palette::kAccentBlue);
        _window->setPalette(pal);
        // Without auto-fill the Window colour set above would not be painted behind the child
        // views.
        _window->setAutoFillBackground(true);
        _window->setWindowTitle(NSBundle::localizedStringForKey("ProjestName"));
    }

    // The controls are dressed before the list's scroll view is built and before the first layout
    // pass below.
    dressControls();

    // The list's scroll view; the list panel keeps its document view and thumb in it.
    _listController.buildScrollView();

    // Both labels start at zero time; the total label carries a "/ " prefix, so the pair reads as
    // current followed by total.
    _outlets.currentTimeLabel->setText(HelpClass::returnTimeToStr(0));
    _outlets.timeLabel->setText(QString("/ %1").arg(HelpClass::returnTimeToStr(0)));

    setImageTable();
    // This first layout pass runs with no window notification; viewDidAppear repeats it with
    // DidEndLiveResize once the window is on screen.
    changesize(WindowNotification::None);
    dressPageStepper();
    dressWebToolbar();
}

void ViewController::viewDidAppear() {
    // This lifts the hold on alerts set in viewDidLoad.
    _layout.canshowAlert = true;
    changesize(WindowNotification::DidEndLiveResize);
}

// Each helper dresses its own group of outlets, so the order here only decides which group is set
// up first.
void ViewController::dressControls() {
    dressContentAreas();
    dressEmptyState();
    dressListTabs();
    dressTransportButtons();
    dressPopupOpeners();
    dressProgress();
}

void ViewController::dressContentAreas() {
    _outlets.leftContentView->setBackGroundColor(Qt::black);
    // The bottom bar and the image tab bar share one background picture.
    _outlets.bottomContentView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    _outlets.imageTabbarView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    _outlets.rightContentView->setBackGroundColor(palette::kListGrey);
}

void ViewController::dressEmptyState() {
    // The logo and product title make up what the left area shows when nothing is open.
    _outlets.playerLogoView->setNormalImage(NSBundle::imageWithfileName("images/播放器.png"));
    _outlets.playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));

    _outlets.addPasswordBtn->setFlat(true);
    _outlets.addPasswordBtn->setEnabled(true);
    _outlets.addPasswordBtn->setContentColor(Qt::white);
    _outlets.addPasswordBtn->setLeftIconWidth(40);
    _outlets.addPasswordBtn->setContentImagePosition(0);
    _outlets.addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    // A click opens the address held under the localized key AddPassMovieUrl; the button is fully
    // dressed here but then hidden, so something else must show it.
    _outlets.addPasswordBtn->setMouseDownAction(
        [](ZYKButton*) { kiv::openWebAddress(NSBundle::localizedStringForKey("AddPassMovieUrl")); });
    _outlets.addPasswordBtn->hide();

    _outlets.openFileBtn->setFlat(true);
    // The four pictures fill the button's state slots in the order given, drawn on the background
    // layer.
    setStatePictures(_outlets.openFileBtn,
                     StatePictureNames{"images/播放器打开文件默认_@2x.png", "images/播放器打开文件移动.png",
                                       "images/播放器打开文件点击.png", "images/播放器打开文件不可用.png"},
                     PictureLayer::Background);
    _outlets.openFileBtn->setContentColor(Qt::white);
    _outlets.openFileBtn->setLeftIconWidth(40);
    _outlets.openFileBtn->setContentImagePosition(0);
    _outlets.openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    // The click is posted to the main thread's queue, so addFilesAction runs after the mouse
    // handler has returned.
    _outlets.openFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { addFilesAction(); }); });
}

void ViewController::dressListTabs() {
    // Both tabs get the same looks; their fourth picture slot is left empty, and the second and
    // third both use the down picture.
    for (ZYKButton* tab : {_outlets.kivListBtn, _outlets.playListBtn}) {
        tab->setFlat(true);
        setStatePictures(
            tab, StatePictureNames{"images/Tab_Normal.png", "images/Tab_Down.png", "images/Tab_Down.png", ""},
            PictureLayer::Background);
        tab->setSelectedBackgroundImage(NSBundle::imageWithfileName("images/Tab_Down.png"));
        tab->setContentColor(Qt::white);
    }
    // The list tab starts unselected and the play list tab selected, matching the file mode set in
    // viewDidLoad.
    _outlets.kivListBtn->setSelected(false);
    _outlets.kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    // The list tab runs kivListBtnAction at once, while the play list tab goes through
    // showFilesLater, which posts the switch and clears notPlayNext.
    _outlets.kivListBtn->setMouseDownAction([this](ZYKButton*) { kivListBtnAction(); });
    _outlets.playListBtn->setSelected(true);
    _outlets.playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
    _outlets.playListBtn->setMouseDownAction([this](ZYKButton*) { showFilesLater(); });
}

void ViewController::dressTransportButtons() {
    for (ZYKButton* b : {_outlets.playpauseBtn, _outlets.stopBtn, _outlets.upFileBtn, _outlets.nextFileBtn,
                         _outlets.zoomBtn, _outlets.menuBtn})
        b->setFlat(true);

    // The play and pause pictures are the button's normal and selected images.
    _outlets.playpauseBtn->setNormalImage(NSBundle::imageWithfileName("images/播放默认.png"));
    _outlets.playpauseBtn->setSelectedImage(NSBundle::imageWithfileName("images/暂停默认.png"));
    _outlets.playpauseBtn->setMouseDownAction([this](ZYKButton*) { playPausePlayer(); });
    // setStatePictures fills the %1 in the pattern for each state using the naming scheme passed.
    setStatePictures(_outlets.stopBtn, "images/停止%1.png", StateNaming::Chinese);
    _outlets.stopBtn->setMouseDownAction([this](ZYKButton*) { stopAction(); });
    setStepButtonPictures(_outlets, StepButtons::Pages);
    // Previous and next are posted to the main thread; both end in stepThrough.
    _outlets.upFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { forwardAction(); }); });
    _outlets.nextFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { nextAction(); }); });

    setFullScreenPictures();
    // The check runs at click time: while a document with pages is shown, zoom is ignored and
    // nothing is posted.
    _outlets.zoomBtn->setMouseDownAction([this](ZYKButton*) {
        if (_pages.hasPages()) return;
        kiv::postToMain(this, [this] { zoomInOrOutAction(); });
    });

    setStatePictures(_outlets.menuBtn, "images/播放列表%1.png", StateNaming::Chinese);
    // The posted block runs menumAction and then getGraphicMenuData, which does nothing.
    _outlets.menuBtn->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            menumAction();
            getGraphicMenuData();
        });
    });
}

void ViewController::dressPopupOpeners() {
    // videoSpeedBtn needs .data() to give the raw ZYKButton* the list holds.
    for (ZYKButton* b : {_outlets.volumeBtn, _outlets.videoSpeedBtn.data(), _outlets.subtitleAndChanceBtn,
                         _outlets.menuMoreBtn})
        b->setFlat(true);

    setStatePictures(_outlets.volumeBtn, "images/播放器音量%1.png", StateNaming::Chinese);
    _popups->wireButton(popups::Kind::volume);

    setStatePictures(_outlets.videoSpeedBtn, "images/播放器调速%1.png", StateNaming::Chinese);
    _popups->wireButton(popups::Kind::speed);

    // The track and play-mode openers sit beside the list button.
    setStatePictures(_outlets.subtitleAndChanceBtn, "NewImages/subtitles%1.png", StateNaming::Numbered);
    // The text is cleared so that only the state pictures show.
    _outlets.subtitleAndChanceBtn->setText(QString());
    // Both openers are moved into the menu button's parent, which places them in the same bar.
    _outlets.subtitleAndChanceBtn->setParent(_outlets.menuBtn->parentWidget());
    // Qt leaves a reparented widget hidden, so show() is needed after setParent.
    _outlets.subtitleAndChanceBtn->show();
    _popups->wireButton(popups::Kind::subtitleAndChance);

    setStatePictures(_outlets.menuMoreBtn, "NewImages/order%1.png", StateNaming::Numbered);
    _outlets.menuMoreBtn->setText(QString());
    _outlets.menuMoreBtn->setParent(_outlets.menuBtn->parentWidget());
    _outlets.menuMoreBtn->show();
    _popups->wireButton(popups::Kind::menuMore);
}

void ViewController::dressProgress() {
    _outlets.playerProgressSlider->progressBackView()->setImage(
        NSBundle::imageWithfileName("images/imgBack.bmp"));
    _outlets.playerProgressSlider->progressTintView()->setImage(
        NSBundle::imageWithfileName("images/imgTint.png"));
    _outlets.playerProgressSlider->tickMarkView()->setImage(
        NSBundle::imageWithfileName("images/播放器进度拖动.png"));
    // The slider's bounds are read once, at their current size; the autoresizing masks below keep
    // the inner views in step afterwards.
    const QRectF slider = kiv::bounds(_outlets.playerProgressSlider);
    const unsigned all = kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                         kiv::ViewMinYMargin | kiv::ViewHeightSizable | kiv::ViewMaxYMargin;
    // The back and tint views are inset 5 at top and bottom: for a slider 20 tall they sit at y 5
    // with height 10.
    kiv::setFrame(_outlets.playerProgressSlider->progressBackView(),
                  QRectF(0, 5, slider.width(), slider.height() - 10));
    // The tint starts with width 0, matching the progress of 0 set below.
    kiv::setFrame(_outlets.playerProgressSlider->progressTintView(), QRectF(0, 5, 0, slider.height() - 10));
    kiv::setAutoresizingMask(_outlets.playerProgressSlider->progressBackView(), all);
    kiv::setAutoresizingMask(_outlets.playerProgressSlider->progressTintView(), all);
    _outlets.playerProgressSlider->setProgress(0);
    _outlets.playerProgressSlider->setTickrefresh(true);
    // The transport answers the slider's reports.
    _outlets.playerProgressSlider->setDelegate(_transport.get());
    // The slider and both time labels stay hidden until setPlayerViewsHidden shows them with
    // withProgress.
    _outlets.playerProgressSlider->hide();

    _outlets.currentTimeLabel->hide();
    _outlets.timeLabel->hide();
}

void ViewController::dressPageStepper() {
    // The page field starts centred, black on white, showing page 1 and editable.
    _outlets.pdfItemTextBox->setAutoFillBackground(false);
    _outlets.pdfItemTextField->setAlignment(Qt::AlignCenter);
    QPalette p = _outlets.pdfItemTextField->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    _outlets.pdfItemTextField->setPalette(p);
    _outlets.pdfItemTextField->setText("1");
    _outlets.pdfItemTextField->setEnabled(true);
    _outlets.pdfItemTextField->setReadOnly(false);

    // The step pictures are looked up with variants and named by words.
    setStatePictures(_outlets.pdfstepperUpBtn, "NewImages/btnSpinUp_%1@2x.png", StateNaming::Words,
                     PictureLayer::Background, PictureLookup::WithVariants);
    setStatePictures(_outlets.pdfstepperDownBtn, "NewImages/btnSpinDown_%1@2x.png", StateNaming::Words,
                     PictureLayer::Background, PictureLookup::WithVariants);
    for (ZYKButton* stepper : {_outlets.pdfstepperUpBtn, _outlets.pdfstepperDownBtn}) {
        stepper->setFlat(true);
        stepper->setText(QString());
        stepper->setEnabled(true);
        // Hovering ends the editing of the page field.
        stepper->setMouseEntered([](ZYKButton* b) { b->setFocus(); });
        // A click hands the pressed button to the page concern, which decides the direction.
        stepper->setMouseDownAction([this](ZYKButton* b) { _pages.pdfStepperAction(b); });
    }
}

void ViewController::dressWebToolbar() {
    for (ZYKButton* b :
         {_outlets.webToolBarItem_left, _outlets.webToolBarItem_right, _outlets.webToolBarItem_Refresh})
        b->setFlat(true);
    // Back, forward and refresh are each posted to the main thread before the web action runs.
    setStatePictures(_outlets.webToolBarItem_left, "images/网页后退%1.png", StateNaming::Chinese);
    _outlets.webToolBarItem_left->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webGobackAction(); }); });
    setStatePictures(_outlets.webToolBarItem_right, "images/网页前进%1.png", StateNaming::Chinese);
    _outlets.webToolBarItem_right->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webForwardAction(); }); });
    setStatePictures(_outlets.webToolBarItem_Refresh, "images/顺时针旋转%1.png", StateNaming::Chinese);
    _outlets.webToolBarItem_Refresh->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webRefreshAction(); }); });
}

void ViewController::setFullScreenPictures() {
    for (ZYKButton* b : {_outlets.zoomBtn, _outlets.fullscreenBtn}) {
        // A missing button is skipped, so this can run before fullscreenBtn exists.
        if (!b) continue;
        // The picture set follows _isFull at the moment of the call, so it must run again whenever
        // that flag changes.
        if (_layout._isFull)
            setStatePictures(b, "NewImages/fullback%1.png", StateNaming::Numbered);
        else
            setStatePictures(b, "NewImages/full%1.png", StateNaming::Numbered);
        // update() asks for a repaint so the new pictures show at once.
        b->update();
    }
}

// Only these five titles are localized again; the window title set in viewDidLoad is not redone
// here.
void ViewController::langeuageAction() {
    _outlets.playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));
    _outlets.addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    _outlets.openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    _outlets.kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    _outlets.playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
}

// The interface makes no graphic menu, so there is nothing to fill.
void ViewController::getGraphicMenuData() {}
