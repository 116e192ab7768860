/*
 * Reads the player's track records in two calls and turns them into pop-up rows. Each list gets
 * one preselected row: the first subtitle track, or the "no subtitles" row when there is none, and
 * the first audio track whose title lacks kAccompaniment.
 */
#include "model/TrackModel.h"

#include "model/MoviePlayer.h"

#include <cstring>

namespace {

// A NUL-terminated UTF-8 text of a fixed field; a field without NUL ends at its size.
template <size_t N> QString fieldText(const char (&field)[N]) {
    // strnlen stops at N, so a field filling its whole array without a NUL is still read within
    // bounds.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

template <typename Record, typename Ask> QList<Record> records(Ask ask) {
    int count = 0;
    // The first call passes no buffer and only learns the count; a failure or a count of 0 gives
    // an empty list.
    if (ask(nullptr, &count) != 0 || count <= 0) return {};
    count = std::min(count, kMaxTracks);
    QList<Record> out(count);
    // The records are zeroed so fields the player leaves unwritten read as empty texts.
    std::memset(static_cast<void*>(out.data()), 0, sizeof(Record) * static_cast<size_t>(count));
    int written = count;
    if (ask(out.data(), &written) != 0) return {};
    // written goes in as the capacity and comes back as the number filled; clamping keeps the list
    // within what was allocated.
    out.resize(std::clamp(written, 0, count));
    return out;
}

} // namespace

TrackLists buildTrackLists(const QList<AUDIO_TRACK_INFO>& audio, const QList<SUBTITLE_TRACK_INFO>& subtitles,
                           const QString& noSubtitles, const QString& originalAudio) {
    TrackLists lists;
    for (qsizetype i = 0; i < subtitles.size(); ++i) {
        const SUBTITLE_TRACK_INFO& r = subtitles[i];
        TrackModel m{fieldText(r.title), fieldText(r.lang), r.index, TrackModel::Subtitle, i == 0};
        // Only the first record (i == 0) is selected, so subtitleIndex is that track's index.
        if (m.selected) lists.subtitleIndex = m.index;
        lists.subtitles.append(m);
    }
    lists.subtitles.prepend(
        TrackModel{noSubtitles, QString(), -1, TrackModel::Subtitle, subtitles.isEmpty()});

    static const QString kAccompaniment = QString::fromUtf8("伴音");
    for (const AUDIO_TRACK_INFO& r : audio) {
        TrackModel m{fieldText(r.title), fieldText(r.lang), r.index, TrackModel::Audio, false};
        if (m.title.isEmpty()) m.title = originalAudio;
        // The first track whose title, after defaulting, does not contain kAccompaniment becomes
        // the active one; if every title contains it, none is selected and audioIndex stays empty.
        if (!lists.audioIndex && !m.title.contains(kAccompaniment)) {
            m.selected = true;
            lists.audioIndex = m.index;
        }
        lists.audio.append(m);
    }
    return lists;
}

QList<AUDIO_TRACK_INFO> audioTrackRecords(MoviePlayer& player) {
    return records<AUDIO_TRACK_INFO>(
        [&](AUDIO_TRACK_INFO* r, int* n) { return player.GetAudioTrackInfo(r, n); });
}

QList<SUBTITLE_TRACK_INFO> subtitleTrackRecords(MoviePlayer& player) {
    return records<SUBTITLE_TRACK_INFO>(
        [&](SUBTITLE_TRACK_INFO* r, int* n) { return player.GetSubtitleTrackInfo(r, n); });
}
