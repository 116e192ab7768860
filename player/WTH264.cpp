/*
 * Decodes H.264 with libavcodec and hands each picture back as a reference-counted HW_PICTURE in
 * NV12 full-range layout. initH264Decoder builds an avcC record from the stored SPS and PPS and
 * opens the codec. decode sends one packet, receiveAll pulls every finished frame, and
 * didDecompress converts each frame through makePicture and files it in the store, sorted by key.
 * takeEarliest then hands out the smallest key once more than refs pictures are held, or once
 * drain has set _draining. Picture buffers come from a PicturePool shared by the decoder and its
 * pictures and go back to it when the last reference drops.
 */
#include "WTH264.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include "Cores.h"
#include "Log.h"

namespace {

// Rises in makePicture and falls when the last reference of a picture is released.
std::atomic<int> g_livePictures{0};

constexpr int kMaxRefs = 16;
constexpr int kMaxThreads = 8;
constexpr int kMaxSide = 16384;
constexpr int64_t kKeyOffset = 1000;
// At most this many spare buffers stay in a pool; further returned buffers are freed at once.
constexpr size_t kMaxSpare = 6;

struct AvFree {
    void operator()(uint8_t* p) const { av_free(p); }
};
using Bytes = std::unique_ptr<uint8_t, AvFree>;

} // namespace

/* Spare picture buffers of one size, shared by a decoder and its pictures (which may outlive it). */
class PicturePool {
  public:
    // A spare is reused only for exactly the size last given back; anything else is a fresh
    // av_malloc, which is null when memory runs out.
    Bytes take(size_t bytes) {
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (bytes == _bytes && !_spare.empty()) {
                Bytes b = std::move(_spare.back());
                _spare.pop_back();
                return b;
            }
        }
        return Bytes(static_cast<uint8_t*>(av_malloc(bytes)));
    }
    // A buffer of a new size empties the spares and makes that size the current one, so after a
    // resolution change old buffers are freed, not reused. A buffer not kept is freed as b goes
    // out of scope.
    void give(Bytes b, size_t bytes) {
        std::lock_guard<std::mutex> guard(_lock);
        if (bytes != _bytes) {
            _spare.clear();
            _bytes = bytes;
        }
        if (_spare.size() < kMaxSpare) _spare.push_back(std::move(b));
    }

  private:
    std::mutex _lock;
    size_t _bytes = 0;
    std::vector<Bytes> _spare;
};

namespace {

// pub.opaque points back at this record, which is how retainPicture and releasePicture find the
// count. refs starts at 1 for the store's reference. pool keeps the pool alive while the picture
// lives.
struct EnginePicture {
    HW_PICTURE pub{};
    std::atomic<int> refs{1};
    std::shared_ptr<PicturePool> pool;
    Bytes bytes;
    size_t size = 0;
};

void retainPicture(HW_PICTURE* picture) {
    static_cast<EnginePicture*>(picture->opaque)->refs.fetch_add(1, std::memory_order_relaxed);
}

// Only the caller that drops the count from 1 to 0 returns the bytes and deletes the record;
// acq_rel orders the other holders' writes before the free.
void releasePicture(HW_PICTURE* picture) {
    auto* p = static_cast<EnginePicture*>(picture->opaque);
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (p->pool) p->pool->give(std::move(p->bytes), p->size);
    delete p;
    g_livePictures.fetch_sub(1, std::memory_order_relaxed);
}

/* Video range to full range: Y 16..235 and Cb/Cr 16..240 stretched over 0..255, in 16-bit fixed point
 * (7 bits) so the row loops become vector code. */
inline uint8_t fullLuma(uint8_t v) {
    // Example: 235 gives (219 * 149 + 64) >> 7 = 255, and 16 or less gives 0.
    const uint16_t t = static_cast<uint16_t>(((v > 16 ? v - 16 : 0) * 149 + 64) >> 7);
    return static_cast<uint8_t>(t > 255 ? 255 : t);
}

inline uint8_t fullChroma(uint8_t v) {
    // Example: 240 gives ((112 * 146 + 64) >> 7) + 128 = 256, clamped to 255; 128 stays 128.
    const int t = (((int16_t(v) - 128) * 146 + 64) >> 7) + 128;
    return static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
}

/* Every row of f into the two planes; built twice below, picked at run time by the processor. */
[[gnu::always_inline]] inline void convertRows(const AVFrame* f, uint8_t* luma, uint8_t* chroma,
                                               size_t stride, bool full) {
    // Chroma is written interleaved, Cb then Cr, at half width rounded up; a width of 5 gives 3
    // chroma pairs per row. Full-range luma rows are copied as they are.
    const int w = f->width, h = f->height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        uint8_t* dst = luma + size_t(y) * stride;
        if (full) {
            std::memcpy(dst, src, size_t(w));
            continue;
        }
        for (int x = 0; x < w; ++x)
            dst[x] = fullLuma(src[x]);
    }
    for (int y = 0; y < ch; ++y) {
        const uint8_t* u = f->data[1] + ptrdiff_t(y) * f->linesize[1];
        const uint8_t* v = f->data[2] + ptrdiff_t(y) * f->linesize[2];
        uint8_t* dst = chroma + size_t(y) * stride;
        for (int x = 0; x < cw; ++x) {
            dst[2 * x] = full ? u[x] : fullChroma(u[x]);
            dst[2 * x + 1] = full ? v[x] : fullChroma(v[x]);
        }
    }
}

