// Video decoding and conversion to packed BGRA, with subtitles drawn by libass.
#pragma once

#include <cstdint>
#include <vector>

#include "avptr.h"

namespace hxk::media {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = 8192LL * 4320;

// Decodes one stream; used by one thread at a time.
class VideoDecoder {
  public:
    // Opens the decoder of st with the given thread count; the picture size is fixed here.
    // A kernel/NDFErrors.h code on failure.
    uint32_t open(const AVStream* st, int threads);
    int width() const { return width_; }
    int height() const { return height_; }
    size_t pictureBytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }

    // Same contract as avcodec_send_packet / avcodec_receive_frame (packet null: drain).
    int send(const AVPacket* packet) { return avcodec_send_packet(ctx_.get(), packet); }
    int receive(AVFrame* frame) { return avcodec_receive_frame(ctx_.get(), frame); }
    void flush() { avcodec_flush_buffers(ctx_.get()); }

    // Scales frame into dst (pictureBytes() bytes, rows of width * 4). False on failure.
    bool convert(const AVFrame* frame, uint8_t* dst);
    AVRational timeBase() const { return timeBase_; }

  private:
    AvPtr<AVCodecContext> ctx_;
    AvPtr<SwsContext> sws_;
    AVRational timeBase_{1, 1};
    int width_ = 0;
    int height_ = 0;
};

// Alpha-blends a libass image list onto a BGRA picture of width x height.
void blendSubtitles(const ASS_Image* images, uint8_t* bgra, int width, int height);

} // namespace hxk::media
