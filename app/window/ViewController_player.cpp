// Stopping, hiding and dropping the current player.
#include "window/ViewController.h"

#include "HXMoviePlayer.h"
#include "controls/WTProgressSlider.h"

#include <QLabel>
#include <QWidget>

void ViewController::closeCurrentPlayer() {
    if (!_wtPlayer) return;
    if (isPlaying) _wtPlayer->stop();
    _wtPlayer->closePlayer();
    if (QWidget* v = _wtPlayer->view()) v->setParent(nullptr);
    _wtPlayer.reset();
}

void ViewController::pauseAndStopPlayer() {
    if (!_wtPlayer) return;
    _wtPlayer->pause();
    _wtPlayer->stop();
}

void ViewController::setPlayerViewsHidden(bool hidden, bool withProgress) {
    if (_wtPlayer && _wtPlayer->view()) _wtPlayer->view()->setHidden(hidden);
    if (!withProgress) return;
    playerProgressSlider->setHidden(hidden);
    currentTimeLabel->setHidden(hidden);
    timeLabel->setHidden(hidden);
}
