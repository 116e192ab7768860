// The test seam of ViewController: set-ups of states the program reaches only through work that is
// not under test (listing packages, showing items, playing), and each concern's state for them.
// Tests read state through the controller's queries; only set-ups come through here.
#pragma once

#include <QTimer>
#include <utility>

#include "window/ViewController.h"

struct ViewControllerTestSeam {
    // What a shown item holds of its package: the package and the item.
    static void holdShownItem(ViewController& vc, kiv::PackageHandle package, kiv::ItemHandle item) {
        vc._package.setPackage(std::move(package));
        vc._package.setItem(std::move(item));
    }
    // Marks the current player as playing (the player itself is started by the caller).
    static void setPlaying(ViewController& vc, bool playing) { vc._playback.isPlaying = playing; }

    // True while a resize's end (which rebuilds the list and drops its menus) is still to come.
    static bool resizeEndPending(const ViewController& vc) {
        return vc._liveResizeEnd->isActive() || vc._layout.liveResizing || !vc._layout.canshowAlert;
    }

    // Each concern's state, for set-ups of later work.
    static LayoutState& layout(ViewController& vc) { return vc._layout; }
    static PlaybackState& playback(ViewController& vc) { return vc._playback; }
    static WebState& web(ViewController& vc) { return vc._web; }
};
