/*
 * Drives the engine's H.264 decoder through five functions looked up by name at run time, and
 * hands its pictures on as NV12 AVFrames that hold a picture reference until they are freed.
 * EngineDecoder::open checks the stream, converts the extradata and starts the coder. send passes
 * packets with microsecond times and collects finished pictures in ready_. receive wraps them one
 * at a time, giving queued decoding times to pictures that came without a presentation time. A
 * null send drains the engine, and flush drops everything for a seek. Packets since the last key
 * packet are kept, so a caller can replay them elsewhere once failing() is true.
 */
#include "hwdecoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <dlfcn.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "log.h"

namespace hxk::media {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
// Caps shared by the replay list and untimedDts_: 600 packets, and 64 MiB of kept packet data.
constexpr size_t kMaxKeptPackets = 600;
constexpr size_t kMaxKeptBytes = 64u << 20;

struct EngineFunctions {
    FileOpenHWCoderFn open = nullptr;
    SetParamAndStartFn start = nullptr;
    FileDecodeVideoFn decode = nullptr;
    FileFlushBufferFn flush = nullptr;
    FileCloseHWCoderFn close = nullptr;
    // open refuses the engine unless all five functions were found.
    bool complete() const { return open && start && decode && flush && close; }
};

template <typename Fn> Fn find(const char* name) {
    // RTLD_DEFAULT searches the objects already loaded in the process, and gives null for a name
    // not found there.
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// Looked up once: the engine is loaded with the program, never later.
const EngineFunctions& engine() {
    // A function-local static is initialized once, thread-safely, on first use.
    static const EngineFunctions f = [] {
        EngineFunctions e;
        e.open = find<FileOpenHWCoderFn>("FileOpenHWCoder");
        e.start = find<SetParamAndStartFn>("SetParamAndStart");
        e.decode = find<FileDecodeVideoFn>("FileDecodeVideo");
        e.flush = find<FileFlushBufferFn>("FileFlushBuffer");
        e.close = find<FileCloseHWCoderFn>("FileCloseHWCoder");
        return e;
    }();
    return f;
}

// The AVBuffer free callback: it drops the picture reference that the frame's buffer held, and the
// plane memory goes with the picture.
void releaseBuffer(void* opaque, uint8_t*) {
    HWPictureRelease(static_cast<HW_PICTURE*>(opaque));
}

int64_t toUs(int64_t ts, AVRational tb) {
    // AV_NOPTS_VALUE passes through unscaled; pts 3003 in 1/90000 gives 33367 us.
    return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ts, tb, kMicroseconds);
}

// The engine takes an avcC record as it is, and start-code parameter sets behind 4-byte codes only. A
// stream outside MP4 and Matroska (MPEG-TS, raw H.264, AVI) carries its sets in start-code form, often
// behind 3-byte codes and among other units: its SPS and PPS units are copied out behind 4-byte codes,
// every SPS first. Other bytes are passed on as they are.
std::vector<uint8_t> engineParameterSets(const uint8_t* data, size_t size) {
    // A first byte of 1 is taken as an avcC record's version byte, and empty extradata comes back
    // as an empty vector.
    if (!data || size == 0 || data[0] == 1) return std::vector<uint8_t>(data, data + size);
    std::vector<std::pair<size_t, size_t>> units; // begin, end of each unit's payload
    size_t begin = 0;
    bool open = false;
    // Scans for 00 00 01, and each unit runs from just after one code to the next. In 00 00 00 01,
    // the leading zero stays at the end of the previous unit and is trimmed below.
    for (size_t i = 0; i + 3 <= size;) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (open) units.emplace_back(begin, i);
            i += 3;
            begin = i;
            open = true;
            continue;
        }
        ++i;
    }
    if (open) units.emplace_back(begin, size);
    std::vector<uint8_t> out;
    // Two passes over the units by the low five header bits, type 7 (SPS) and then 8 (PPS), so
    // every SPS comes before every PPS whatever the input order; SPS, PPS, SEI gives 00 00 00 01
    // SPS 00 00 00 01 PPS.
    for (const unsigned type : {7u, 8u}) {
        for (auto [b, e] : units) {
            while (e > b && data[e - 1] == 0) // trailing zeros, or the first byte of a 4-byte code
                --e;
            if (e <= b || (data[b] & 0x1F) != type) continue;
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), data + b, data + e);
        }
    }
    // With no SPS or PPS found, the input goes through unchanged.
    return out.empty() ? std::vector<uint8_t>(data, data + size) : out;
}

} // namespace

