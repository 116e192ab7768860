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
    _playback.menuMoreIndex = 0;
    HelpClass::clearlogMessage();
    _layout.canshowAlert = false;
    _playback._speedValue = 1.0f;
    _playback._volumeValue = 1.0f;

    // A mouse-moved area per screen; the last one is kept.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRectF visible = screen->availableGeometry();
        if (delegate) delegate->setScreen_Rect(visible);
        auto* area =
            new kiv::TrackingArea(_view, visible, kiv::TrackingMouseMoved | kiv::TrackingActiveInKeyWindow);
        area->mouseMoved = [this](const QPointF&) { mouseMoved(); };
        _layout.trackingArea = area;
    }

    // The list comes back from the history; nothing is opened or read here.
    _list.historyParams = _defaults.dictionaryForKey("kOPENFILEPATHS");
    for (auto it = _list.historyParams.cbegin(); it != _list.historyParams.cend(); ++it)
        _list.kivFiles.append(FileEntry(it.value().toString()));

    _list.isSelectedKivList = true;
    _playback.isPlaying = false;

    if (_window) {
        QPalette pal = _window->palette();
        pal.setColor(QPalette::Window, kAccent);
        _window->setPalette(pal);
        _window->setAutoFillBackground(true);
        _window->setWindowTitle(NSBundle::localizedStringForKey("ProjestName"));
    }

    dressControls();

    // The list's scroll view; the list panel keeps its document view and thumb in it.
    _listPanel.scrollView = new QScrollArea(_outlets.playListTableBackGroundView);
    _listPanel.scrollView->setObjectName("scrollView");
    kiv::setFrame(_listPanel.scrollView, kiv::bounds(_outlets.playListTableBackGroundView));
    kiv::setAutoresizingMask(_listPanel.scrollView, kiv::ViewWidthSizable | kiv::ViewHeightSizable);
    _listPanel.scrollView->setFrameShape(QFrame::NoFrame);
    _listPanel.scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _listPanel.scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _listPanel.scrollView->setWidgetResizable(false);
    _listPanel.scrollView->setAutoFillBackground(false);
    _listPanel.scrollView->viewport()->setAutoFillBackground(false);
    connect(_listPanel.scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { boundsDidChangeNotification(); });

    _outlets.currentTimeLabel->setText(HelpClass::returnTimeToStr(0));
    _outlets.timeLabel->setText(QString("/ %1").arg(HelpClass::returnTimeToStr(0)));

    setImageTable();
    changesize(WindowNotification::None);
    dressPageStepperAndWebToolbar();
}

void ViewController::viewDidAppear() {
    _layout.canshowAlert = true;
    changesize(WindowNotification::DidEndLiveResize);
}

