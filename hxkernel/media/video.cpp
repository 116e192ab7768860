#include "video.h"

#include "NDFErrors.h"

namespace hxk::media {

uint32_t VideoDecoder::open(const AVStream* st, int threads) {
    const AVCodecParameters* par = st->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxPictureSide ||
        par->height > kMaxPictureSide || int64_t(par->width) * par->height > kMaxPicturePixels)
        return NDF_ERR_MEDIA_DECODE;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return NDF_ERR_MEDIA_DECODE;
    ctx_.reset(avcodec_alloc_context3(codec));
    if (!ctx_) return NDF_ERR_NO_MEMORY;
    if (avcodec_parameters_to_context(ctx_.get(), par) < 0) return NDF_ERR_MEDIA_DECODE;
    ctx_->pkt_timebase = st->time_base;
    ctx_->thread_count = threads;
    ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) return NDF_ERR_MEDIA_DECODE;
    timeBase_ = st->time_base;
    width_ = par->width;
    height_ = par->height;
    return NDF_OK;
}

bool VideoDecoder::convert(const AVFrame* frame, uint8_t* dst) {
    if (frame->width <= 0 || frame->height <= 0) return false;
    sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), width_, height_,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {width_ * 4, 0, 0, 0};
    return sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) == height_;
}

void blendSubtitles(const ASS_Image* img, uint8_t* bgra, int width, int height) {
    for (; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0) continue;
        const uint32_t c = img->color;
        const int r = int(c >> 24), g = int((c >> 16) & 0xFF), b = int((c >> 8) & 0xFF);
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

} // namespace hxk::media
