// The playback concern of the window controller: the current player, the transport's settings, the
// track lists and the moving watermark of the media on show.
//
// Invariants: isPlaying is true only while _wtPlayer exists; a player is stopped and closed before it
// is dropped (closeCurrentPlayer); menuMoreIndex is 0 single, 1 sequential, 2 loop. generation names
// the current player: an end report carries the
// generation of the player that sent it and is dropped unless it is the current one and that player's
// end has not been handled since it last started playing. _timer runs exactly while media plays.
// videoMark is set only while the current player shows a watermark. Main thread only.
#pragma once

#include <QList>
#include <QSizeF>
#include <QTimer>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "presentation/MoviePlayer.h"
#include "presentation/TrackModel.h"
#include "presentation/Watermark.h"

struct PlaybackState {
    std::unique_ptr<MoviePlayer> _wtPlayer;
    // Makes the players; tests put in their own.
    MoviePlayerFactory factory = MoviePlayerFactory::engine();
    quint64 generation = 0;
    // The current player's end was handled and it has not played since.
    bool endHandled = false;
    // The current player reported a position past 0.
    bool reachedPosition = false;
    // Ends in a row of players that played nothing; a loop stops when it has gone round once.
    qint64 emptyEnds = 0;

    bool isPlaying = false;
    // true: the end of play does not go on to the next entry.
    bool isNotPlayNext = false;
    // Cleared when a new player is installed; nothing reads it.
    bool _isNext = false;
    qint64 menuMoreIndex = 0;
    // The 0.1 s tick while media plays.
    std::unique_ptr<QTimer> _timer;

    // The track pop-up's rows for the media on show.
    QList<TrackModel> _subtitleTracks;
    QList<TrackModel> _audioTracks;

    // The watermark's move schedule, its picture's size while shown, and the random numbers of its moves.
    QList<watermark::Slot> freqLists;
    std::optional<QSizeF> videoMark;
    watermark::RandomSource random = watermark::systemRandom();
};