std::unique_ptr<EngineDecoder> EngineDecoder::open(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264) return nullptr;
    // The engine answers 8-bit 4:2:0 pictures only.
    if (par->format != AV_PIX_FMT_NONE && par->format != AV_PIX_FMT_YUV420P &&
        par->format != AV_PIX_FMT_YUVJ420P) {
        logLinef(LogLevel::Info, "video: h264 in %s is not for the engine's decoder",
                 av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)));
        return nullptr;
    }
    const EngineFunctions& f = engine();
    if (!f.complete()) {
        logLinef(LogLevel::Info, "video: the engine's decoder functions are missing");
        return nullptr;
    }
    HW_CODER* coder = nullptr;
    if (f.open(nullptr, nullptr, &coder) != 0 || !coder) {
        logLinef(LogLevel::Info, "video: FileOpenHWCoder failed");
        return nullptr;
    }
    HW_CODER_PARAMS params{};
    // The stream's video_delay is clamped to 0 .. 16 before it becomes params.refs.
    params.refs = std::clamp(par->video_delay, 0, 16);
    const std::vector<uint8_t> sets =
        engineParameterSets(par->extradata, par->extradata_size > 0 ? size_t(par->extradata_size) : 0);
    const uint32_t started =
        f.start(coder, &params, sets.empty() ? nullptr : sets.data(), unsigned(sets.size()));
    if (started != 0) {
        // The coder opened above is closed on this failure, since no decoder will own it.
        f.close(coder);
        logLinef(LogLevel::Info, "video: SetParamAndStart failed (0x%08x)", started);
        return nullptr;
    }
    std::unique_ptr<EngineDecoder> d(new EngineDecoder);
    d->coder_ = coder;
    d->timeBase_ = st->time_base;
    logLinef(
        LogLevel::Info,
        "video: the engine's H.264 decoder is bound (FileOpenHWCoder, SetParamAndStart, FileDecodeVideo, "
        "FileFlushBuffer, FileCloseHWCoder), reorder depth %d",
        params.refs);
    return d;
}

EngineDecoder::~EngineDecoder() {
    // Each waiting picture holds a reference that is dropped here, while frames already handed out
    // keep their own; the coder is closed after them.
    for (HW_PICTURE* p : ready_)
        HWPictureRelease(p);
    if (coder_) engine().close(coder_);
}

void EngineDecoder::keep(const AVPacket* packet) {
    // A key packet starts a new list. A non-key packet is kept only while a list exists, so after
    // an overflow nothing is kept until the next key packet.
    if (packet->flags & AV_PKT_FLAG_KEY) {
        sinceKey_.clear();
        sinceKeyBytes_ = 0;
    } else if (sinceKey_.empty()) {
        return; // no key packet seen, or too much since it: a restart would begin mid-way anyway
    }
    // Passing either cap drops the whole list instead of its oldest packets, so a kept list always
    // begins at its key packet.
    if (sinceKey_.size() >= kMaxKeptPackets || sinceKeyBytes_ + size_t(packet->size) > kMaxKeptBytes) {
        sinceKey_.clear();
        sinceKeyBytes_ = 0;
        return;
    }
    // A failed clone skips this packet without counting its bytes.
    AvPtr<AVPacket> copy(av_packet_clone(packet));
    if (!copy) return;
    sinceKeyBytes_ += size_t(packet->size);
    sinceKey_.push_back(std::move(copy));
}

std::deque<AvPtr<AVPacket>> EngineDecoder::takeSinceKey() {
    sinceKeyBytes_ = 0;
    // Leaves sinceKey_ empty, so later non-key packets are not kept until the next key packet.
    return std::exchange(sinceKey_, {});
}

