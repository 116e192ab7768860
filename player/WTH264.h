/* The engine's H.264 decoder behind the HW_CODER functions (kernel/HWCoder.h): libavcodec's H.264
 * decoder with frame threads, its pictures turned into reference-counted NV12 full-range HW_PICTUREs
 * and held in a store ordered by presentation time; one leaves the store when more than refs are
 * held, which puts them in display order.
 *
 * Threads: one call at a time per decoder; decoders are independent of each other. */
#ifndef KIV_PLAYER_WTH264_H
#define KIV_PLAYER_WTH264_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "H264Syntax.h"
#include "HWCoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class PicturePool;

/* Pictures waiting for their turn: equal lengths, keys ascending, the picture at i belongs to key i.
 * The store holds one reference of each picture. Access only while holding lock. */
class VTStorageObject {
  public:
    VTStorageObject() = default;
    ~VTStorageObject();
    VTStorageObject(const VTStorageObject&) = delete;
    VTStorageObject& operator=(const VTStorageObject&) = delete;

    /* Releases every picture, last first. */
    void removeAllLocked();

    std::mutex lock;
    std::vector<HW_PICTURE*> outputFrames;
    std::vector<int64_t> presentationTimes;
};

class WTH264 {
  public:
    WTH264();
    ~WTH264();
    WTH264(const WTH264&) = delete;
    WTH264& operator=(const WTH264&) = delete;

    /* Makes the decoder from the recorded SPS and PPS; true when one runs (also when it ran already). */
    bool initH264Decoder();
    /* Decodes one access unit of length-prefixed (4 bytes) slices. Answers the earliest stored picture
     * once more than refs are stored (the caller owns that reference), else NULL. */
    HW_PICTURE* decode(const uint8_t* bytes, int64_t size, int64_t pts, int64_t dts);
    /* End of stream: the first call takes every picture out of the decoder; each call answers the
     * earliest stored picture, NULL once none is left. Decoding resumes after flushBuffer. */
    HW_PICTURE* drain();
    /* Drops every stored picture and every picture inside the decoder. */
    void flushBuffer();
    /* Drops the pictures, ends the decoder, forgets the parameter sets. */
    void clearH264Deocder();
    /* The last status: 0, or negative after a failed decode. */
    int64_t getLastError() const { return _errorcode; }

    void setSps(const uint8_t* data, size_t size) { _sps.assign(data, data + size); }
    void setPps(const uint8_t* data, size_t size) { _pps.assign(data, data + size); }
    const std::vector<uint8_t>& sps() const { return _sps; }
    const std::vector<uint8_t>& pps() const { return _pps; }
    int refs() const { return _refs; }
    /* Clamped to 0..16. */
    void setRefs(int refs);
    size_t storedCount();

    /* State of the coder that owns this decoder. */
    HW_DECODE_RESULT result{};
    int nalLengthSize = 0;          /* of the avcC it was started with; 0: start-code packets */
    std::vector<uint8_t> annexB;    /* a packet's copy in start-code form */
    H264AccessUnit accessUnit;      /* the slices of the packet being decoded */
    std::vector<uint8_t> converted; /* avcC parameter sets in start-code form */

  private:
    void receiveAll(int& status);
    void didDecompress(const AVFrame* frame, int& status);
    HW_PICTURE* takeEarliest(bool ignoreRefs);

    std::vector<uint8_t> _sps;
    std::vector<uint8_t> _pps;
    int64_t _errorcode = 0;
    int _refs = 0;
    AVCodecContext* _deocderSession = nullptr;
    std::vector<uint8_t> _decoderFormatDescription; /* the avcC record the decoder was opened with */
    VTStorageObject _storageObject;
    AVPacket* _packet = nullptr;
    AVFrame* _frame = nullptr;
    std::shared_ptr<PicturePool> _pool;
    bool _draining = false;
    int64_t _untimedKey = 0; /* the key of the last picture stored without a time */
};

/* Pictures made and not yet freed, over all decoders. */
int liveHWPictureCount();

#endif