// Same body as convertRowsAny, compiled for AVX2 so the per-pixel loops can use the wider vector
// instructions.
__attribute__((target("avx2"))) void convertRowsAvx2(const AVFrame* f, uint8_t* luma, uint8_t* chroma,
                                                     size_t stride, bool full) {
    convertRows(f, luma, chroma, stride, full);
}

void convertRowsAny(const AVFrame* f, uint8_t* luma, uint8_t* chroma, size_t stride, bool full) {
    convertRows(f, luma, chroma, stride, full);
}

int colorMatrixOf(const AVFrame* f) {
    switch (f->colorspace) {
    case AVCOL_SPC_BT709:
        return 709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return 601;
    default:
        return f->height > 576 ? 709 : 601; // unmarked: HD pictures use BT.709, SD ones BT.601
    }
}

/* An NV12 full-range copy of an 8-bit 4:2:0 frame; NULL when memory runs out. */
HW_PICTURE* makePicture(const AVFrame* f, const std::shared_ptr<PicturePool>& pool) {
    const int w = f->width, h = f->height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Each row is rounded up to a multiple of 64 bytes: a width of 1366 gives cw 683 and a stride
    // of 1408. Luma rows use the same stride, and since w is at most 2 * cw they always fit.
    const size_t stride = (size_t(cw) * 2 + 63) & ~size_t(63);
    // The luma plane of h rows is followed directly by the interleaved chroma plane of ch rows.
    const size_t bytes = stride * size_t(h) + stride * size_t(ch);
    auto* p = new (std::nothrow) EnginePicture;
    if (!p) return nullptr;
    p->pool = pool;
    p->size = bytes;
    p->bytes = pool->take(bytes);
    if (!p->bytes) {
        delete p;
        return nullptr;
    }
    HW_PICTURE& pub = p->pub;
    pub.retain = retainPicture;
    pub.release = releasePicture;
    pub.pixelFormat = HW_PICTURE_FORMAT_420F;
    pub.width = w;
    pub.height = h;
    pub.colorMatrix = colorMatrixOf(f);
    pub.fullRange = 1;
    pub.planes[0] = p->bytes.get();
    pub.planes[1] = p->bytes.get() + stride * size_t(h);
    pub.strides[0] = pub.strides[1] = int32_t(stride);
    pub.pts = f->pts;
    pub.opaque = p;

    // A JPEG-range frame is already full range, so convertRows copies its luma and chroma
    // unchanged.
    const bool full = f->format == AV_PIX_FMT_YUVJ420P || f->color_range == AVCOL_RANGE_JPEG;
    // The processor check runs once, on the first call, and its answer is kept for the life of the
    // process.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? convertRowsAvx2 : convertRowsAny)(f, pub.planes[0], pub.planes[1], stride, full);
    g_livePictures.fetch_add(1, std::memory_order_relaxed);
    return &p->pub;
}

} // namespace

int liveHWPictureCount() {
    return g_livePictures.load();
}

VTStorageObject::~VTStorageObject() {
    std::lock_guard<std::mutex> guard(lock);
    removeAllLocked();
}

// The lock must already be held. Each picture loses the store's reference, which frees it unless a
// caller still holds one.
void VTStorageObject::removeAllLocked() {
    for (size_t i = outputFrames.size(); i-- > 0;) {
        PLAYER_LOG("flushBuffer nIndex:%d frame %p", int(i), static_cast<void*>(outputFrames[i]));
        HWPictureRelease(outputFrames[i]);
    }
    outputFrames.clear();
    presentationTimes.clear();
}

WTH264::WTH264() : _pool(std::make_shared<PicturePool>()) {}

