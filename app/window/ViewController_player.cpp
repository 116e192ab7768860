// Stopping, hiding and dropping the current player.
#include "window/ViewController.h"

#include "HXMoviePlayer.h"
#include "controls/WTProgressSlider.h"

#include <QLabel>
#include <QWidget>

void ViewController::closeCurrentPlayer() {
    if (!_playback._wtPlayer) return;
    // The player is stopped only while isPlaying is set; closePlayer runs either way.
    if (_playback.isPlaying) _playback._wtPlayer->stop();
    _playback._wtPlayer->closePlayer();
    // Detaching the view takes it out of the window's widget tree before the reset drops the
    // controller's hold on the player.
    if (QWidget* v = _playback._wtPlayer->view()) v->setParent(nullptr);
    _playback._wtPlayer.reset();
}

void ViewController::pauseAndStopPlayer() {
    if (!_playback._wtPlayer) return;
    _playback._wtPlayer->pause();
    _playback._wtPlayer->stop();
}

void ViewController::setPlayerViewsHidden(bool hidden, bool withProgress) {
    if (_playback._wtPlayer && _playback._wtPlayer->view()) _playback._wtPlayer->view()->setHidden(hidden);
    // With withProgress false only the player's view changes; the slider and both time labels keep
    // their visibility.
    if (!withProgress) return;
    _outlets.playerProgressSlider->setHidden(hidden);
    _outlets.currentTimeLabel->setHidden(hidden);
    _outlets.timeLabel->setHidden(hidden);
}
