/*
 * Media player of libHXKernel: one handle per played source (a package item or a plain file).
 * It demultiplexes and decodes on threads of its own and calls back with picture lists (decode
 * thread) and status values (status thread). Results are 0 for success unless said otherwise;
 * failures set the code that NDF_GetLastError() reports on the calling thread.
 * Every call but MediaPlayer_GetAudioData is made from one controlling thread at a time;
 * MediaPlayer_GetAudioData is called from the audio render thread and never blocks.
 * No callback of any kind arrives after MediaPlayer_Close has returned.
 */
#ifndef KIV_KERNEL_MEDIAPLAYER_H
#define KIV_KERNEL_MEDIAPLAYER_H

#include <stddef.h>
#include <stdint.h>

#include "NDFPackage.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* MEDIA_PLAYER_HANDLE;

/* Status values of the status callback and MediaPlayer_GetStatus. END: the media played to its end.
 * ERROR: the media could not be read on (an I/O failure, a file cut shorter); playback stopped where it
 * failed, the callback's value is the failure code (NDFErrors.h). A block of a package item that fails
 * authentication is no such failure: it is played over. */
enum { MEDIA_LIVE_STATUS_END = 6, MEDIA_LIVE_STATUS_ERROR = 7 };

/* Picture formats of PLAYER_VIDEO_FRAME.pix_fmt */
enum {
    PIX_FMT_RGB32 = 1000,     /* packed 32-bit, bytes B G R A, rows of width * 4 */
    PIX_FMT_YUV420P = 1003,   /* planar Y, U, V 4:2:0 */
    PIX_FMT_RGB32_ALT = 1004, /* as PIX_FMT_RGB32 */
    PIX_FMT_HW_BUFFER = 1006  /* buff is an HW_PICTURE (HWCoder.h); the callee takes over its reference */
};

typedef struct MEDIA_AUDIO_INFO {
    int32_t exist;
    int32_t samples;
    int32_t channels;
    int32_t bitrate;
    int32_t fmt;
} MEDIA_AUDIO_INFO;

typedef struct MEDIA_VIDEO_INFO {
    int32_t exist;
    int32_t w;
    int32_t h;
    double fps;
    int32_t bitrate;
    double aspect; /* display aspect ratio, width / height */
    int32_t angle;
} MEDIA_VIDEO_INFO;

typedef struct AUDIO_TRACK_INFO {
    int32_t index;
    char text1[64];
    char text2[64];
    int32_t value1;
    int32_t value2;
    int32_t value3;
    char lang[128];
    char title[256];
} AUDIO_TRACK_INFO;

typedef struct SUBTITLE_TRACK_INFO {
    int32_t index;
    char text1[64];
    char lang[128];
    char title[256];
} SUBTITLE_TRACK_INFO;

typedef struct PLAYER_RECT {
    float left;
    float top;
    float right;
    float bottom;
} PLAYER_RECT;

/* One decoded picture; a list is linked through next. The library owns the list and its buffers, except
 * the HW_PICTURE reference of a PIX_FMT_HW_BUFFER node: H.264 decoded by the engine's exported decoder
 * (HWCoder.h) arrives so, whatever format was asked for, and the callee releases that reference. */
typedef struct PLAYER_VIDEO_FRAME {
    int32_t flags;
    int32_t width;
    int32_t height;
    int32_t angle;
    int32_t pitch;
    int32_t pix_fmt;
    void* buff;
    int32_t size;
    PLAYER_RECT rtShow;
    int64_t resourceId;
    struct PLAYER_VIDEO_FRAME* next;
} PLAYER_VIDEO_FRAME;

/* Answers 1 when busy with the list before (refused), else 0. While the player is not playing, the
 * picture of the latest seek is offered again until it is taken. */
typedef int (*MediaPlayerVideoCallback)(PLAYER_VIDEO_FRAME* frames, void* user);
typedef int (*MediaPlayerAudioCallback)(unsigned char* data, int size, void* user);
typedef int (*MediaPlayerStatusCallback)(int status, int value, void* user);

/* szKanPath NULL: a plain-file player. Takes exactly pwLen password bytes. NULL on failure. */
HXKERNEL_API MEDIA_PLAYER_HANDLE MediaPlayer_Create(const char* szKanPath, const unsigned char* pPassword,
                                                    int pwLen);
HXKERNEL_API int MediaPlayer_SetStatusCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerStatusCallback cb,
                                               void* user);
HXKERNEL_API int MediaPlayer_SetCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerAudioCallback audioCb,
                                         MediaPlayerVideoCallback videoCb, int pixFmt, void* user);
