// The window's views, made in code, one builder per area. Frames are in the parent's coordinates with
// the origin at the bottom left (platform/geometry); the dressing is viewDidLoad's.
#include "window/ViewController.h"
#include "model/WindowMetrics.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/WebToolBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace windowmetrics;

namespace {

// kFlexibleSize grows with the parent in both directions. kFloating frees all four margins, so the
// view keeps its size and shares the parent's growth around it.
constexpr unsigned kFlexibleSize = kiv::ViewWidthSizable | kiv::ViewHeightSizable;
constexpr unsigned kFloating =
    kiv::ViewMinXMargin | kiv::ViewMaxXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin;

// Sets the frame before the mask and returns the view with its own type, so the call can feed an
// assignment directly.
template <typename T> T* place(T* view, const QRectF& frame, unsigned mask) {
    kiv::setFrame(view, frame);
    kiv::setAutoresizingMask(view, mask);
    return view;
}

// A transparent view around controls that move as one piece: the group's margins share a size change (in
// proportion to their lengths, so equal margins keep it centred) while the controls keep their places in it.
QWidget* group(QWidget* parent, const QRectF& frame, unsigned mask, const char* name) {
    auto* g = place(new QWidget(parent), frame, mask);
    g->setObjectName(name);
    return g;
}

// ZYKButton takes its frame in the constructor, so only the name and mask are set here.
ZYKButton* button(QWidget* parent, const QRectF& frame, unsigned mask, const char* name) {
    auto* b = new ZYKButton(frame, parent);
    b->setObjectName(name);
    kiv::setAutoresizingMask(b, mask);
    return b;
}

QLabel* label(QWidget* parent, const QRectF& frame, unsigned mask) {
    auto* l = new QLabel(parent);
    // Plain text, so a title containing markup-like characters is shown as written.
    l->setTextFormat(Qt::PlainText);
    return place(l, frame, mask);
}

} // namespace