void ViewController::dressControls() {
    _outlets.leftContentView->setBackGroundColor(Qt::black);
    _outlets.bottomContentView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    _outlets.imageTabbarView->setBackGroundImage(NSBundle::imageWithfileName("images/播放器窗口下.png"));
    _outlets.rightContentView->setBackGroundColor(QColor(50, 50, 50));
    _outlets.playerLogoView->setNormalImage(NSBundle::imageWithfileName("images/播放器.png"));
    _outlets.playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));

    for (ZYKButton* b :
         {_outlets.addPasswordBtn, _outlets.openFileBtn, _outlets.kivListBtn, _outlets.playListBtn,
          _outlets.playpauseBtn, _outlets.stopBtn, _outlets.upFileBtn, _outlets.nextFileBtn,
          _outlets.volumeBtn, _outlets.zoomBtn, _outlets.videoSpeedBtn.data(), _outlets.menuBtn,
          _outlets.subtitleAndChanceBtn, _outlets.menuMoreBtn, _outlets.pdfstepperUpBtn,
          _outlets.pdfstepperDownBtn, _outlets.webToolBarItem_left, _outlets.webToolBarItem_right,
          _outlets.webToolBarItem_Refresh})
        b->setFlat(true);

    _outlets.addPasswordBtn->setEnabled(true);
    _outlets.addPasswordBtn->setContentColor(Qt::white);
    _outlets.addPasswordBtn->setLeftIconWidth(40);
    _outlets.addPasswordBtn->setContentImagePosition(0);
    _outlets.addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    _outlets.addPasswordBtn->setMouseDownAction(
        [](ZYKButton*) { kiv::openWebAddress(NSBundle::localizedStringForKey("AddPassMovieUrl")); });
    _outlets.addPasswordBtn->hide();

    setBackgroundPictures(_outlets.openFileBtn,
                          NSBundle::imageWithfileName("images/播放器打开文件默认_@2x.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件移动.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件点击.png"),
                          NSBundle::imageWithfileName("images/播放器打开文件不可用.png"));
    _outlets.openFileBtn->setContentColor(Qt::white);
    _outlets.openFileBtn->setLeftIconWidth(40);
    _outlets.openFileBtn->setContentImagePosition(0);
    _outlets.openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    _outlets.openFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { addFilesAction(); }); });

    const QImage tabNormal = NSBundle::imageWithfileName("images/Tab_Normal.png");
    const QImage tabDown = NSBundle::imageWithfileName("images/Tab_Down.png");
    for (ZYKButton* tab : {_outlets.kivListBtn, _outlets.playListBtn}) {
        setBackgroundPictures(tab, tabNormal, tabDown, tabDown, QImage());
        tab->setSelectedBackgroundImage(tabDown);
        tab->setContentColor(Qt::white);
    }
    _outlets.kivListBtn->setSelected(false);
    _outlets.kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    _outlets.kivListBtn->setMouseDownAction([this](ZYKButton*) { kivListBtnAction(); });
    _outlets.playListBtn->setSelected(true);
    _outlets.playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
    _outlets.playListBtn->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            _playback.isNotPlayNext = false;
            _list.isSelectedKivList = true;
            _outlets.playListBtn->setSelected(true);
            _outlets.kivListBtn->setSelected(false);
            refreshPlayListView();
            hideHoverLabel();
        });
    });

    _outlets.playpauseBtn->setNormalImage(NSBundle::imageWithfileName("images/播放默认.png"));
    _outlets.playpauseBtn->setSelectedImage(NSBundle::imageWithfileName("images/暂停默认.png"));
    _outlets.playpauseBtn->setMouseDownAction([this](ZYKButton*) { playPausePlayer(); });
    setPictures(_outlets.stopBtn, NSBundle::imageWithfileName("images/停止默认.png"),
                NSBundle::imageWithfileName("images/停止移动.png"),
                NSBundle::imageWithfileName("images/停止点击.png"),
                NSBundle::imageWithfileName("images/停止不可用.png"));
    _outlets.stopBtn->setMouseDownAction([this](ZYKButton*) { stopAction(); });
    setPictures(_outlets.upFileBtn, NSBundle::imageWithfileName("images/上一个默认.png"),
                NSBundle::imageWithfileName("images//上一个移动.png"),
                NSBundle::imageWithfileName("images//上一个点击.png"),
                NSBundle::imageWithfileName("images//上一个不可用.png"));
    _outlets.upFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { forwardAction(); }); });
    setPictures(_outlets.nextFileBtn, NSBundle::imageWithfileName("images/下一个默认.png"),
                NSBundle::imageWithfileName("images/下一个移动.png"),
                NSBundle::imageWithfileName("images/下一个点击.png"),
                NSBundle::imageWithfileName("images/下一个不可用.png"));
    _outlets.nextFileBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { nextAction(); }); });

    setPictures(_outlets.volumeBtn, NSBundle::imageWithfileName("images/播放器音量默认.png"),
                NSBundle::imageWithfileName("images/播放器音量移动.png"),
                NSBundle::imageWithfileName("images/播放器音量点击.png"),
                NSBundle::imageWithfileName("images/播放器音量不可用.png"));
    _outlets.volumeBtn->setMouseEntered([this](ZYKButton*) { volumeButtonEntered(); });
    _outlets.volumeBtn->setMouseExited([this](ZYKButton*) { volumeButtonExited(); });
    _outlets.volumeBtn->setMouseDownAction([this](ZYKButton*) { volumeButtonClicked(); });

    setFullScreenPictures();
    _outlets.zoomBtn->setMouseDownAction([this](ZYKButton*) {
        if (_pdf._pdfIumObj && _pdf._pdfCount > 0) return;
        kiv::postToMain(this, [this] { zoomInOrOutAction(); });
    });

    setPictures(_outlets.videoSpeedBtn, NSBundle::imageWithfileName("images/播放器调速默认.png"),
                NSBundle::imageWithfileName("images/播放器调速移动.png"),
                NSBundle::imageWithfileName("images/播放器调速点击.png"),
                NSBundle::imageWithfileName("images/播放器调速不可用.png"));
    _outlets.videoSpeedBtn->setMouseEntered([this](ZYKButton*) { speedButtonEntered(); });
    _outlets.videoSpeedBtn->setMouseExited([this](ZYKButton*) { speedButtonExited(); });
    _outlets.videoSpeedBtn->setMouseDownAction([this](ZYKButton*) { speedButtonClicked(); });

    setPictures(_outlets.menuBtn, NSBundle::imageWithfileName("images/播放列表默认.png"),
                NSBundle::imageWithfileName("images/播放列表移动.png"),
                NSBundle::imageWithfileName("images/播放列表点击.png"),
                NSBundle::imageWithfileName("images/播放列表不可用.png"));
    _outlets.menuBtn->setMouseDownAction([this](ZYKButton*) {
        kiv::postToMain(this, [this] {
            menumAction();
            getGraphicMenuData();
        });
    });

    setPictures(_outlets.subtitleAndChanceBtn, NSBundle::imageWithfileName("NewImages/subtitles1.png"),
                NSBundle::imageWithfileName("NewImages/subtitles3.png"),
                NSBundle::imageWithfileName("NewImages/subtitles2.png"),
                NSBundle::imageWithfileName("NewImages/subtitles4.png"));
    _outlets.subtitleAndChanceBtn->setText(QString());
    _outlets.subtitleAndChanceBtn->setParent(_outlets.menuBtn->parentWidget());
    _outlets.subtitleAndChanceBtn->show();
    _outlets.subtitleAndChanceBtn->setMouseEntered([this](ZYKButton*) { subtitleAndChanceButtonEntered(); });
    _outlets.subtitleAndChanceBtn->setMouseExited([this](ZYKButton*) { subtitleAndChanceButtonExited(); });
    _outlets.subtitleAndChanceBtn->setMouseDownAction(
        [this](ZYKButton*) { subtitleAndChanceButtonClicked(); });

    setPictures(_outlets.menuMoreBtn, NSBundle::imageWithfileName("NewImages/order1.png"),
                NSBundle::imageWithfileName("NewImages/order3.png"),
                NSBundle::imageWithfileName("NewImages/order2.png"),
                NSBundle::imageWithfileName("NewImages/order4.png"));
    _outlets.menuMoreBtn->setText(QString());
    _outlets.menuMoreBtn->setParent(_outlets.menuBtn->parentWidget());
    _outlets.menuMoreBtn->show();
    _outlets.menuMoreBtn->setMouseEntered([this](ZYKButton*) { menuMoreButtonEntered(); });
    _outlets.menuMoreBtn->setMouseExited([this](ZYKButton*) { menuMoreButtonExited(); });
    _outlets.menuMoreBtn->setMouseDownAction([this](ZYKButton*) { menuMoreButtonClicked(); });

    _outlets.playerProgressSlider->progressBackView()->setImage(
        NSBundle::imageWithfileName("images/imgBack.bmp"));
    _outlets.playerProgressSlider->progressTintView()->setImage(
        NSBundle::imageWithfileName("images/imgTint.png"));
    _outlets.playerProgressSlider->tickMarkView()->setImage(
        NSBundle::imageWithfileName("images/播放器进度拖动.png"));
    const QRectF slider = kiv::bounds(_outlets.playerProgressSlider);
    const unsigned all = kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                         kiv::ViewMinYMargin | kiv::ViewHeightSizable | kiv::ViewMaxYMargin;
    kiv::setFrame(_outlets.playerProgressSlider->progressBackView(),
                  QRectF(0, 5, slider.width(), slider.height() - 10));
    kiv::setFrame(_outlets.playerProgressSlider->progressTintView(), QRectF(0, 5, 0, slider.height() - 10));
    kiv::setAutoresizingMask(_outlets.playerProgressSlider->progressBackView(), all);
    kiv::setAutoresizingMask(_outlets.playerProgressSlider->progressTintView(), all);
    _outlets.playerProgressSlider->setProgress(0);
    _outlets.playerProgressSlider->setTickrefresh(true);
    _outlets.playerProgressSlider->setDelegate(this);
    _outlets.playerProgressSlider->hide();

    _outlets.currentTimeLabel->hide();
    _outlets.timeLabel->hide();
}

