// The test seam of ViewController: set-ups of states the program reaches only through work that is
// not under test (listing packages, showing items, playing), and each concern's state for them.
// Tests read state through the controller's queries; only set-ups come through here.
#pragma once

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

    // Each concern's state, for set-ups of later work.
    static PlaybackState& playback(ViewController& vc) { return vc._playback; }
};
