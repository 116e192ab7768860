// Video decoding and conversion to packed BGRA, with subtitles drawn by libass.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "avptr.h"
#include "hwdecoder.h"

namespace hxk::media {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = 8192LL * 4320;

// Decodes one stream; used by one thread at a time.
class VideoDecoder {
  public:
    // Opens the decoder of st with the given thread count. H.264 goes to the engine's decoder when it is
    // bound and starts (st must outlive the decoder). A kernel/NDFErrors.h code on failure.
    uint32_t open(const AVStream* st, int threads);
    // The stream's size as opened; pictures keep their own (a stream may change size mid-way).
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether a picture of w x h stays within the sizes a stream may have.
    static bool sizeAllowed(int w, int h);

    // Same contract as avcodec_send_packet / avcodec_receive_frame (packet null: drain). The engine's
    // pictures come as NV12 frames that enginePicture() recognises. After repeated engine failures
    // decoding goes on here, from the last key packet.
    int send(const AVPacket* packet);
    int receive(AVFrame* frame);
    void flush();
    bool usesEngine() const { return bool(engine_); }

    // Converts frame (not an engine picture) into dst at its own size (rows of width * 4 bytes). False on
    // failure.
    bool convert(const AVFrame* frame, uint8_t* dst);
    AVRational timeBase() const { return timeBase_; }

  private:
    uint32_t openOwn();
    void fallBack();

    const AVStream* st_ = nullptr;
    int threads_ = 1;
    std::unique_ptr<EngineDecoder> engine_;
    std::deque<AvPtr<AVPacket>> replay_; // for the own decoder after a fall-back, before new packets
    bool replayEnd_ = false;             // the end follows the replayed packets
    AvPtr<AVCodecContext> ctx_;
    AvPtr<SwsContext> sws_;
    AVRational timeBase_{1, 1};
    int width_ = 0;
    int height_ = 0;
};

// Alpha-blends a libass image list onto a BGRA picture of width x height.
void blendSubtitles(const ASS_Image* images, uint8_t* bgra, int width, int height);

// Clockwise quarter turns (0 to 3), the nearest to angle degrees.
int quarterTurns(double angle);

// A libass image list rendered for the picture as shown, which is the decoded picture (codedWidth x
// codedHeight) turned clockwise by turns quarter turns, laid back onto the decoded picture, where it is
// blended. Without a turn it is the list itself. The list must outlive this.
class CodedSubtitles {
  public:
    CodedSubtitles(const ASS_Image* shown, int turns, int codedWidth, int codedHeight);
    const ASS_Image* images() const { return turned_.empty() ? shown_ : turned_.data(); }

  private:
    const ASS_Image* shown_;
    std::vector<ASS_Image> turned_;
    std::vector<std::vector<unsigned char>> bitmaps_;
};

} // namespace hxk::media