void ViewController::dressPageStepperAndWebToolbar() {
    _outlets.pdfItemTextBox->setAutoFillBackground(false);
    _outlets.pdfItemTextField->setAlignment(Qt::AlignCenter);
    QPalette p = _outlets.pdfItemTextField->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    _outlets.pdfItemTextField->setPalette(p);
    _outlets.pdfItemTextField->setText("1");
    _outlets.pdfItemTextField->setEnabled(true);
    _outlets.pdfItemTextField->setReadOnly(false);

    setBackgroundPictures(
        _outlets.pdfstepperUpBtn,
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Normal@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_On@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Down@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinUp_Disable@2x.png",
                                    NSBundle::ImageLookup::WithVariants));
    setBackgroundPictures(
        _outlets.pdfstepperDownBtn,
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Normal@2x.png",
                                    NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_On@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Down@2x.png", NSBundle::ImageLookup::WithVariants),
        NSBundle::imageWithfileName("NewImages/btnSpinDown_Disable@2x.png",
                                    NSBundle::ImageLookup::WithVariants));
    for (ZYKButton* stepper : {_outlets.pdfstepperUpBtn, _outlets.pdfstepperDownBtn}) {
        stepper->setText(QString());
        stepper->setEnabled(true);
        // Hovering ends the editing of the page field.
        stepper->setMouseEntered([](ZYKButton* b) { b->setFocus(); });
        stepper->setMouseDownAction([this](ZYKButton* b) { pdfStepperAction(b); });
    }

    setPictures(_outlets.webToolBarItem_left, NSBundle::imageWithfileName("images/网页后退默认.png"),
                NSBundle::imageWithfileName("images/网页后退移动.png"),
                NSBundle::imageWithfileName("images/网页后退点击.png"),
                NSBundle::imageWithfileName("images/网页后退不可用.png"));
    _outlets.webToolBarItem_left->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webGobackAction(); }); });
    setPictures(_outlets.webToolBarItem_right, NSBundle::imageWithfileName("images/网页前进默认.png"),
                NSBundle::imageWithfileName("images/网页前进移动.png"),
                NSBundle::imageWithfileName("images/网页前进点击.png"),
                NSBundle::imageWithfileName("images/网页前进不可用.png"));
    _outlets.webToolBarItem_right->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webForwardAction(); }); });
    setPictures(_outlets.webToolBarItem_Refresh, NSBundle::imageWithfileName("images/顺时针旋转默认.png"),
                NSBundle::imageWithfileName("images/顺时针旋转移动.png"),
                NSBundle::imageWithfileName("images/顺时针旋转点击.png"),
                NSBundle::imageWithfileName("images/顺时针旋转不可用.png"));
    _outlets.webToolBarItem_Refresh->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { webRefreshAction(); }); });
}

void ViewController::setFullScreenPictures() {
    for (ZYKButton* b : {_outlets.zoomBtn, _outlets.fullscreenBtn}) {
        if (!b) continue;
        if (_layout._isFull)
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
    _outlets.playerLogoTitleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));
    _outlets.addPasswordBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenEncrypt", ""));
    _outlets.openFileBtn->setContentTitle(NSBundle::localizedStringForKey("btnOpenFile", ""));
    _outlets.kivListBtn->setContentTitle(NSBundle::localizedStringForKey("btnKIV"));
    _outlets.playListBtn->setContentTitle(NSBundle::localizedStringForKey("btnPlayList"));
}

// The interface makes no graphic menu, so there is nothing to fill.
void ViewController::getGraphicMenuData() {}