HXKERNEL_API int MediaPlayer_SetCPUCount(MEDIA_PLAYER_HANDLE h, int count);
/* The item path inside the package ("\public\name"), or the plain file's path. */
HXKERNEL_API int MediaPlayer_OpenFile(MEDIA_PLAYER_HANDLE h, const char* szPath);
HXKERNEL_API int MediaPlayer_GetMediaInfo(MEDIA_PLAYER_HANDLE h, MEDIA_AUDIO_INFO* audio,
                                          MEDIA_VIDEO_INFO* video);
HXKERNEL_API int MediaPlayer_Play(MEDIA_PLAYER_HANDLE h);
HXKERNEL_API int MediaPlayer_Pause(MEDIA_PLAYER_HANDLE h);
HXKERNEL_API int MediaPlayer_Stop(MEDIA_PLAYER_HANDLE h);
/* Position in microseconds, clamped to the media once its length is known; asynchronous. */
HXKERNEL_API int MediaPlayer_Seek(MEDIA_PLAYER_HANDLE h, int64_t position);
HXKERNEL_API int MediaPlayer_SetVolTimes(MEDIA_PLAYER_HANDLE h, double factor);
HXKERNEL_API int MediaPlayer_SetSpeed(MEDIA_PLAYER_HANDLE h, double rate);
/* 0 idle/opened, 1 playing, 2 paused, 3 stopped, 6 ended, 7 stopped by a read failure; negative without
 * a handle. */
HXKERNEL_API int MediaPlayer_GetStatus(MEDIA_PLAYER_HANDLE h);
HXKERNEL_API int64_t MediaPlayer_GetPlayTime(MEDIA_PLAYER_HANDLE h);
/* A length guessed from the bit rate (or none) grows with the position until the end is reached. */
HXKERNEL_API int64_t MediaPlayer_GetDuration(MEDIA_PLAYER_HANDLE h);
HXKERNEL_API unsigned int MediaPlayer_GetAudioTrackInfo(MEDIA_PLAYER_HANDLE h, AUDIO_TRACK_INFO* info,
                                                        int* count);
HXKERNEL_API unsigned int MediaPlayer_GetSubtitleTrackInfo(MEDIA_PLAYER_HANDLE h, SUBTITLE_TRACK_INFO* info,
                                                           int* count);
HXKERNEL_API unsigned int MediaPlayer_SetAudioIndex(MEDIA_PLAYER_HANDLE h, int index);
/* -1 turns subtitles off. */
HXKERNEL_API unsigned int MediaPlayer_SetSubtitleIndex(MEDIA_PLAYER_HANDLE h, int index);
/* Fills buffer (zeroed by the caller) with interleaved signed 16-bit stereo PCM at 44100 Hz.
 * Returns the number of bytes of sound written (the rest of the buffer is silence), -1 without a
 * handle or buffer. */
HXKERNEL_API int MediaPlayer_GetAudioData(MEDIA_PLAYER_HANDLE h, unsigned char* buffer, int size);

/* Test aid: the number of media players created and not yet closed. */
HXKERNEL_API int MediaPlayer_DebugOpenCount(void);
HXKERNEL_API int MediaPlayer_Close(MEDIA_PLAYER_HANDLE h);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(MEDIA_AUDIO_INFO) == 20);
static_assert(sizeof(MEDIA_VIDEO_INFO) == 48);
static_assert(offsetof(MEDIA_VIDEO_INFO, fps) == 16);
static_assert(offsetof(MEDIA_VIDEO_INFO, bitrate) == 24);
static_assert(offsetof(MEDIA_VIDEO_INFO, aspect) == 32);
static_assert(offsetof(MEDIA_VIDEO_INFO, angle) == 40);
static_assert(sizeof(AUDIO_TRACK_INFO) == 528);
static_assert(offsetof(AUDIO_TRACK_INFO, text2) == 68);
static_assert(offsetof(AUDIO_TRACK_INFO, value1) == 132);
static_assert(offsetof(AUDIO_TRACK_INFO, lang) == 144);
static_assert(offsetof(AUDIO_TRACK_INFO, title) == 272);
static_assert(sizeof(SUBTITLE_TRACK_INFO) == 452);
static_assert(offsetof(SUBTITLE_TRACK_INFO, lang) == 68);
static_assert(offsetof(SUBTITLE_TRACK_INFO, title) == 196);
static_assert(sizeof(PLAYER_VIDEO_FRAME) == 72);
static_assert(offsetof(PLAYER_VIDEO_FRAME, buff) == 24);
static_assert(offsetof(PLAYER_VIDEO_FRAME, size) == 32);
static_assert(offsetof(PLAYER_VIDEO_FRAME, rtShow) == 36);
static_assert(offsetof(PLAYER_VIDEO_FRAME, resourceId) == 56);
static_assert(offsetof(PLAYER_VIDEO_FRAME, next) == 64);
#endif

#endif
