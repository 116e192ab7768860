/*
 * Records, under one mutex, the latest audio buffer handed over. For each picture taken, it stores
 * the media time the sound had reached at that moment, interpolated linearly across that buffer's
 * playing time.
 */
#include "AvSyncProbe.h"

#include <algorithm>
#include <chrono>

int64_t AvSyncProbe::monoNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void AvSyncProbe::pulled(int64_t monoUs, int64_t startUs, int64_t endUs, int soundBytes, int bufferBytes) {
    std::lock_guard l(_lock);
    _pulled = true;
    _pullMono = monoUs;
    _pullStart = startUs;
    _pullEnd = endUs;
    // A frame is 4 bytes, so 4096 bytes are 1024 frames, or 23219 µs.
    _soundUs = int64_t(soundBytes / 4) * 1'000'000 / 44100; /* 16-bit stereo at 44100 Hz */
    _bufferBytes = bufferBytes;
}

void AvSyncProbe::taken(int64_t monoUs, int64_t pictureUs) {
    std::lock_guard l(_lock);
    if (!_pulled) return;
    /* The sound runs from its first sample at the hand-over to its last one, then stands. */
    const int64_t since = std::clamp<int64_t>(monoUs - _pullMono, 0, _soundUs);
    // Past the buffer's length the time holds at its end; a buffer with no sound reports its start
    // time.
    const int64_t played = _soundUs > 0 ? (_pullEnd - _pullStart) * since / _soundUs : 0;
    _samples.push_back({monoUs, pictureUs, _pullStart + played});
}

std::vector<AvSyncSample> AvSyncProbe::samples() const {
    std::lock_guard l(_lock);
    return _samples;
}

int AvSyncProbe::bufferBytes() const {
    std::lock_guard l(_lock);
    return _bufferBytes;
}
