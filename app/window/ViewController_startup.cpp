// Start-up: viewDidLoad, viewDidAppear, the dressing of every control and the re-titling after a
// language switch.
#include "window/ViewController.h"
#include "window/WindowMetrics.h"

#include "controls/PictureView.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "frame/AppDelegate.h"
#include "frame/HelpClass.h"
#include "frame/NSBundle_Language.h"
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

namespace {

const QColor kAccent(33, 176, 235);

// Four pictures, normal / hover / pressed / disabled, as the foreground.
void setPictures(ZYKButton* b, const QImage& normal, const QImage& on, const QImage& down,
                 const QImage& disabled) {
    b->setNormalImage(normal);
    b->setOnImage(on);
    b->setDownImage(down);
    b->setDisAbleImage(disabled);
}

void setBackgroundPictures(ZYKButton* b, const QImage& normal, const QImage& on, const QImage& down,
                           const QImage& disabled) {
    b->setNormalBackgroundImage(normal);
    b->setOnBackgroundImage(on);
    b->setDownBackgroundImage(down);
    b->setDisAbleBackgroundImage(disabled);
}

} // namespace

void ViewController::viewDidLoad() {
    AppDelegate* delegate = AppDelegate::sharedAppDelegate();
    if (delegate) delegate->setMainView(this);
    _menuMoreIndex = 0;
    HelpClass::clearlogMessage();
    canshowAlert = false;
    _speedValue = 1.0f;
    _volumeValue = 1.0f;

    // A mouse-moved area per screen; the last one is kept.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRectF visible = screen->availableGeometry();
        if (delegate) delegate->setScreen_Rect(visible);
        auto* area =
            new kiv::TrackingArea(_view, visible, kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow);
        area->mouseMoved = [this](const QPointF&) { mouseMoved(); };
        trackingArea = area;
    }

    // The list comes back from the history; nothing is opened or read here.
    historyParams = _defaults.dictionaryForKey("kOPENFILEPATHS");
    for (auto it = historyParams.cbegin(); it != historyParams.cend(); ++it)
        kivFiles.append(FileEntry(it.value().toString()));

    isSelectedKivList = true;
    isPlaying = false;

    if (_window) {
        QPalette pal = _window->palette();
        pal.setColor(QPalette::Window, kAccent);
        _window->setPalette(pal);
        _window->setAutoFillBackground(true);
        _window->setWindowTitle(NSBundle::localizedStringForKey("ProjestName"));
    }

    dressControls();

    // The list's scroll view; the list panel keeps its document view and thumb in it.
    scrollView = new QScrollArea(playListTableBackGroundView);
    scrollView->setObjectName("scrollView");
    kiv::setFrame(scrollView, kiv::bounds(playListTableBackGroundView));
    kiv::setAutoresizingMask(scrollView, kiv::ViewWidthSizable | kiv::ViewHeightSizable);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setWidgetResizable(false);
    scrollView->setAutoFillBackground(false);
    scrollView->viewport()->setAutoFillBackground(false);
    connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { boundsDidChangeNotification(); });

    currentTimeLabel->setText(HelpClass::returnTimeToStr(0));
    timeLabel->setText(QString("/ %1").arg(HelpClass::returnTimeToStr(0)));

    setImageTable();
    changesize(WindowNotification::None);
    dressPageStepperAndWebToolbar();
}

void ViewController::viewDidAppear() {
    canshowAlert = true;
    changesize(WindowNotification::DidEndLiveResize);
}