int EngineDecoder::send(const AVPacket* packet) {
    const EngineFunctions& f = engine();
    if (!packet) {
        // The end: every picture still held comes out, earliest first.
        ended_ = true;
        // An empty packet flagged for output asks for held pictures, one per call, until a null
        // result or 64 calls; exchange moves each picture's reference into ready_.
        HW_VIDEO_PACKET end{};
        end.flags = HW_PACKET_FLAG_OUTPUT;
        for (int guard = 0; guard < 64; ++guard) {
            HW_DECODE_RESULT* r = f.decode(coder_, &end);
            if (!r) break;
            if (r->pixelBuffer) ready_.push_back(std::exchange(r->pixelBuffer, nullptr));
        }
        return 0;
    }
    // Empty packets return 0 without reaching the engine or changing failures_.
    if (!packet->data || packet->size <= 0) return 0;
    keep(packet);
    // A packet without a presentation time goes without one: the engine then gives its pictures in the
    // order they are decoded into. They take the decoding times in order (AVI), as libavcodec's guess
    // does, or none (raw H.264: the caller times them).
    const int64_t pts = toUs(packet->pts, timeBase_);
    const int64_t dts = toUs(packet->dts, timeBase_);
    if (pts == AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE) {
        // At 600 queued times the oldest is dropped before the new one is added.
        if (untimedDts_.size() >= kMaxKeptPackets) untimedDts_.pop_front(); // pictures that never came
        untimedDts_.push_back(dts);
    }

    HW_VIDEO_PACKET p{};
    p.data = packet->data;
    p.size = packet->size;
    p.flags = HW_PACKET_FLAG_OUTPUT;
    p.pts = pts;
    // The engine always gets a decoding time: without dts it reuses pts, which may itself be
    // AV_NOPTS_VALUE.
    p.dts = dts != AV_NOPTS_VALUE ? dts : pts;
    // Cleared first, so an error left from an earlier packet is not read as this one's.
    coder_->errorCode = 0;
    HW_DECODE_RESULT* r = f.decode(coder_, &p);
    // Only a null result with HW_ERR_DECODE_FAILED counts as a failure; a null result otherwise
    // just means no picture is ready yet.
    if (!r && coder_->errorCode == HW_ERR_DECODE_FAILED) {
        ++failures_;
        return AVERROR_EXTERNAL;
    }
    // Any other outcome resets the count, so failing() needs kMaxFailures failures in a row.
    failures_ = 0;
    if (r && r->pixelBuffer) ready_.push_back(std::exchange(r->pixelBuffer, nullptr));
    return 0;
}

int EngineDecoder::receive(AVFrame* frame) {
    // After the end an empty queue means EOF; before it, EAGAIN asks for more packets.
    if (ready_.empty()) return ended_ ? AVERROR_EOF : AVERROR(EAGAIN);
    HW_PICTURE* p = ready_.front();
    ready_.pop_front();
    // NV12 size: a full luma plane plus a chroma plane of half the rows, rounded up; 1920 x 1080
    // with stride 1920 gives 2073600 + 1036800 = 3110400 bytes.
    const int64_t bytes = int64_t(p->strides[0]) * p->height + int64_t(p->strides[1]) * ((p->height + 1) / 2);
    // The buffer takes over the picture's reference, and releaseBuffer drops it when the last
    // frame reference goes; the size is capped to fit an int.
    frame->buf[0] =
        av_buffer_create(p->planes[0], int(std::min<int64_t>(bytes, INT32_MAX)), releaseBuffer, p, 0);
    if (!frame->buf[0]) {
        // No buffer owns the reference on this path, so it is dropped here.
        HWPictureRelease(p);
        return AVERROR(ENOMEM);
    }
    // opaque holds the picture too, and enginePicture checks it against the buffer's opaque to
    // recognise frames made here.
    frame->opaque = p;
    frame->format = AV_PIX_FMT_NV12;
    frame->width = p->width;
    frame->height = p->height;
    frame->data[0] = p->planes[0];
    frame->data[1] = p->planes[1];
    frame->linesize[0] = p->strides[0];
    frame->linesize[1] = p->strides[1];
    // Marked full range, and BT.709 only when the picture's matrix is 709, otherwise SMPTE 170M.
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->colorspace = p->colorMatrix == 709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    int64_t us = p->pts;
    // A picture without a time takes the oldest queued decoding time, pairing untimed packets with
    // pictures in decode order; with the queue empty the frame stays untimed.
    if (us == AV_NOPTS_VALUE && !untimedDts_.empty()) {
        us = untimedDts_.front();
        untimedDts_.pop_front();
    }
    // Microseconds go back to the stream's time base, the reverse of send.
    frame->pts = frame->best_effort_timestamp =
        us == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(us, kMicroseconds, timeBase_);
    return 0;
}