// clearH264Deocder releases stored pictures while the codec context still exists, then the packet
// and frame go.
WTH264::~WTH264() {
    clearH264Deocder();
    av_packet_free(&_packet);
    av_frame_free(&_frame);
}

// Example: 20 becomes 16 and -3 becomes 0.
void WTH264::setRefs(int refs) {
    _refs = std::clamp(refs, 0, kMaxRefs);
}

size_t WTH264::storedCount() {
    std::lock_guard<std::mutex> guard(_storageObject.lock);
    return _storageObject.outputFrames.size();
}

// Returns early when a context already exists, so a repeat call keeps the running decoder and its
// pictures.
bool WTH264::initH264Decoder() {
    if (_deocderSession) return true;
    _errorcode = 0;
    _draining = false;
    {
        std::lock_guard<std::mutex> guard(_storageObject.lock);
        _storageObject.removeAllLocked();
    }
    // The avcC record of the two sets (4-byte lengths), as the decoder's stream description.
    if (_sps.size() < 4 || _pps.empty() || _sps.size() > 0xFFFF || _pps.size() > 0xFFFF) {
        PLAYER_LOG("IOS8VT: reset decoder session failed status=%d", -1);
        return false;
    }
    std::vector<uint8_t>& d = _decoderFormatDescription;
    // Version 1, then profile, compatibility and level copied from the SPS. The low two bits of
    // 0xFF give the length size minus one (4-byte lengths), and the low five bits of 0xE1 give one
    // SPS.
    d = {1, _sps[1], _sps[2], _sps[3], 0xFF, 0xE1, uint8_t(_sps.size() >> 8), uint8_t(_sps.size())};
    d.insert(d.end(), _sps.begin(), _sps.end());
    d.insert(d.end(), {1, uint8_t(_pps.size() >> 8), uint8_t(_pps.size())});
    d.insert(d.end(), _pps.begin(), _pps.end());

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!_packet) _packet = av_packet_alloc();
    if (!_frame) _frame = av_frame_alloc();
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || !_packet || !_frame) {
        avcodec_free_context(&ctx);
        return false;
    }
    // libavcodec reads extradata past its end, so AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes follow
    // the record.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(d.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
        avcodec_free_context(&ctx);
        return false;
    }
    std::memcpy(ctx->extradata, d.data(), d.size());
    ctx->extradata_size = int(d.size());
    // Frame threading holds several frames inside the codec, which is why receiveAll may produce
    // nothing for the first packets.
    ctx->thread_count = std::clamp(countCores(), 1, kMaxThreads);
    ctx->thread_type = FF_THREAD_FRAME;
    const int status = avcodec_open2(ctx, codec, nullptr);
    if (status < 0) {
        PLAYER_LOG("IOS8VT: reset decoder session failed status=%d", status);
        // Freeing the context also frees the extradata set above.
        avcodec_free_context(&ctx);
        return false;
    }
    _deocderSession = ctx;
    return true;
}

// An unsupported pixel format sets status; a size out of range or a time too large only logs and
// drops the frame.
void WTH264::didDecompress(const AVFrame* f, int& status) {
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
        // Only 8-bit 4:2:0 has a '420f' picture.
        status = AVERROR_PATCHWELCOME;
        PLAYER_LOG("decoding of a frame failed (%i, %u) ", status, 0u);
        return;
    }
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxSide || f->height > kMaxSide) {
        PLAYER_LOG("CVPixelBufferGetDataSize<=0 dropped frame ");
        return;
    }
    // Keys are pts + kKeyOffset, so a pts this large would overflow the addition.
    if (f->pts != AV_NOPTS_VALUE && f->pts > INT64_MAX - kKeyOffset) {
        PLAYER_LOG("invalid timestamp, dropping frame");
        return;
    }
    HW_PICTURE* picture = makePicture(f, _pool);
    if (!picture) {
        PLAYER_LOG("no pixelBuffer");
        return;
    }
    std::lock_guard<std::mutex> guard(_storageObject.lock);
    auto& keys = _storageObject.presentationTimes;
    // A picture without a time (its packet had none) keeps the decoder's own order: behind every one held.
    int64_t key = f->pts + kKeyOffset;
    if (f->pts == AV_NOPTS_VALUE)
        key = _untimedKey = std::max(_untimedKey, keys.empty() ? 0 : keys.back()) + 1;
    // upper_bound puts a key equal to a held one after it, so pictures with the same time keep
    // arrival order.
    const size_t at = size_t(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
    try {
        keys.insert(keys.begin() + ptrdiff_t(at), key);
        try {
            _storageObject.outputFrames.insert(_storageObject.outputFrames.begin() + ptrdiff_t(at), picture);
        } catch (...) {
            // Undoes the key so both vectors keep equal lengths before the outer handler drops the
            // picture.
            keys.erase(keys.begin() + ptrdiff_t(at));
            throw;
        }
    } catch (...) {
        // The store did not take the picture, so its only reference is dropped here.
        HWPictureRelease(picture);
    }
}

