/*
 * Decodes one video stream and prepares its pictures for display. Open tries the engine's decoder
 * first and falls back to a libavcodec decoder for that stream. If the engine's decoder later
 * keeps failing, the packets it held since the last key picture are replayed into the libavcodec
 * decoder. Send queues new packets behind that replay, and receive feeds the replay in as the
 * decoder asks for input. Decoded frames are converted to BGRA, libass subtitle images are blended
 * onto them, and subtitles drawn for a turned picture are mapped back onto the picture as decoded.
 */
#include "video.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "NDFErrors.h"
#include "log.h"

namespace hxk::media {

// Each side and the area are bounded, and the product is taken in 64 bits so that sides near the
// limit cannot overflow int.
bool VideoDecoder::sizeAllowed(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
           int64_t(w) * h <= kMaxPicturePixels;
}

// The size is checked before any member is set, so a refused stream leaves the decoder as it was.
// threads and the time base are kept because openOwn also runs later, from fallBack.
uint32_t VideoDecoder::open(const AVStream* st, int threads) {
    const AVCodecParameters* par = st->codecpar;
    if (!sizeAllowed(par->width, par->height)) return NDF_ERR_MEDIA_DECODE;
    st_ = st;
    threads_ = threads;
    timeBase_ = st->time_base;
    width_ = par->width;
    height_ = par->height;
    // ---- the engine's H.264 decoder ----
    engine_ = EngineDecoder::open(st);
    if (engine_) return NDF_OK;
    logLinef(LogLevel::Info, "video: own %s decoder", avcodec_get_name(par->codec_id));
    return openOwn();
}

// On any failure ctx_ is left empty, so send and receive answer EINVAL rather than using a
// half-opened context.
uint32_t VideoDecoder::openOwn() {
    const AVStream* st = st_;
    const AVCodecParameters* par = st->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return NDF_ERR_MEDIA_DECODE;
    ctx_.reset(avcodec_alloc_context3(codec));
    if (!ctx_) return NDF_ERR_NO_MEMORY;
    if (avcodec_parameters_to_context(ctx_.get(), par) < 0) return NDF_ERR_MEDIA_DECODE;
    // This gives the decoder the stream's time base for reading the packets' times.
    ctx_->pkt_timebase = st->time_base;
    ctx_->thread_count = threads_;
    ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) {
        ctx_.reset();
        return NDF_ERR_MEDIA_DECODE;
    }
    return NDF_OK;
}

void VideoDecoder::fallBack() {
    logLinef(LogLevel::Info, "video: the engine's decoder failed %d times in a row; own %s decoder from here",
             EngineDecoder::kMaxFailures, avcodec_get_name(st_->codecpar->codec_id));
    // The replayed packets start at a key picture, so the new decoder can build its first pictures
    // from them.
    replay_ = engine_->takeSinceKey();
    engine_.reset();
    openOwn();
}

int VideoDecoder::send(const AVPacket* packet) {
    if (engine_) {
        engine_->send(packet);
        if (engine_->failing()) fallBack();
        return 0;
    }
    if (!ctx_) return AVERROR(EINVAL);
    // While a replay is pending, new packets go behind the kept ones so the order is kept. A null
    // packet, which asks for draining, is only noted, so the drain comes after the replay.
    if (!replay_.empty() || replayEnd_) {
        if (!packet) {
            replayEnd_ = true;
        } else if (AvPtr<AVPacket> copy{av_packet_clone(packet)}) {
            replay_.push_back(std::move(copy));
        }
        return 0;
    }
    return avcodec_send_packet(ctx_.get(), packet);
}

int VideoDecoder::receive(AVFrame* frame) {
    if (engine_) return engine_->receive(frame);
    if (!ctx_) return AVERROR(EINVAL);
    for (;;) {
        const int r = avcodec_receive_frame(ctx_.get(), frame);
        // A decoder that still has pictures answers them first. EAGAIN means it wants input, and
        // only while a replay is pending is that input supplied here.
        if (r != AVERROR(EAGAIN) || (replay_.empty() && !replayEnd_)) return r;
        // The decoder wants input: the next packet kept from before the fall-back.
        if (!replay_.empty()) {
            avcodec_send_packet(ctx_.get(), replay_.front().get());
            replay_.pop_front();
        } else {
            // The flag is cleared before the null is sent, so draining is asked for only once.
            replayEnd_ = false;
            avcodec_send_packet(ctx_.get(), nullptr);
        }
    }
}

void VideoDecoder::flush() {
    if (engine_) engine_->flush();
    if (ctx_) avcodec_flush_buffers(ctx_.get());
    // Kept packets belong to the stream before the flush, so they are dropped with it.
    replay_.clear();
    replayEnd_ = false;
}

