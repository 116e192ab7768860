// The test seam of ViewController: named set-ups of states the program reaches only through work that
// is not under test (playing a real player, moving a watermark by chance). Tests read state through
// the controller's queries and set the concerns up through their own operations.
#pragma once

#include <utility>

#include "window/ViewController.h"

struct ViewControllerTestSeam {
    // Marks the current player as playing (the player itself is started by the caller).
    static void setPlaying(ViewController& vc, bool playing) { vc._playback.isPlaying = playing; }
    // The watermark's moves draw their numbers from random.
    static void useWatermarkRandom(ViewController& vc, watermark::RandomSource random) {
        vc._playback.random = std::move(random);
    }
};