void WTH264::receiveAll(int& status) {
    for (;;) {
        const int r = avcodec_receive_frame(_deocderSession, _frame);
        if (r < 0) {
            // EAGAIN (needs more input) and EOF (fully drained) end the loop normally and leave
            // status alone.
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) status = r;
            return;
        }
        didDecompress(_frame, status);
        av_frame_unref(_frame);
    }
}

// Example: with refs 2, the first two pictures wait and the third lets the smallest key out. While
// draining, any held picture leaves.
HW_PICTURE* WTH264::takeEarliest(bool ignoreRefs) {
    std::lock_guard<std::mutex> guard(_storageObject.lock);
    auto& frames = _storageObject.outputFrames;
    const int n = int(frames.size());
    if ((ignoreRefs && n > 0) || n > _refs) {
        HW_PICTURE* picture = frames.front();
        frames.erase(frames.begin());
        _storageObject.presentationTimes.erase(_storageObject.presentationTimes.begin());
        PLAYER_LOG("out display frame %p nFrameCount:%d", static_cast<void*>(picture), n);
        return picture;
    }
    PLAYER_LOG("no display frame nFrameCount:%d", n);
    return nullptr;
}

HW_PICTURE* WTH264::decode(const uint8_t* bytes, int64_t size, int64_t pts, int64_t dts) {
    if (!_deocderSession) {
        PLAYER_LOG("IOS8VT: Invalid session, reset decoder session");
        _errorcode = AVERROR(EINVAL);
        return nullptr;
    }
    // avcodec_send_packet takes an int size, hence the INT32_MAX bound.
    if (!bytes || size <= 0 || size > INT32_MAX) {
        _errorcode = AVERROR(EINVAL);
        return nullptr;
    }
    // The decoder copies bytes that are not reference counted before it keeps them.
    av_packet_unref(_packet);
    _packet->data = const_cast<uint8_t*>(bytes);
    _packet->size = int(size);
    _packet->pts = pts;
    _packet->dts = dts;
    int status = 0;
    int r = avcodec_send_packet(_deocderSession, _packet);
    // The codec refuses input while its output is full, so finished frames are moved into the
    // store until the packet is accepted.
    while (r == AVERROR(EAGAIN)) {
        receiveAll(status);
        r = avcodec_send_packet(_deocderSession, _packet);
    }
    // The packet only borrows the caller's bytes; clearing data and size before the next
    // av_packet_unref keeps it from touching them.
    _packet->data = nullptr;
    _packet->size = 0;
    if (r < 0) {
        status = r;
        if (r == AVERROR_INVALIDDATA)
            PLAYER_LOG("IOS8VT: decode failed status=%d(Bad data)", r);
        else
            PLAYER_LOG("IOS8VT: decode failed status=%d", r);
    }
    receiveAll(status);
    HW_PICTURE* picture = takeEarliest(_draining);
    // A send error in r replaces the status gathered so far, but a later error from receiveAll can
    // still overwrite it.
    _errorcode = status;
    return picture;
}

HW_PICTURE* WTH264::drain() {
    if (!_deocderSession) return nullptr;
    _errorcode = 0;
    if (!_draining) {
        _draining = true;
        int status = 0;
        // A null packet puts the codec into draining mode; only the first call sends it, and later
        // calls just empty the store.
        if (avcodec_send_packet(_deocderSession, nullptr) == 0) receiveAll(status);
    }
    return takeEarliest(true);
}

void WTH264::flushBuffer() {
    {
        std::lock_guard<std::mutex> guard(_storageObject.lock);
        _storageObject.removeAllLocked();
    }
    // The codec leaves draining mode only here, so decode works again after drain only once this
    // has run.
    if (_deocderSession) avcodec_flush_buffers(_deocderSession);
    _draining = false;
    _untimedKey = 0;
}

void WTH264::clearH264Deocder() {
    {
        std::lock_guard<std::mutex> guard(_storageObject.lock);
        _storageObject.removeAllLocked();
    }
    // Sets _deocderSession to null, so a later initH264Decoder builds a new one from newly set
    // parameter sets.
    avcodec_free_context(&_deocderSession);
    _decoderFormatDescription.clear();
    _sps.clear();
    _pps.clear();
    _draining = false;
}