bool VideoDecoder::convert(const AVFrame* frame, uint8_t* dst) {
    const int w = frame->width, h = frame->height;
    if (!sizeAllowed(w, h)) return false;
    // The cached context is reused while the size and format stay the same. Ownership passes
    // through release because the call may free the old context and return a new one.
    sws_.reset(sws_getCachedContext(sws_.release(), w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    // BGRA goes into one plane with 4 bytes per pixel, so dst must hold w*h*4 bytes.
    int strides[4] = {w * 4, 0, 0, 0};
    return sws_scale(sws_.get(), frame->data, frame->linesize, 0, h, planes, strides) == h;
}

void blendSubtitles(const ASS_Image* img, uint8_t* bgra, int width, int height) {
    for (; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0) continue;
        const uint32_t c = img->color;
        const int r = int(c >> 24), g = int((c >> 16) & 0xFF), b = int((c >> 8) & 0xFF);
        // The low byte is transparency. For example, with 0 there and a coverage of 128, a =
        // 128·255/255 = 128, and each channel becomes (colour·128 + old·127)/255.
        const int opacity = 255 - int(c & 0xFF);
        for (int y = 0; y < img->h; ++y) {
            const int py = img->dst_y + y;
            if (py < 0 || py >= height) continue;
            const uint8_t* src = img->bitmap + static_cast<ptrdiff_t>(y) * img->stride;
            uint8_t* row = bgra + static_cast<size_t>(py) * static_cast<size_t>(width) * 4;
            for (int x = 0; x < img->w; ++x) {
                const int px = img->dst_x + x;
                if (px < 0 || px >= width) continue;
                const int a = src[x] * opacity / 255;
                if (a == 0) continue;
                uint8_t* p = row + static_cast<size_t>(px) * 4;
                p[0] = static_cast<uint8_t>((b * a + p[0] * (255 - a)) / 255);
                p[1] = static_cast<uint8_t>((g * a + p[1] * (255 - a)) / 255);
                p[2] = static_cast<uint8_t>((r * a + p[2] * (255 - a)) / 255);
            }
        }
    }
}

int quarterTurns(double angle) {
    if (!std::isfinite(angle)) return 0;
    // For example, -90 gives fmod -90, then -1 quarter, then -1 % 4 = -1, and adding 4 gives 3.
    // 450 gives fmod 90, which is 1.
    const long q = std::lround(std::fmod(angle, 360.0) / 90.0) % 4;
    return int(q < 0 ? q + 4 : q);
}

CodedSubtitles::CodedSubtitles(const ASS_Image* shown, int turns, int codedWidth, int codedHeight)
    : shown_(shown) {
    turns = ((turns % 4) + 4) % 4;
    if (turns == 0) return;
    // A shown pixel (x, y) lies on the decoded picture at:
    auto coded = [&](int x, int y) {
        switch (turns) {
        case 1:
            // With codedHeight 100, shown (0,0) lands at (0,99).
            return std::pair{y, codedHeight - 1 - x};
        case 2:
            return std::pair{codedWidth - 1 - x, codedHeight - 1 - y};
        default:
            return std::pair{codedWidth - 1 - y, x};
        }
    };
    for (const ASS_Image* img = shown; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0 || !img->bitmap) continue;
        const auto [ax, ay] = coded(img->dst_x, img->dst_y);
        const auto [bx, by] = coded(img->dst_x + img->w - 1, img->dst_y + img->h - 1);
        ASS_Image out = *img;
        out.dst_x = std::min(ax, bx);
        out.dst_y = std::min(ay, by);
        // For odd turns, width and height trade places.
        out.w = turns == 2 ? img->w : img->h;
        out.h = turns == 2 ? img->h : img->w;
        out.stride = out.w;
        std::vector<unsigned char>& bitmap = bitmaps_.emplace_back(size_t(out.w) * size_t(out.h));
        for (int j = 0; j < img->h; ++j)
            for (int i = 0; i < img->w; ++i) {
                const auto [x, y] = coded(img->dst_x + i, img->dst_y + j);
                bitmap[size_t(y - out.dst_y) * size_t(out.w) + size_t(x - out.dst_x)] =
                    img->bitmap[ptrdiff_t(j) * img->stride + i];
            }
        out.bitmap = bitmap.data();
        turned_.push_back(out);
    }
    // The links are set only after the vector is full, because push_back may reallocate it and
    // move the earlier entries.
    for (size_t i = 0; i < turned_.size(); ++i)
        turned_[i].next = i + 1 < turned_.size() ? &turned_[i + 1] : nullptr;
    // When every image was skipped, nothing is shown rather than the unturned images.
    if (turned_.empty()) shown_ = nullptr;
}

} // namespace hxk::media
