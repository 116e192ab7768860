// The rows of the track pop-up: subtitle and audio tracks of the media on show. Main thread.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "MediaPlayer.h"

class MoviePlayer;

// One subtitle or audio track offered in the track pop-up.
struct TrackModel {
    enum Type : int32_t { Subtitle = 0, Audio = 1 };
    QString title;
    QString lang;
    // Handed back to the player; -1 for the "no subtitles" row.
    int32_t index = 0;
    int32_t type = Subtitle;
    bool selected = false;
};

struct TrackLists {
    // The "no subtitles" row first, then the media's subtitle tracks.
    QList<TrackModel> subtitles;
    QList<TrackModel> audio;
    // The tracks to make active, when any.
    std::optional<int32_t> subtitleIndex;
    std::optional<int32_t> audioIndex;
    // The track button is offered when there is a choice: a subtitle track or an audio track.
    bool showTrackButton() const { return subtitles.size() >= 2 || !audio.isEmpty(); }
};

// The lists for the records the player reported. noSubtitles and originalAudio are the localized
// titles of the "no subtitles" row and of an audio track without a title.
TrackLists buildTrackLists(const QList<AUDIO_TRACK_INFO>& audio, const QList<SUBTITLE_TRACK_INFO>& subtitles,
                           const QString& noSubtitles, const QString& originalAudio);

// Asks the player for its tracks (the count first, then the records; at most kMaxTracks of each kind).
constexpr int kMaxTracks = 1024;
QList<AUDIO_TRACK_INFO> audioTrackRecords(MoviePlayer& player);
QList<SUBTITLE_TRACK_INFO> subtitleTrackRecords(MoviePlayer& player);