void ViewController::dressControls() {
    leftContentView->setBackGroundColor(Qt::black);
    bottomContentView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    imageTabbarView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    rightContentView->setBackGroundColor(QColor(50, 50, 50));
    playerLogoView->setNormalImage(NSBundle::imageWithfileName("images/播放器.png"));
    playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));

    for (ZYKButton* b : {addPasswordBtn, openFileBtn, kivListBtn, playListBtn, playpauseBtn, stopBtn,
                         upFileBtn, nextFileBtn, volumeBtn, zoomBtn, videoSpeedBtn.data(), menuBtn,
                         subtitleAndChanceBtn, menuMoreBtn, pdfstepperUpBtn, pdfstepperDownBtn,
                         webToolBarItem_left, webToolBarItem_right, webToolBarItem_Refresh})
        b->setFlat(true);

    addPasswordBtn->setEnabled(true);
    addPasswordBtn->setContentColor(Qt::white);
    addPasswordBtn->setLeftIconWidth(40);
    addPasswordBtn->setContentImagePosition(0);
    addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    addPasswordBtn->setMouseDownAction(
        [](ZYKButton*) { kiv::openWebAddress(NSBundle::localizedStringForKey("AddPassMovieUrl")); });
    addPasswordBtn->hide();

    setBackgroundPictures(openFileBtn, NSBundle::imageWithfileName("images/播放器打开文件默认_@2x.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件移动.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件点击.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件不可用.png"));
    openFileBtn->setContentColor(Qt::white);
    openFileBtn->setLeftIconWidth(40);
    openFileBtn->setContentImagePosition(0);
    openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    openFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { addFilesAction(); }); });

    const QImage tabNormal = NSBundle::imageWithfileName("images/Tab_Normal.png");
    const QImage tabDown = NSBundle::imageWithfileName("images/Tab_Down.png");
    for (ZYKButton* tab : {kivListBtn, playListBtn}) {
        setBackgroundPictures(tab, tabNormal, tabDown, tabDown, QImage());
        tab->setSelectedBackgroundImage(tabDown);
        tab->setContentColor(Qt::white);
    }
    kivListBtn->setSelected(false);
    kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    kivListBtn->setMouseDownAction([this](ZYKButton*) { kivListBtnAction(); });
    playListBtn->setSelected(true);
    playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
    playListBtn->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            _isNotPlayNext = false;
            isSelectedKivList = true;
            playListBtn->setSelected(true);
            kivListBtn->setSelected(false);
            refreshPlayListView();
            hideHoverLabel();
        });
    });

    playpauseBtn->setNormalImage(NSBundle::imageWithfileName("images/播放默认.png"));
    playpauseBtn->setSelectedImage(NSBundle::imageWithfileName("images/暂停默认.png"));
    playpauseBtn->setMouseDownAction([this](ZYKButton*) { playPausePlayer(); });
    setPictures(stopBtn, NSBundle::imageWithfileName("images/停止默认.png"),
                NSBundle::imageWithfileName("images/停止移动.png"),
                NSBundle::imageWithfileName("images/停止点击.png"),
                NSBundle::imageWithfileName("images/停止不可用.png"));
    stopBtn->setMouseDownAction([this](ZYKButton*) { stopAction(); });
    setPictures(upFileBtn, NSBundle::imageWithfileName("images/上一个默认.png"),
                NSBundle::imageWithfileName("images//上一个移动.png"),
                NSBundle::imageWithfileName("images//上一个点击.png"),
                NSBundle::imageWithfileName("images//上一个不可用.png"));
    upFileBtn->setMouseDownAction([this](ZYKButton*) { kiv::postToMain(this, [this] { forwardAction(); }); });
    setPictures(nextFileBtn, NSBundle::imageWithfileName("images/下一个默认.png"),
                NSBundle::imageWithfileName("images/下一个移动.png"),
                NSBundle::imageWithfileName("images/下一个点击.png"),
                NSBundle::imageWithfileName("images/下一个不可用.png"));
    nextFileBtn->setMouseDownAction([this](ZYKButton*) { kiv::postToMain(this, [this] { nextAction(); }); });

    setPictures(volumeBtn, NSBundle::imageWithfileName("images/播放器音量默认.png"),
                NSBundle::imageWithfileName("images/播放器音量移动.png"),
                NSBundle::imageWithfileName("images/播放器音量点击.png"),
                NSBundle::imageWithfileName("images/播放器音量不可用.png"));
    volumeBtn->setMouseEntered([this](ZYKButton*) { volumeButtonEntered(); });
    volumeBtn->setMouseExited([this](ZYKButton*) { volumeButtonExited(); });
    volumeBtn->setMouseDownAction([this](ZYKButton*) { volumeButtonClicked(); });

    setFullScreenPictures();
    zoomBtn->setMouseDownAction([this](ZYKButton*) {
        if (_pdfIumObj && _pdfCount > 0) return;
        kiv::postToMain(this, [this] { zoomInOrOutAction(); });
    });

    setPictures(videoSpeedBtn, NSBundle::imageWithfileName("images/播放器调速默认.png"),
                NSBundle::imageWithfileName("images/播放器调速移动.png"),
                NSBundle::imageWithfileName("images/播放器调速点击.png"),
                NSBundle::imageWithfileName("images/播放器调速不可用.png"));
    videoSpeedBtn->setMouseEntered([this](ZYKButton*) { speedButtonEntered(); });
    videoSpeedBtn->setMouseExited([this](ZYKButton*) { speedButtonExited(); });
    videoSpeedBtn->setMouseDownAction([this](ZYKButton*) { speedButtonClicked(); });

    setPictures(menuBtn, NSBundle::imageWithfileName("images/播放列表默认.png"),
                NSBundle::imageWithfileName("images/播放列表移动.png"),
                NSBundle::imageWithfileName("images/播放列表点击.png"),
                NSBundle::imageWithfileName("images/播放列表不可用.png"));
    menuBtn->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            menumAction();
            getGraphicMenuData();
        });
    });

    setPictures(subtitleAndChanceBtn, NSBundle::imageWithfileName("NewImages/subtitles1.png"),
                NSBundle::imageWithfileName("NewImages/subtitles3.png"),
                NSBundle::imageWithfileName("NewImages/subtitles2.png"),
                NSBundle::imageWithfileName("NewImages/subtitles4.png"));
    subtitleAndChanceBtn->setText(QString());
    subtitleAndChanceBtn->setParent(menuBtn->parentWidget());
    subtitleAndChanceBtn->show();
    subtitleAndChanceBtn->setMouseEntered([this](ZYKButton*) { subtitleAndChanceButtonEntered(); });
    subtitleAndChanceBtn->setMouseExited([this](ZYKButton*) { subtitleAndChanceButtonExited(); });
    subtitleAndChanceBtn->setMouseDownAction([this](ZYKButton*) { subtitleAndChanceButtonClicked(); });

    setPictures(menuMoreBtn, NSBundle::imageWithfileName("NewImages/order1.png"),
                NSBundle::imageWithfileName("NewImages/order3.png"),
                NSBundle::imageWithfileName("NewImages/order2.png"),
                NSBundle::imageWithfileName("NewImages/order4.png"));
    menuMoreBtn->setText(QString());
    menuMoreBtn->setParent(menuBtn->parentWidget());
    menuMoreBtn->show();
    menuMoreBtn->setMouseEntered([this](ZYKButton*) { menuMoreButtonEntered(); });
    menuMoreBtn->setMouseExited([this](ZYKButton*) { menuMoreButtonExited(); });
    menuMoreBtn->setMouseDownAction([this](ZYKButton*) { menuMoreButtonClicked(); });

    playerProgressSlider->progressBackView()->setImage(NSBundle::imageWithfileName("images/imgBack.bmp"));
    playerProgressSlider->progressTintView()->setImage(NSBundle::imageWithfileName("images/imgTint.png"));
    playerProgressSlider->tickMarkView()->setImage(NSBundle::imageWithfileName("images/播放器进度拖动.png"));
    const QRectF slider = kiv::bounds(playerProgressSlider);
    const unsigned all = kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                         kiv::ViewMinYMargin | kiv::ViewHeightSizable | kiv::ViewMaxYMargin;
    kiv::setFrame(playerProgressSlider->progressBackView(),
                  QRectF(0, 5, slider.width(), slider.height() - 10));
    kiv::setFrame(playerProgressSlider->progressTintView(), QRectF(0, 5, 0, slider.height() - 10));
    kiv::setAutoresizingMask(playerProgressSlider->progressBackView(), all);
    kiv::setAutoresizingMask(playerProgressSlider->progressTintView(), all);
    playerProgressSlider->setProgress(0);
    playerProgressSlider->setTickrefresh(true);
    playerProgressSlider->setDelegate(this);
    playerProgressSlider->hide();

    currentTimeLabel->hide();
    timeLabel->hide();
}

