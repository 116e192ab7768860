/* Benchmark builds only (KIV_BENCH_PROBES): the audio-video offset of each picture the video layer takes,
 * against the sound being played at that moment. Release and test builds have none of it.
 *
 * The sound being played: the latest buffer handed to SDL (its first and last media time, from the media
 * library) is taken to play from the moment it was handed over for as long as its sound lasts, so the
 * output's delay counted is one SDL buffer. That is what SDL's dummy and disk drivers do (they hand over a
 * buffer, then wait as long as it plays); a real device also holds what its driver buffers, which SDL 2
 * does not tell. */
#ifndef KIV_PLAYER_AVSYNCPROBE_H
#define KIV_PLAYER_AVSYNCPROBE_H

#ifdef KIV_BENCH_PROBES

#include <cstdint>
#include <mutex>
#include <vector>

#include "PlayerApi.h"

struct AvSyncSample {
    int64_t monoUs;    /* steady clock when the picture was taken */
    int64_t pictureUs; /* the picture's media time */
    int64_t soundUs;   /* media time of the sound played then */
};

class HXPLAYER_API AvSyncProbe {
  public:
    /* Audio render thread: a buffer of bufferBytes went to SDL at monoUs; its first soundBytes are sound
     * of media time startUs to endUs (the rest silence). */
    void pulled(int64_t monoUs, int64_t startUs, int64_t endUs, int soundBytes, int bufferBytes);
    /* Main thread: the video layer took the picture of media time pictureUs at monoUs. Not counted before
     * any sound was handed over. */
    void taken(int64_t monoUs, int64_t pictureUs);
    std::vector<AvSyncSample> samples() const;
    /* Bytes of the SDL buffer (0 before the first pull). */
    int bufferBytes() const;
    static int64_t monoNowUs();

  private:
    mutable std::mutex _lock;
    bool _pulled = false;
    int64_t _pullMono = 0, _pullStart = 0, _pullEnd = 0, _soundUs = 0;
    int _bufferBytes = 0;
    std::vector<AvSyncSample> _samples;
};

#endif /* KIV_BENCH_PROBES */
#endif
