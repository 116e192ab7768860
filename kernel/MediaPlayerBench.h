/*
 * Benchmark builds only (-DKIV_BENCH=ON defines KIV_BENCH_PROBES): what the engine's audio-video offset
 * probe and the benchmarks ask the media player. Release and test builds declare and export none of it.
 */
#ifndef KIV_KERNEL_MEDIAPLAYERBENCH_H
#define KIV_KERNEL_MEDIAPLAYERBENCH_H

#ifdef KIV_BENCH_PROBES

#include "MediaPlayer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Audio render thread, right after MediaPlayer_GetAudioData: the media times (microseconds) of the first
 * sound sample the latest call that handed out sound gave, and of the end of the last one. 0, or
 * NDF_ERR_BAD_ARGUMENT (no handle, or no sound handed out yet). */
HXKERNEL_API int MediaPlayer_BenchLastPull(MEDIA_PLAYER_HANDLE h, int64_t* startUs, int64_t* endUs);

/* Where pictures went since the source was opened: handed to the video callback and taken, skipped as late
 * before they were converted, passed over at delivery for a newer one already due, refused by the callback
 * while playing (it was still busy with the one before). */
typedef struct {
    int64_t delivered;
    int64_t late;
    int64_t passedOver;
    int64_t refused;
} MEDIA_BENCH_PICTURES;
HXKERNEL_API int MediaPlayer_BenchPictures(MEDIA_PLAYER_HANDLE h, MEDIA_BENCH_PICTURES* out);

#ifdef __cplusplus
}
#endif

#endif /* KIV_BENCH_PROBES */
#endif
