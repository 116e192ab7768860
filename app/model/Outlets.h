// The window's views that the controller keeps, made in code by its builders (ViewController_outlets)
// as children of its root view, which owns them. Set once at construction and never reseated, except
// videoSpeedBtn, which is held weakly. Main thread only.
#pragma once

#include <QPointer>

// Declared only, since the struct holds nothing but pointers to these types; code that uses a view
// includes its header.
class KivShowImageView;
class QLabel;
class QLineEdit;
class QPushButton;
class QVGraphicMenu;
class QWidget;
class UnAddFileBackgroundView;
class WTProgressSlider;
class ZYKButton;
class ZYKImageView;
class ZYKView;
namespace kiv::web {
class WebToolBar;
}

// The raw pointers own nothing: the root view deletes the views, and each field stays null until a
// builder sets it.
struct Outlets {
    ZYKView* backgroundView = nullptr;
    ZYKView* leftContentView = nullptr;
    ZYKView* rightContentView = nullptr;
    ZYKView* bottomContentView = nullptr;
    ZYKView* imageTabbarView = nullptr;
    UnAddFileBackgroundView* unAddFileBackgroundView = nullptr;
    ZYKImageView* playerLogoView = nullptr;
    QLabel* playerLogoTitleLabel = nullptr;
    ZYKButton* addPasswordBtn = nullptr;
    ZYKButton* openFileBtn = nullptr;
    ZYKButton* kivListBtn = nullptr;
    ZYKButton* playListBtn = nullptr;
    ZYKView* playListTableBackGroundView = nullptr;
    KivShowImageView* kivShowImageView = nullptr;
    WTProgressSlider* playerProgressSlider = nullptr;
    ZYKButton* playpauseBtn = nullptr;
    ZYKButton* stopBtn = nullptr;
    ZYKButton* upFileBtn = nullptr;
    ZYKButton* nextFileBtn = nullptr;
    ZYKButton* volumeBtn = nullptr;
    // Unlike the raw pointers, this QPointer becomes null on its own once the button is deleted,
    // so check it before each use.
    QPointer<ZYKButton> videoSpeedBtn;
    ZYKButton* subtitleAndChanceBtn = nullptr;
    ZYKButton* menuMoreBtn = nullptr;
    ZYKButton* zoomBtn = nullptr;
    ZYKButton* menuBtn = nullptr;
    QWidget* volumeBackgroundView = nullptr;
    QWidget* speedBackgroundView = nullptr;
    QLabel* currentTimeLabel = nullptr;
    QLabel* timeLabel = nullptr;
    ZYKButton* scaleOutBtn = nullptr;
    ZYKButton* scaleInBtn = nullptr;
    ZYKButton* showbiliBtn = nullptr;
    ZYKButton* leftshowBtn = nullptr;
    ZYKButton* rightshowBtn = nullptr;
    ZYKButton* negativeRotationBtn = nullptr;
    ZYKButton* clockwiseRotationBtn = nullptr;
    ZYKButton* fullscreenBtn = nullptr;
    ZYKButton* imageTabbarMenuBtn = nullptr;
    QWidget* pdfItemTextBox = nullptr;
    QLineEdit* pdfItemTextField = nullptr;
    ZYKButton* pdfstepperUpBtn = nullptr;
    ZYKButton* pdfstepperDownBtn = nullptr;
    QLabel* pageLabel = nullptr;
    // full_left and full_right are plain QPushButtons, not ZYKButtons, so code written for
    // ZYKButton does not reach them.
    QPushButton* full_left = nullptr;
    QPushButton* full_right = nullptr;
    // The only outlet type declared inside kiv::web; the others are in the global namespace.
    kiv::web::WebToolBar* webToolBarView = nullptr;
    ZYKButton* webToolBarItem_left = nullptr;
    ZYKButton* webToolBarItem_right = nullptr;
    ZYKButton* webToolBarItem_Refresh = nullptr;
    // Nothing makes the graphic menu; null.
    QVGraphicMenu* graphicMenu = nullptr;
};
