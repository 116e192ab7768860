/* The five exported decoder functions of kernel/HWCoder.h over WTH264. Each coder keeps its own
 * result record and NAL-length size, so coders run independently. */
#include <cstdlib>
#include <new>

#include "HWCoder.h"
#include "Log.h"
#include "WTH264.h"

namespace {

WTH264* decoderOf(HW_CODER* coder) {
    return coder ? static_cast<WTH264*>(coder->decoder) : nullptr;
}

} // namespace

extern "C" {

// The two leading arguments are ignored. The record is zeroed by calloc, so any field not set here
// starts at zero or null; it must be freed through FileCloseHWCoder.
int FileOpenHWCoder(void*, void*, HW_CODER** out) {
    if (!out) return -1;
    *out = nullptr;
    auto* coder = static_cast<HW_CODER*>(std::calloc(1, sizeof(HW_CODER)));
    if (!coder) return -1;
    auto* decoder = new (std::nothrow) WTH264;
    if (!decoder) {
        std::free(coder);
        return -1;
    }
    coder->setParamAndStart = SetParamAndStart;
    coder->decodeVideo = FileDecodeVideo;
    coder->flushBuffer = FileFlushBuffer;
    coder->decoder = decoder;
    *out = coder;
    return 0;
}

uint32_t SetParamAndStart(HW_CODER* coder, const HW_CODER_PARAMS* params, const uint8_t* extradata,
                          unsigned size) {
    // setRefs runs before any check, so the reference count is stored even when start-up fails.
    WTH264* d = decoderOf(coder);
    if (!d) return uint32_t(HW_ERR_INIT_FAILED);
    const uint8_t* bytes = extradata;
    size_t count = extradata ? size : 0;
    // A first byte of 1 is taken as an avcC record; its converted copy lives in d->converted, and
    // the set pointers below point into it. A failed conversion leaves nothing to scan.
    if (count > 0 && extradata[0] == 1) {
        int lengthSize = 0;
        if (h264_avcC_to_AnnexB_NAL(extradata, count, d->converted, lengthSize)) {
            d->nalLengthSize = lengthSize;
            bytes = d->converted.data();
            count = d->converted.size();
        } else {
            count = 0;
        }
    }
    const uint8_t *sps = nullptr, *pps = nullptr;
    size_t spsSize = 0, ppsSize = 0;
    const bool found = count > 0 && h264_get_spspps(bytes, count, &sps, &spsSize, &pps, &ppsSize) == 0;
    d->setRefs(params ? params->refs : 0);
    // The sets are answered from their 4-byte start code, so a size above 4 means a non-empty
    // payload; the +4 below skips the start code.
    if (!found || !sps || !pps || spsSize <= 4 || ppsSize <= 4) return uint32_t(HW_ERR_INIT_FAILED);
    try {
        d->setSps(sps + 4, spsSize - 4);
        d->setPps(pps + 4, ppsSize - 4);
    } catch (const std::bad_alloc&) {
        return uint32_t(HW_ERR_INIT_FAILED);
    }
    if (!d->initH264Decoder()) return uint32_t(HW_ERR_INIT_FAILED);
    PLAYER_LOG("init hardware success");
    return 0;
}

HW_DECODE_RESULT* FileDecodeVideo(HW_CODER* coder, const HW_VIDEO_PACKET* packet) {
    WTH264* d = decoderOf(coder);
    if (!d || !packet) return nullptr;
    // The result record belongs to the coder and the same pointer is returned on every call, so a
    // caller reads it before decoding again.
    HW_DECODE_RESULT& result = d->result;
    result.pixelBuffer = nullptr; // the previous answer's picture belongs to the caller
    HW_PICTURE* picture = nullptr;
    // An empty packet drains a held picture instead of decoding; null then means nothing is left.
    if (packet->size == 0) {
        coder->errorCode = 0;
        picture = d->drain();
        if (!picture) return nullptr;
    } else {
        if (packet->size < 0 || !packet->data) return nullptr;
        PLAYER_LOG("FileDecodeVideo in nBufferSize:%d pts:%lld dts:%lld", packet->size,
                   static_cast<long long>(packet->pts), static_cast<long long>(packet->dts));
        try {
            // The caller's bytes are only read: length-prefixed units are converted into the coder's copy.
            const uint8_t* bytes = packet->data;
            size_t count = size_t(packet->size);
            // nalLengthSize is only set from avcC extradata; start-code input is used as given.
            if (d->nalLengthSize > 0) {
                d->annexB.clear();
                h264_AVC_to_AnnexB(bytes, count, d->nalLengthSize, d->annexB);
                bytes = d->annexB.data();
                count = d->annexB.size();
            }
            h264_collect_slices(bytes, count, d->accessUnit);
            H264AccessUnit& au = d->accessUnit;
            if (au.slices.empty()) return nullptr;
            // Stored sets are replaced only when a packet carries both an SPS and a PPS.
            if (au.sps && au.pps) {
                d->setSps(au.sps, au.spsSize);
                d->setPps(au.pps, au.ppsSize);
            }
            // In-band sets reach the running decoder ahead of the slices: a stream may change its sets,
            // and its picture size, mid-way (two recordings joined, a broadcast).
            if (!au.parameterSets.empty())
                au.slices.insert(au.slices.begin(), au.parameterSets.begin(), au.parameterSets.end());
        } catch (const std::bad_alloc&) {
            coder->errorCode = HW_ERR_DECODE_FAILED;
            return nullptr;
        }
        coder->errorCode = 0;
        const auto& slices = d->accessUnit.slices;
        picture = d->decode(slices.data(), int64_t(slices.size()), packet->pts, packet->dts);
        if (!picture) {
            // A null picture with a non-negative last error is not an error: the decoder simply
            // has no picture out yet.
            if (int32_t(d->getLastError()) < 0) coder->errorCode = HW_ERR_DECODE_FAILED;
            PLAYER_LOG("FileDecodeVideo null");
            return nullptr;
        }
    }
    // Only packets flagged for output hand their picture to the caller, who must release it;
    // otherwise it is released here at once.
    if (packet->flags & HW_PACKET_FLAG_OUTPUT) {
        result.pixelBuffer = picture;
    } else {
        HWPictureRelease(picture);
        PLAYER_LOG("FileDecodeVideo discard");
    }
    PLAYER_LOG("FileDecodeVideo out");
    return &result;
}

int FileFlushBuffer(HW_CODER* coder) {
    if (WTH264* d = decoderOf(coder)) d->flushBuffer();
    return 0;
}

int FileCloseHWCoder(HW_CODER* coder) {
    if (!coder) return 0;
    if (WTH264* d = decoderOf(coder)) {
        // The decoder is cleared before it is deleted; the coder record is freed in both cases.
        d->clearH264Deocder();
        delete d;
    }
    std::free(coder);
    return 0;
}

int HWPicture_DebugLiveCount(void) {
    return liveHWPictureCount();
}
}
