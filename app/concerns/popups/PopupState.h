// The state of the transport bar's pop-ups: the open panel of each kind, what the last panels built
// hold, and the speed, volume and mute that the panels set.
//
// Each panel reference is null while that panel is closed; at most one is open. A panel belongs to the
// root view; closing it hides it and deletes it later, so a reference never outlives its panel.
// speedSlider, volumeSlider and _subtitleAndChanceView belong to the last panel of their kind and are
// null once it is gone. _speedValue is 0.1 to 4.0 and _volumeValue 0 to 2, both 1.0 at the start;
// _oldMuteVolume is the volume saved when muting. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "concerns/popups/PopupPanels.h"

namespace popups {

// The four panels, each over its button of the transport bar: volume, speed, tracks and play mode.
enum class Kind { volume, speed, subtitleAndChance, menuMore };
inline constexpr std::size_t kKinds = 4;

} // namespace popups

struct PopupState {
    // The open panel of each kind, by popups::Kind.
    std::array<QPointer<ZYKButton>, popups::kKinds> panels;
    QPointer<QWidget> _subtitleAndChanceView;
    QPointer<WTProgressSlider> speedSlider;
    QPointer<WTProgressSlider> volumeSlider;
    // The first audio row tag of the open track panel (subtitle rows are tagged below it).
    qint64 audioTagBase = popups::kAudioTag;

    float _speedValue = 1.0f;
    float _volumeValue = 1.0f;
    bool _isMute = false;
    float _oldMuteVolume = 0;

    ZYKButton* panel(popups::Kind kind) const { return panels[std::size_t(kind)]; }
    int openCount() const {
        int n = 0;
        for (const QPointer<ZYKButton>& p : panels)
            n += p ? 1 : 0;
        return n;
    }
};
