// The window's views, made in code, one builder per area. Frames are in the parent's coordinates with
// the origin at the bottom left (platform/geometry); the dressing is viewDidLoad's.
#include "window/ViewController.h"
#include "window/WindowMetrics.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace windowmetrics;

namespace {

constexpr unsigned kFlexibleSize = kiv::ViewWidthSizable | kiv::ViewHeightSizable;
constexpr unsigned kFloating =
    kiv::ViewMinXMargin | kiv::ViewMaxXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin;

template <typename T> T* place(T* view, const QRectF& frame, unsigned mask) {
    kiv::setFrame(view, frame);
    kiv::setAutoresizingMask(view, mask);
    return view;
}

ZYKButton* button(QWidget* parent, const QRectF& frame, unsigned mask, const char* name) {
    auto* b = new ZYKButton(frame, parent);
    b->setObjectName(name);
    kiv::setAutoresizingMask(b, mask);
    return b;
}

QLabel* label(QWidget* parent, const QRectF& frame, unsigned mask) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    return place(l, frame, mask);
}

} // namespace

void ViewController::buildContentArea() {
    const double W = _view->width(), H = _view->height();
    backgroundView = place(new ZYKView(_view), QRectF(0, 0, W, H), kFlexibleSize);
    backgroundView->setObjectName("backgroundView");
    const double b = kBottomBarHeight, t = kTitleBarHeight, rw = kListPanelWidth;
    leftContentView = place(new ZYKView(backgroundView), QRectF(0, b, W - rw, H - b - t), kFlexibleSize);
    leftContentView->setObjectName("leftContentView");
    rightContentView = place(new ZYKView(backgroundView), QRectF(W - rw, b, rw, H - b - t),
                             kiv::ViewMinXMargin | kiv::ViewHeightSizable);
    rightContentView->setObjectName("rightContentView");
    bottomContentView =
        place(new ZYKView(backgroundView), QRectF(0, 0, W, b), kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    bottomContentView->setObjectName("bottomContentView");
    imageTabbarView =
        place(new ZYKView(backgroundView), QRectF(0, 0, W, b), kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    imageTabbarView->setObjectName("imageTabbarView");
    imageTabbarView->hide();
}

void ViewController::buildEmptyState() {
    const QRectF area = kiv::bounds(leftContentView);
    const double cx = area.width() / 2, cy = area.height() / 2;

    kivShowImageView = place(new KivShowImageView(leftContentView), area, kFlexibleSize);
    kivShowImageView->setObjectName("kivShowImageView");
    kivShowImageView->hide();

    unAddFileBackgroundView = place(new UnAddFileBackgroundView(leftContentView), area, kFlexibleSize);
    unAddFileBackgroundView->setObjectName("unAddFileBackgroundView");
    QWidget* empty = unAddFileBackgroundView;
    playerLogoView = place(new ZYKImageView(empty), QRectF(cx - 64, cy + 10, 128, 128), kFloating);
    playerLogoView->setObjectName("playerLogoView");
    playerLogoTitleLabel = label(empty, QRectF(cx - 200, cy - 30, 400, 30), kFloating);
    playerLogoTitleLabel->setObjectName("playerLogoTitleLabel");
    playerLogoTitleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = playerLogoTitleLabel->font();
    titleFont.setPixelSize(20);
    playerLogoTitleLabel->setFont(titleFont);
    QPalette white = playerLogoTitleLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    playerLogoTitleLabel->setPalette(white);
    openFileBtn = button(empty, QRectF(cx - 80, cy - 90, 160, 40), kFloating, "openFileBtn");
    addPasswordBtn = button(empty, QRectF(cx - 80, cy - 140, 160, 40), kFloating, "addPasswordBtn");

    full_left = place(new QPushButton("<", leftContentView), QRectF(10, cy - 30, 40, 60),
                      kiv::ViewMaxXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin);
    full_right = place(new QPushButton(">", leftContentView), QRectF(area.width() - 50, cy - 30, 40, 60),
                       kiv::ViewMinXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin);
    full_left->hide();
    full_right->hide();
}

void ViewController::buildListPanel() {
    const QRectF panel = kiv::bounds(rightContentView);
    const double w = panel.width(), h = panel.height(), tab = kListTabHeight;
    kivListBtn = button(rightContentView, QRectF(0, h - tab, w / 2, tab), kiv::ViewMinYMargin, "kivListBtn");
    playListBtn =
        button(rightContentView, QRectF(w / 2, h - tab, w / 2, tab), kiv::ViewMinYMargin, "playListBtn");
    playListTableBackGroundView =
        place(new ZYKView(rightContentView), QRectF(0, 0, w, h - tab), kFlexibleSize);
    playListTableBackGroundView->setObjectName("playListTableBackGroundView");
}

void ViewController::buildTransportBar() {
    QWidget* bar = bottomContentView;
    const double W = kiv::bounds(bar).width();
    const unsigned left = kiv::ViewMaxXMargin, right = kiv::ViewMinXMargin;

    playerProgressSlider = new WTProgressSlider(QRectF(10, 42, W - 20, 16), bar);
    kiv::setAutoresizingMask(playerProgressSlider, kiv::ViewWidthSizable);
    playerProgressSlider->setObjectName("playerProgressSlider");

    playpauseBtn = button(bar, QRectF(16, 6, 32, 32), left, "playpauseBtn");
    stopBtn = button(bar, QRectF(58, 10, 24, 24), left, "stopBtn");
    upFileBtn = button(bar, QRectF(92, 10, 24, 24), left, "upFileBtn");
    nextFileBtn = button(bar, QRectF(126, 10, 24, 24), left, "nextFileBtn");
    currentTimeLabel = label(bar, QRectF(164, 10, 84, 24), left);
    timeLabel = label(bar, QRectF(248, 10, 96, 24), left);
    for (QLabel* l : {currentTimeLabel, timeLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
    }

    menuBtn = button(bar, QRectF(W - 40, 10, 24, 24), right, "menuBtn");
    zoomBtn = button(bar, QRectF(W - 74, 10, 24, 24), right, "zoomBtn");
    menuMoreBtn = button(bar, QRectF(W - 108, 10, 24, 24), right, "menuMoreBtn");
    subtitleAndChanceBtn = button(bar, QRectF(W - 142, 10, 24, 24), right, "subtitleAndChanceBtn");
    speedBackgroundView = place(new QWidget(bar), QRectF(W - 176, 10, 24, 24), right);
    speedBackgroundView->setObjectName("speedBackgroundView");
    videoSpeedBtn = button(speedBackgroundView, QRectF(0, 0, 24, 24), kiv::ViewNotSizable, "videoSpeedBtn");
    volumeBackgroundView = place(new QWidget(bar), QRectF(W - 210, 10, 24, 24), right);
    volumeBackgroundView->setObjectName("volumeBackgroundView");
    volumeBtn = button(volumeBackgroundView, QRectF(0, 0, 24, 24), kiv::ViewNotSizable, "volumeBtn");
}

void ViewController::buildImageTabbar() {
    QWidget* bar = imageTabbarView;
    const double W = kiv::bounds(bar).width();
    const unsigned left = kiv::ViewMaxXMargin, right = kiv::ViewMinXMargin;
    const double y = 18, s = 24;
    double x = 16;
    auto next = [&x, s](double gap = 10) {
        double at = x;
        x += s + gap;
        return at;
    };
    scaleOutBtn = button(bar, QRectF(next(), y, s, s), left, "scaleOutBtn");
    scaleInBtn = button(bar, QRectF(next(), y, s, s), left, "scaleInBtn");
    showbiliBtn = button(bar, QRectF(next(), y, s, s), left, "showbiliBtn");
    negativeRotationBtn = button(bar, QRectF(next(), y, s, s), left, "negativeRotationBtn");
    clockwiseRotationBtn = button(bar, QRectF(next(), y, s, s), left, "clockwiseRotationBtn");

    // The page controls stand in the middle.
    const double mid = W / 2;
    leftshowBtn = button(bar, QRectF(mid - 110, y, s, s), left | right, "leftshowBtn");
    pdfItemTextBox = place(new QWidget(bar), QRectF(mid - 76, y, 48, s), left | right);
    pdfItemTextBox->setObjectName("pdfItemTextBox");
    pdfItemTextField = place(new QLineEdit(pdfItemTextBox), QRectF(0, 0, 48, s), kiv::ViewNotSizable);
    pdfstepperUpBtn = button(bar, QRectF(mid - 26, y + s / 2, 13, s / 2), left | right, "pdfstepperUpBtn");
    pdfstepperDownBtn = button(bar, QRectF(mid - 26, y, 13, s / 2), left | right, "pdfstepperDownBtn");
    pageLabel = label(bar, QRectF(mid - 8, y, 60, s), left | right);
    QPalette p = pageLabel->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    pageLabel->setPalette(p);
    rightshowBtn = button(bar, QRectF(mid + 56, y, s, s), left | right, "rightshowBtn");

    imageTabbarMenuBtn = button(bar, QRectF(W - 40, y, s, s), right, "imageTabbarMenuBtn");
    fullscreenBtn = button(bar, QRectF(W - 74, y, s, s), right, "fullscreenBtn");
}

void ViewController::buildWebToolbar() {
    webToolBarView = place(new ZYKView(backgroundView), kiv::frame(bottomContentView),
                           kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    webToolBarView->setObjectName("webToolBarView");
    const double y = 18, s = 24;
    webToolBarItem_left =
        button(webToolBarView, QRectF(16, y, s, s), kiv::ViewMaxXMargin, "webToolBarItem_left");
    webToolBarItem_right =
        button(webToolBarView, QRectF(50, y, s, s), kiv::ViewMaxXMargin, "webToolBarItem_right");
    webToolBarItem_Refresh =
        button(webToolBarView, QRectF(84, y, s, s), kiv::ViewMaxXMargin, "webToolBarItem_Refresh");
    webToolBarView->hide();
}
