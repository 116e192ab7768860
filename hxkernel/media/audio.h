// Audio decoding and conversion to signed 16-bit stereo at 44100 Hz, with a pitch-keeping tempo.
#pragma once

#include <cstdint>
#include <string>

#include "avptr.h"

namespace hxk::media {

inline constexpr int kOutRate = 44100;
inline constexpr int kOutFrameBytes = 4; // two 16-bit channels

// Decodes one stream; used by one thread at a time.
class AudioDecoder {
  public:
    uint32_t open(const AVStream* st);
    int streamIndex() const { return streamIndex_; }
    AVRational timeBase() const { return timeBase_; }
    int send(const AVPacket* packet) { return avcodec_send_packet(ctx_.get(), packet); }
    int receive(AVFrame* frame) { return avcodec_receive_frame(ctx_.get(), frame); }
    void flush() { avcodec_flush_buffers(ctx_.get()); }
    bool isOpen() const { return ctx_ != nullptr; }

  private:
    AvPtr<AVCodecContext> ctx_;
    AVRational timeBase_{1, 1};
    int streamIndex_ = -1;
};

// abuffer -> atempo chain -> aresample/aformat -> abuffersink; used by one thread at a time.
class TempoFilter {
  public:
    // True when the graph was built for frames like this one and this rate.
    bool matches(const AVFrame* frame, double rate) const;
    // Builds the graph for the frames' format and rate (0.1 .. 4). False on failure.
    bool configure(const AVFrame* frame, double rate);
    void reset();
    bool ready() const { return graph_ != nullptr; }
    // frame null: end of input. Negative AVERROR on failure.
    int push(AVFrame* frame);
    // 0 with a frame of s16 stereo 44100, AVERROR(EAGAIN) or AVERROR_EOF when none.
    int pull(AVFrame* out);

  private:
    AvPtr<AVFilterGraph> graph_;
    AVFilterContext* src_ = nullptr;  // owned by graph_
    AVFilterContext* sink_ = nullptr; // owned by graph_
    int format_ = -1;
    int rate_ = 0;
    std::string layout_;
    double tempo_ = 1.0;
};

// "atempo=2,atempo=1.5": factors within 0.5 .. 2 whose product is rate; empty for 1.
std::string tempoChain(double rate);

// A media time that advances by counted samples, so rounding never adds up.
class SampleTime {
  public:
    void reset(int64_t us, double usPerSample) {
        baseUs_ = us;
        samples_ = 0;
        usPerSample_ = usPerSample;
    }
    // Keeps the time, counts on at another rate.
    void setRate(double usPerSample) { reset(us(), usPerSample); }
    void advance(int64_t samples) { samples_ += samples; }
    int64_t us() const { return baseUs_ + static_cast<int64_t>(double(samples_) * usPerSample_ + 0.5); }
    int64_t samples() const { return samples_; }
    double usPerSample() const { return usPerSample_; }

  private:
    int64_t baseUs_ = 0;
    int64_t samples_ = 0;
    double usPerSample_ = 1e6 / kOutRate;
};

// count silent samples in the format, rate and layout of like; null when out of memory.
AvPtr<AVFrame> silentFrame(const AVFrame* like, int count);
// A copy of frame without its first skip samples (0 < skip < nb_samples); null when out of memory.
AvPtr<AVFrame> withoutFirst(const AVFrame* frame, int skip);

// Scales interleaved s16 samples by factor in place, saturating at the 16-bit limits.
void applyVolume(int16_t* samples, size_t count, double factor);

} // namespace hxk::media
