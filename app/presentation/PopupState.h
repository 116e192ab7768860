// The pop-up concern of the window controller: the four panels of the transport bar and what they hold.
//
// Each panel reference is null while that panel is closed; at most one is open. A panel belongs to the
// root view; closing it hides it and deletes it later, so a reference never outlives its panel.
// speedSlider, volumeSlider and _subtitleAndChanceView belong to the last panel of their kind and are
// null once it is gone. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "presentation/PopupPanels.h"

struct PopupState {
    QPointer<ZYKButton> menuMoreBgView;
    QPointer<ZYKButton> _subtitleAndChanceBGView;
    QPointer<QWidget> _subtitleAndChanceView;
    QPointer<ZYKButton> speedBgView;
    QPointer<WTProgressSlider> speedSlider;
    QPointer<ZYKButton> volumeBgView;
    QPointer<WTProgressSlider> volumeSlider;
    // The first audio row tag of the open track panel (subtitle rows are tagged below it).
    qint64 audioTagBase = popups::kAudioTag;
};