// Splits the root view. The bottom bar gets height b across the full width, the right panel keeps
// width rw and stretches in height, and the left area takes the rest. With W 1000, H 700, b 60, t
// 30 and rw 250, left is (0,60,750,610) and right is (750,60,250,610). A strip t high stays free
// at the top.
void ViewController::buildContentArea() {
    const double W = _view->width(), H = _view->height();
    _outlets.backgroundView = place(new ZYKView(_view), QRectF(0, 0, W, H), kFlexibleSize);
    _outlets.backgroundView->setObjectName("backgroundView");
    const double b = kBottomBarHeight, t = kTitleBarHeight, rw = kListPanelWidth;
    _outlets.leftContentView =
        place(new ZYKView(_outlets.backgroundView), QRectF(0, b, W - rw, H - b - t), kFlexibleSize);
    _outlets.leftContentView->setObjectName("leftContentView");
    _outlets.rightContentView = place(new ZYKView(_outlets.backgroundView), QRectF(W - rw, b, rw, H - b - t),
                                      kiv::ViewMinXMargin | kiv::ViewHeightSizable);
    _outlets.rightContentView->setObjectName("rightContentView");
    _outlets.bottomContentView = place(new ZYKView(_outlets.backgroundView), QRectF(0, 0, W, b),
                                       kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    _outlets.bottomContentView->setObjectName("bottomContentView");
    // Shares the bottom bar's frame and starts hidden; the two bars occupy the same place.
    _outlets.imageTabbarView = place(new ZYKView(_outlets.backgroundView), QRectF(0, 0, W, b),
                                     kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    _outlets.imageTabbarView->setObjectName("imageTabbarView");
    _outlets.imageTabbarView->hide();
}

// Needs leftContentView, so it runs after buildContentArea. The 400×280 group is centred: in a
// 750×610 area it sits at (175,165). The logo (136 + 64) and the buttons (120 + 80) are centred at
// x 200 within the group.
void ViewController::buildEmptyState() {
    const QRectF area = kiv::bounds(_outlets.leftContentView);
    const double cx = area.width() / 2, cy = area.height() / 2;

    _outlets.kivShowImageView = place(new KivShowImageView(_outlets.leftContentView), area, kFlexibleSize);
    _outlets.kivShowImageView->setObjectName("kivShowImageView");
    _outlets.kivShowImageView->hide();
    // Its reference frame follows the content area (contentAreaResized).
    _outlets.leftContentView->installEventFilter(this);

    _outlets.unAddFileBackgroundView =
        place(new UnAddFileBackgroundView(_outlets.leftContentView), area, kFlexibleSize);
    _outlets.unAddFileBackgroundView->setObjectName("unAddFileBackgroundView");
    // Logo, title and buttons stay together in the middle of the area.
    QWidget* empty = group(_outlets.unAddFileBackgroundView, QRectF(cx - 200, cy - 140, 400, 280), kFloating,
                           "emptyStateGroup");
    const unsigned fixed = kiv::ViewNotSizable;
    _outlets.playerLogoView = place(new ZYKImageView(empty), QRectF(136, 150, 128, 128), fixed);
    _outlets.playerLogoView->setObjectName("playerLogoView");
    _outlets.playerLogoTitleLabel = label(empty, QRectF(0, 110, 400, 30), fixed);
    _outlets.playerLogoTitleLabel->setObjectName("playerLogoTitleLabel");
    _outlets.playerLogoTitleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = _outlets.playerLogoTitleLabel->font();
    titleFont.setPixelSize(20);
    _outlets.playerLogoTitleLabel->setFont(titleFont);
    QPalette white = _outlets.playerLogoTitleLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    _outlets.playerLogoTitleLabel->setPalette(white);
    _outlets.openFileBtn = button(empty, QRectF(120, 50, 160, 40), fixed, "openFileBtn");
    _outlets.addPasswordBtn = button(empty, QRectF(120, 0, 160, 40), fixed, "addPasswordBtn");

    // The arrows are 60 high and centred vertically at cy - 30. They are pinned 10 from the left
    // and right edges and start hidden.
    _outlets.full_left = place(new QPushButton("<", _outlets.leftContentView), QRectF(10, cy - 30, 40, 60),
                               kiv::ViewMaxXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin);
    _outlets.full_right =
        place(new QPushButton(">", _outlets.leftContentView), QRectF(area.width() - 50, cy - 30, 40, 60),
              kiv::ViewMinXMargin | kiv::ViewMinYMargin | kiv::ViewMaxYMargin);
    _outlets.full_left->hide();
    _outlets.full_right->hide();
}

// Needs rightContentView, so it runs after buildContentArea. In the bottom-origin frame, y = h -
// tab puts the two half-width tabs at the top and the table background in the remaining height
// below them.
void ViewController::buildListPanel() {
    const QRectF panel = kiv::bounds(_outlets.rightContentView);
    const double w = panel.width(), h = panel.height(), tab = kListTabHeight;
    _outlets.kivListBtn =
        button(_outlets.rightContentView, QRectF(0, h - tab, w / 2, tab), kiv::ViewMinYMargin, "kivListBtn");
    _outlets.playListBtn = button(_outlets.rightContentView, QRectF(w / 2, h - tab, w / 2, tab),
                                  kiv::ViewMinYMargin, "playListBtn");
    _outlets.playListTableBackGroundView =
        place(new ZYKView(_outlets.rightContentView), QRectF(0, 0, w, h - tab), kFlexibleSize);
    _outlets.playListTableBackGroundView->setObjectName("playListTableBackGroundView");
}

void ViewController::buildTransportBar() {
    QWidget* bar = _outlets.bottomContentView;
    const double W = kiv::bounds(bar).width();
    const unsigned left = kiv::ViewMaxXMargin, right = kiv::ViewMinXMargin;

    // The slider spans the width less 10 on each side and stretches with the bar.
    _outlets.playerProgressSlider = new WTProgressSlider(QRectF(10, 42, W - 20, 16), bar);
    kiv::setAutoresizingMask(_outlets.playerProgressSlider, kiv::ViewWidthSizable);
    _outlets.playerProgressSlider->setObjectName("playerProgressSlider");

    // The left group keeps its distance from the left edge (MaxXMargin flexible). Buttons stand 34
    // apart after the 32-wide play button, followed by the two time labels.
    _outlets.playpauseBtn = button(bar, QRectF(16, 6, 32, 32), left, "playpauseBtn");
    _outlets.stopBtn = button(bar, QRectF(58, 10, 24, 24), left, "stopBtn");
    _outlets.upFileBtn = button(bar, QRectF(92, 10, 24, 24), left, "upFileBtn");
    _outlets.nextFileBtn = button(bar, QRectF(126, 10, 24, 24), left, "nextFileBtn");
    _outlets.currentTimeLabel = label(bar, QRectF(164, 10, 84, 24), left);
    _outlets.timeLabel = label(bar, QRectF(248, 10, 96, 24), left);
    for (QLabel* l : {_outlets.currentTimeLabel, _outlets.timeLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
    }

    // The right group is pinned to the right edge and counts leftward in steps of 34 from W - 40.
    _outlets.menuBtn = button(bar, QRectF(W - 40, 10, 24, 24), right, "menuBtn");
    _outlets.zoomBtn = button(bar, QRectF(W - 74, 10, 24, 24), right, "zoomBtn");
    _outlets.menuMoreBtn = button(bar, QRectF(W - 108, 10, 24, 24), right, "menuMoreBtn");
    _outlets.subtitleAndChanceBtn = button(bar, QRectF(W - 142, 10, 24, 24), right, "subtitleAndChanceBtn");
    // The speed and volume buttons sit at (0,0) inside 24×24 containers of their own, which carry
    // the position and the right-edge pinning.
    _outlets.speedBackgroundView = place(new QWidget(bar), QRectF(W - 176, 10, 24, 24), right);
    _outlets.speedBackgroundView->setObjectName("speedBackgroundView");
    _outlets.videoSpeedBtn =
        button(_outlets.speedBackgroundView, QRectF(0, 0, 24, 24), kiv::ViewNotSizable, "videoSpeedBtn");
    _outlets.volumeBackgroundView = place(new QWidget(bar), QRectF(W - 210, 10, 24, 24), right);
    _outlets.volumeBackgroundView->setObjectName("volumeBackgroundView");
    _outlets.volumeBtn =
        button(_outlets.volumeBackgroundView, QRectF(0, 0, 24, 24), kiv::ViewNotSizable, "volumeBtn");
}

void ViewController::buildImageTabbar() {
    QWidget* bar = _outlets.imageTabbarView;
    const double W = kiv::bounds(bar).width();
    const unsigned left = kiv::ViewMaxXMargin, right = kiv::ViewMinXMargin;
    const double y = 18, s = 24;
    double x = 16;
    // Returns the current x and then advances by the width plus the gap. With s 24 and the default
    // gap, the five buttons fall at 16, 50, 84, 118 and 152.
    auto next = [&x, s](double gap = 10) {
        double at = x;
        x += s + gap;
        return at;
    };
    _outlets.scaleOutBtn = button(bar, QRectF(next(), y, s, s), left, "scaleOutBtn");
    _outlets.scaleInBtn = button(bar, QRectF(next(), y, s, s), left, "scaleInBtn");
    _outlets.showbiliBtn = button(bar, QRectF(next(), y, s, s), left, "showbiliBtn");
    _outlets.negativeRotationBtn = button(bar, QRectF(next(), y, s, s), left, "negativeRotationBtn");
    _outlets.clockwiseRotationBtn = button(bar, QRectF(next(), y, s, s), left, "clockwiseRotationBtn");

    // The page controls stand in the middle, together: a group with equal margins.
    const double mid = W / 2;
    // The 220-wide group starts at mid - 110, so on a bar 1000 wide it sits at 390.
    QWidget* pages = group(bar, QRectF(mid - 110, y, 220, s), left | right, "pageControls");
    _outlets.leftshowBtn = button(pages, QRectF(0, 0, s, s), kiv::ViewNotSizable, "leftshowBtn");
    _outlets.pdfItemTextBox = place(new QWidget(pages), QRectF(34, 0, 48, s), kiv::ViewNotSizable);
    _outlets.pdfItemTextBox->setObjectName("pdfItemTextBox");
    _outlets.pdfItemTextField =
        place(new QLineEdit(_outlets.pdfItemTextBox), QRectF(0, 0, 48, s), kiv::ViewNotSizable);
    // The stepper halves share x 84. Counting from the bottom, up takes the top half (y s/2) and
    // down the bottom half (y 0).
    _outlets.pdfstepperUpBtn =
        button(pages, QRectF(84, s / 2, 13, s / 2), kiv::ViewNotSizable, "pdfstepperUpBtn");
    _outlets.pdfstepperDownBtn =
        button(pages, QRectF(84, 0, 13, s / 2), kiv::ViewNotSizable, "pdfstepperDownBtn");
    _outlets.pageLabel = label(pages, QRectF(102, 0, 60, s), kiv::ViewNotSizable);
    QPalette p = _outlets.pageLabel->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    _outlets.pageLabel->setPalette(p);
    _outlets.rightshowBtn = button(pages, QRectF(166, 0, s, s), kiv::ViewNotSizable, "rightshowBtn");

    _outlets.imageTabbarMenuBtn = button(bar, QRectF(W - 40, y, s, s), right, "imageTabbarMenuBtn");
    _outlets.fullscreenBtn = button(bar, QRectF(W - 74, y, s, s), right, "fullscreenBtn");
}

// Needs bottomContentView and backgroundView, so it runs after buildContentArea. The frame can be
// reused unchanged because both views share backgroundView as parent.
void ViewController::buildWebToolbar() {
    // Over the transport bar; its arrows follow the history of the site's web view.
    const QRectF frame = kiv::frame(_outlets.bottomContentView);
    _outlets.webToolBarView = place(new kiv::web::WebToolBar(frame, _outlets.backgroundView), frame,
                                    kiv::ViewWidthSizable | kiv::ViewMaxYMargin);
    // The toolbar's own back, forward and refresh buttons are exposed as outlets instead of new
    // buttons being made.
    _outlets.webToolBarItem_left = _outlets.webToolBarView->backButton();
    _outlets.webToolBarItem_right = _outlets.webToolBarView->forwardButton();
    _outlets.webToolBarItem_Refresh = _outlets.webToolBarView->refreshButton();
    _outlets.webToolBarView->hide();
}
