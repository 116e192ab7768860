// The playback concern of the window controller: the current player and the transport's settings.
//
// Invariants: isPlaying is true only while _wtPlayer exists; a player is stopped and closed before it
// is dropped (closeCurrentPlayer); _speedValue and _volumeValue are 1.0 after start-up; menuMoreIndex
// is 0 single, 1 sequential, 2 loop. Main thread only.
#pragma once

#include <QtGlobal>
#include <memory>

class HXMoviePlayer;

struct PlaybackState {
    std::shared_ptr<HXMoviePlayer> _wtPlayer;
    bool isPlaying = false;
    // true: the end of play does not go on to the next entry.
    bool isNotPlayNext = false;
    // Cleared when a new player is installed; nothing reads it.
    bool _isNext = false;
    qint64 menuMoreIndex = 0;
    float _speedValue = 0;
    float _volumeValue = 0;
    bool _isMute = false;
    float _oldMuteVolume = 0;
};
