/*
 * Benchmark builds only (-DKIV_BENCH=ON defines KIV_BENCH_AVSYNC): what the engine's audio-video offset
 * probe asks the media player. Release and test builds declare and export none of it.
 */
#ifndef KIV_KERNEL_MEDIAPLAYERBENCH_H
#define KIV_KERNEL_MEDIAPLAYERBENCH_H

#ifdef KIV_BENCH_AVSYNC

#include "MediaPlayer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Audio render thread, right after MediaPlayer_GetAudioData: the media times (microseconds) of the first
 * sound sample the latest call that handed out sound gave, and of the end of the last one. 0, or
 * NDF_ERR_BAD_ARGUMENT (no handle, or no sound handed out yet). */
HXKERNEL_API int MediaPlayer_BenchLastPull(MEDIA_PLAYER_HANDLE h, int64_t* startUs, int64_t* endUs);

#ifdef __cplusplus
}
#endif

#endif /* KIV_BENCH_AVSYNC */
#endif