void ViewController::dressPageStepperAndWebToolbar() {
    pdfItemTextBox->setAutoFillBackground(false);
    pdfItemTextField->setAlignment(Qt::AlignCenter);
    QPalette p = pdfItemTextField->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    pdfItemTextField->setPalette(p);
    pdfItemTextField->setText("1");
    pdfItemTextField->setEnabled(true);
    pdfItemTextField->setReadOnly(false);

    setBackgroundPictures(
        pdfstepperUpBtn,
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Normal@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_On@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Down@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Disable@2x.png",
                                    NSBundle::ImageLookup::WithVariants));
    setBackgroundPictures(
        pdfstepperDownBtn,
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Normal@2x.png",
                                    NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_On@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Down@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Disable@2x.png",
                                    NSBundle::ImageLookup::WithVariants));
    for (ZYKButton* stepper : {pdfstepperUpBtn, pdfstepperDownBtn}) {
        stepper->setText(QString());
        stepper->setEnabled(true);
        // Hovering ends the editing of the page field.
        stepper->setMouseEntered([](ZYKButton* b) { b->setFocus(); });
        stepper->setMouseDownAction([this](ZYKButton* b) { pdfStepperAction(b); });
    }

    setPictures(webToolBarItem_left, NSBundle::imageWithfileName("images/网页后退默认.png"),
                NSBundle::imageWithfileName("images/网页后退移动.png"),
                NSBundle::imageWithfileName("images/网页后退点击.png"),
                NSBundle::imageWithfileName("images/网页后退不可用.png"));
    webToolBarItem_left->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webGobackAction(); }); });
    setPictures(webToolBarItem_right, NSBundle::imageWithfileName("images/网页前进默认.png"),
                NSBundle::imageWithfileName("images/网页前进移动.png"),
                NSBundle::imageWithfileName("images/网页前进点击.png"),
                NSBundle::imageWithfileName("images/网页前进不可用.png"));
    webToolBarItem_right->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webForwardAction(); }); });
    setPictures(webToolBarItem_Refresh, NSBundle::imageWithfileName("images/顺时针旋转默认.png"),
                NSBundle::imageWithfileName("images/顺时针旋转移动.png"),
                NSBundle::imageWithfileName("images/顺时针旋转点击.png"),
                NSBundle::imageWithfileName("images/顺时针旋转不可用.png"));
    webToolBarItem_Refresh->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webRefreshAction(); }); });
}

void ViewController::setFullScreenPictures() {
    for (ZYKButton* b : {zoomBtn, fullscreenBtn}) {
        if (!b) continue;
        if (_isFull)
            setPictures(b, NSBundle::imageWithfileName("NewImages/fullback1.png"),
                        NSBundle::imageWithfileName("NewImages/fullback3.png"),
                        NSBundle::imageWithfileName("NewImages/fullback2.png"),
                        NSBundle::imageWithfileName("NewImages/fullback4.png"));
        else
            setPictures(b, NSBundle::imageWithfileName("NewImages/full1.png"),
                        NSBundle::imageWithfileName("NewImages/full3.png"),
                        NSBundle::imageWithfileName("NewImages/full2.png"),
                        NSBundle::imageWithfileName("NewImages/full4.png"));
        b->update();
    }
}

void ViewController::langeuageAction() {
    playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));
    addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
}

// The interface makes no graphic menu, so there is nothing to fill.
void ViewController::getGraphicMenuData() {}
