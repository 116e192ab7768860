// Closing and dropping the current player.
#include "window/ViewController.h"

#if __has_include("HXMoviePlayer.h")
#include "HXMoviePlayer.h"
#define KIV_WINDOW_HAS_PLAYER 1
#endif

#include "controls/WTProgressSlider.h"

#include <QLabel>
#include <QWidget>

void ViewController::closeCurrentPlayer() {
    if (!_wtPlayer) return;
#ifdef KIV_WINDOW_HAS_PLAYER
    if (isPlaying) _wtPlayer->stop();
    _wtPlayer->closePlayer();
    if (QWidget* v = _wtPlayer->view()) v->setParent(nullptr);
#endif
    _wtPlayer.reset();
}

void ViewController::pauseAndStopPlayer() {
#ifdef KIV_WINDOW_HAS_PLAYER
    if (!_wtPlayer) return;
    _wtPlayer->pause();
    _wtPlayer->stop();
#endif
}

void ViewController::setPlayerViewsHidden(bool hidden, bool withProgress) {
#ifdef KIV_WINDOW_HAS_PLAYER
    if (_wtPlayer && _wtPlayer->view()) _wtPlayer->view()->setHidden(hidden);
#endif
    if (!withProgress) return;
    playerProgressSlider->setHidden(hidden);
    currentTimeLabel->setHidden(hidden);
    timeLabel->setHidden(hidden);
}