void EngineDecoder::flush() {
    // The engine is flushed before the pictures held here are released.
    engine().flush(coder_);
    for (HW_PICTURE* p : ready_)
        HWPictureRelease(p);
    ready_.clear();
    untimedDts_.clear();
    sinceKey_.clear();
    sinceKeyBytes_ = 0;
    // ended_ is cleared so that receive gives EAGAIN again and decoding can resume after a seek.
    ended_ = false;
}

HW_PICTURE* enginePicture(const AVFrame* frame) {
    // Recognises a frame only when it is NV12, has a buffer, and that buffer's opaque equals
    // frame->opaque as receive sets them; any other frame gives null.
    if (!frame || !frame->opaque || !frame->buf[0] || frame->format != AV_PIX_FMT_NV12) return nullptr;
    return av_buffer_get_opaque(frame->buf[0]) == frame->opaque ? static_cast<HW_PICTURE*>(frame->opaque)
                                                                : nullptr;
}

void blendSubtitles(const ASS_Image* img, HW_PICTURE* pic) {
    const bool bt709 = pic->colorMatrix == 709;
    // BT.709 luma weights when the picture's matrix is 709, else BT.601 weights.
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const int w = pic->width, h = pic->height;
    for (; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0) continue;
        const uint32_t c = img->color;
        // libass packs colour as RGBA whose low byte is transparency (0 opaque), so opacity
        // inverts it.
        const double r = double(c >> 24), g = double((c >> 16) & 0xFF), b = double((c >> 8) & 0xFF);
        const double yv = kr * r + kg * g + kb * b;
        const int Y = std::clamp(int(yv + 0.5), 0, 255);
        // Full-range chroma is centred on 128 and scaled to span 0 .. 255; white (255, 255, 255)
        // gives Y 255 and U and V 128.
        const int U = std::clamp(int(128 + (b - yv) / (2 * (1 - kb)) + 0.5), 0, 255);
        const int V = std::clamp(int(128 + (r - yv) / (2 * (1 - kr)) + 0.5), 0, 255);
        const int opacity = 255 - int(c & 0xFF);
        auto alphaAt = [&](int px, int py) {
            const int x = px - img->dst_x, y = py - img->dst_y;
            if (x < 0 || y < 0 || x >= img->w || y >= img->h) return 0;
            // Cover is the bitmap value scaled by opacity over 255, and 0 outside the image.
            return img->bitmap[ptrdiff_t(y) * img->stride + x] * opacity / 255;
        };
        // Rows and columns are clipped to both the image and the picture, so parts off the picture
        // are skipped.
        for (int y = std::max(img->dst_y, 0); y < std::min(img->dst_y + img->h, h); ++y) {
            uint8_t* row = pic->planes[0] + ptrdiff_t(y) * pic->strides[0];
            for (int x = std::max(img->dst_x, 0); x < std::min(img->dst_x + img->w, w); ++x) {
                const int a = alphaAt(x, y);
                // Integer blend of Y and the old value by cover; a cover of 255 writes Y exactly.
                if (a) row[x] = uint8_t((Y * a + row[x] * (255 - a)) / 255);
            }
        }
        // Chroma: each sample covers 2 x 2 pixels and takes their mean cover.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Chroma rows span the image's luma rows halved, rounding outward: dst_y 3 and h 4 cover
        // luma rows 3 .. 6 and chroma rows 1 .. 3.
        for (int cy = std::max(img->dst_y / 2, 0); cy < std::min((img->dst_y + img->h + 1) / 2, ch); ++cy) {
            uint8_t* row = pic->planes[1] + ptrdiff_t(cy) * pic->strides[1];
            for (int cx = std::max(img->dst_x / 2, 0); cx < std::min((img->dst_x + img->w + 1) / 2, cw);
                 ++cx) {
                // Pixels outside the image add 0 to the mean, so samples on the edges blend at
                // part strength.
                const int a = (alphaAt(2 * cx, 2 * cy) + alphaAt(2 * cx + 1, 2 * cy) +
                               alphaAt(2 * cx, 2 * cy + 1) + alphaAt(2 * cx + 1, 2 * cy + 1)) /
                              4;
                if (!a) continue;
                // NV12 interleaves U and V in one plane, so chroma sample cx takes the bytes at
                // 2*cx and 2*cx+1.
                row[2 * cx] = uint8_t((U * a + row[2 * cx] * (255 - a)) / 255);
                row[2 * cx + 1] = uint8_t((V * a + row[2 * cx + 1] * (255 - a)) / 255);
            }
        }
    }
}

} // namespace hxk::media
