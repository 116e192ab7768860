// The playback concern of the window controller: the current player and whether it plays, the
// transport's settings, the track lists and the moving watermark of the media on show (the play mode,
// the tick and the end of play are the TransportController's).
//
// Invariants: isPlaying is true only while _wtPlayer exists; a player is stopped and closed before it
// is dropped (closeCurrentPlayer).
// videoMark is set only while the current player shows a watermark. Main thread only.
#pragma once

#include <QList>
#include <QSizeF>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "model/MoviePlayer.h"
#include "model/TrackModel.h"
#include "model/Watermark.h"

struct PlaybackState {
    std::unique_ptr<MoviePlayer> _wtPlayer;
    // Makes the players; tests put in their own.
    MoviePlayerFactory factory = MoviePlayerFactory::engine();

    bool isPlaying = false;
    // Cleared when a new player is installed; nothing reads it.
    bool _isNext = false;

    // The track pop-up's rows for the media on show.
    QList<TrackModel> _subtitleTracks;
    QList<TrackModel> _audioTracks;

    // The watermark's move schedule, its picture's size while shown, and the random numbers of its moves.
    QList<watermark::Slot> freqLists;
    std::optional<QSizeF> videoMark;
    watermark::RandomSource random = watermark::systemRandom();
};
