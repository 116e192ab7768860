/*
 * The engine's H.264 decoder as libHXKernel calls it. libHXPlayer exports the five functions below
 * as plain C names; libHXKernel finds them at run time by name (dlsym), never by linking.
 *
 * Threads: one call at a time per coder (any thread); different coders may run at once.
 * Pictures: HW_PICTURE, bi-planar 4:2:0 full range (NV12, '420f'), reference counted. Its retain and
 * release travel with the object, so either library can drop a reference it holds.
 */
#ifndef KIV_KERNEL_HWCODER_H
#define KIV_KERNEL_HWCODER_H

#include <stddef.h>
#include <stdint.h>

#if defined(HXPLAYER_BUILDING)
#define HWCODER_API __attribute__((visibility("default")))
#else
#define HWCODER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HW_ERR_INIT_FAILED = (int32_t)0x80000003,  /* no decoder was made */
    HW_ERR_DECODE_FAILED = (int32_t)0x80000009 /* a decode failed */
};

/* HW_VIDEO_PACKET.flags: hand the decoded picture back (otherwise it is decoded and released). */
enum { HW_PACKET_FLAG_OUTPUT = 2 };

/* '420f': Y plane, then one plane of interleaved Cb Cr, each half the size in both directions. */
enum { HW_PICTURE_FORMAT_420F = 0x34323066 };

typedef struct HW_PICTURE HW_PICTURE;
struct HW_PICTURE {
    void (*retain)(HW_PICTURE* picture);
    void (*release)(HW_PICTURE* picture); /* the last release frees the picture */
    uint32_t pixelFormat;                 /* HW_PICTURE_FORMAT_420F */
    int32_t width;
    int32_t height;
    int32_t colorMatrix; /* 601 or 709: the stream's Y'CbCr matrix */
    int32_t fullRange;   /* 1: Y and CbCr use 0..255 */
    int32_t reserved;
    uint8_t* planes[2]; /* Y, CbCr */
    int32_t strides[2]; /* bytes per row */
    int64_t pts;        /* the presentation time it was decoded with, microseconds (INT64_MIN: none) */
    void* opaque;       /* the maker's own */
};

static inline void HWPictureRetain(HW_PICTURE* picture) {
    if (picture && picture->retain) picture->retain(picture);
}

static inline void HWPictureRelease(HW_PICTURE* picture) {
    if (picture && picture->release) picture->release(picture);
}

typedef struct HW_CODER HW_CODER;

/* Stream parameters for SetParamAndStart: only refs is read. */
typedef struct HW_CODER_PARAMS {
    uint8_t reserved0[32];
    int32_t refs; /* reorder depth: pictures held back before the earliest leaves (0..16) */
    uint8_t reserved1[4];
} HW_CODER_PARAMS;

/* One access unit. The decoder never writes to data. */
typedef struct HW_VIDEO_PACKET {
    const uint8_t* data; /* length-prefixed (avcC) or start-code NAL units */
    int32_t size;        /* 0 (data may be NULL): the stream ended, see FileDecodeVideo */
    uint32_t flags;      /* HW_PACKET_FLAG_OUTPUT */
    int64_t pts;         /* microseconds; INT64_MIN: not known (its picture then leaves in decoding order) */
    int64_t dts;
} HW_VIDEO_PACKET;

/* Answer of FileDecodeVideo, owned by the coder and reused by its next call. */
typedef struct HW_DECODE_RESULT {
    uint8_t reserved0[16];
    HW_PICTURE* pixelBuffer; /* the caller takes over this reference; NULL when not asked for */
    uint8_t reserved1[160];
} HW_DECODE_RESULT;

struct HW_CODER {
    uint8_t reserved0[40];
    uint32_t (*setParamAndStart)(HW_CODER* coder, const HW_CODER_PARAMS* params, const uint8_t* extradata,
                                 unsigned size);
    uint8_t reserved1[8];
    HW_DECODE_RESULT* (*decodeVideo)(HW_CODER* coder, const HW_VIDEO_PACKET* packet);
    int (*flushBuffer)(HW_CODER* coder);
    uint8_t reserved2[16];
    void* decoder;     /* the engine's decoder object */
    int32_t errorCode; /* 0 before each decode, HW_ERR_DECODE_FAILED after a failed one */
    uint8_t reserved3[4];
};

/* Makes a coder (zeroed but for the function slots and decoder) into *coder; 0, or -1 without one.
 * The first two arguments are not used. */
HWCODER_API int FileOpenHWCoder(void* reserved1, void* reserved2, HW_CODER** coder);
/* extradata: avcC (first byte 1) or start-code SPS and PPS. 0, or HW_ERR_INIT_FAILED. */
HWCODER_API uint32_t SetParamAndStart(HW_CODER* coder, const HW_CODER_PARAMS* params,
                                      const uint8_t* extradata, unsigned size);
/* Decodes one access unit. NULL when no picture is ready (errorCode 0) or the decode failed
 * (errorCode HW_ERR_DECODE_FAILED); else the coder's result record. A packet of size 0 ends the
 * stream: each such call answers the earliest picture still held, NULL once none is left. */
HWCODER_API HW_DECODE_RESULT* FileDecodeVideo(HW_CODER* coder, const HW_VIDEO_PACKET* packet);
/* Drops every picture held (a seek) and starts a new stream. 0. */
HWCODER_API int FileFlushBuffer(HW_CODER* coder);
/* Frees the coder; pictures already handed out stay valid. 0. */
HWCODER_API int FileCloseHWCoder(HW_CODER* coder);
/* Test aid: pictures made by the engine's decoder and not yet freed. */
HWCODER_API int HWPicture_DebugLiveCount(void);

typedef int (*FileOpenHWCoderFn)(void*, void*, HW_CODER**);
typedef uint32_t (*SetParamAndStartFn)(HW_CODER*, const HW_CODER_PARAMS*, const uint8_t*, unsigned);
typedef HW_DECODE_RESULT* (*FileDecodeVideoFn)(HW_CODER*, const HW_VIDEO_PACKET*);
typedef int (*FileFlushBufferFn)(HW_CODER*);
typedef int (*FileCloseHWCoderFn)(HW_CODER*);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(HW_CODER) == 104);
static_assert(offsetof(HW_CODER, setParamAndStart) == 40);
static_assert(offsetof(HW_CODER, decodeVideo) == 56);
static_assert(offsetof(HW_CODER, flushBuffer) == 64);
static_assert(offsetof(HW_CODER, decoder) == 88);
static_assert(offsetof(HW_CODER, errorCode) == 96);
static_assert(offsetof(HW_CODER_PARAMS, refs) == 32);
static_assert(sizeof(HW_VIDEO_PACKET) == 32);
static_assert(offsetof(HW_VIDEO_PACKET, size) == 8);
static_assert(offsetof(HW_VIDEO_PACKET, flags) == 12);
static_assert(offsetof(HW_VIDEO_PACKET, pts) == 16);
static_assert(offsetof(HW_VIDEO_PACKET, dts) == 24);
static_assert(sizeof(HW_DECODE_RESULT) == 184);
static_assert(offsetof(HW_DECODE_RESULT, pixelBuffer) == 16);
#endif

#endif
