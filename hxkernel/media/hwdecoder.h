// The engine's H.264 decoder (kernel/HWCoder.h), found by name in the loaded engine at run time, and
// its pictures carried through the player as AVFrames.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "HWCoder.h"
#include "avptr.h"

namespace hxk::media {

// One stream decoded by the engine; used by one thread at a time.
class EngineDecoder {
  public:
    // Null (and a log line saying why) unless the engine exports all five functions and its decoder
    // starts on st's parameters.
    static std::unique_ptr<EngineDecoder> open(const AVStream* st);
    ~EngineDecoder();
    EngineDecoder(const EngineDecoder&) = delete;
    EngineDecoder& operator=(const EngineDecoder&) = delete;

    // Decodes one packet (null: the stream ended, every held picture comes out). 0, or negative when
    // the engine reported a failure.
    int send(const AVPacket* packet);
    // A waiting picture as an NV12 frame holding one reference of it (enginePicture), 0; else
    // AVERROR(EAGAIN), or AVERROR_EOF once the ended stream gave everything.
    int receive(AVFrame* frame);
    // Drops every picture held here and in the engine (a seek).
    void flush();
    // True after kMaxFailures failed packets in a row: the caller decodes on its own from here.
    bool failing() const { return failures_ >= kMaxFailures; }
    // The packets since the last key packet, the current one included (capped), to restart from.
    std::deque<AvPtr<AVPacket>> takeSinceKey();

    static constexpr int kMaxFailures = 3;

  private:
    EngineDecoder() = default;
    void keep(const AVPacket* packet);

    HW_CODER* coder_ = nullptr;
    AVRational timeBase_{1, 1};
    int failures_ = 0;
    bool ended_ = false;
    std::deque<HW_PICTURE*> ready_;  // one reference each
    std::deque<int64_t> untimedDts_; // decoding times of packets sent without a presentation time
    std::deque<AvPtr<AVPacket>> sinceKey_;
    size_t sinceKeyBytes_ = 0;
};

// One reference of an engine picture, released when it goes.
class EnginePictureRef {
  public:
    EnginePictureRef() = default;
    // Takes a reference of its own.
    explicit EnginePictureRef(HW_PICTURE* p) : p_(p) { HWPictureRetain(p_); }
    ~EnginePictureRef() { HWPictureRelease(p_); }
    EnginePictureRef(EnginePictureRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    EnginePictureRef& operator=(EnginePictureRef&& o) noexcept {
        if (this != &o) {
            HWPictureRelease(p_);
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    EnginePictureRef(const EnginePictureRef&) = delete;
    EnginePictureRef& operator=(const EnginePictureRef&) = delete;
    HW_PICTURE* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    HW_PICTURE* p_ = nullptr;
};

// The engine picture an NV12 frame from EngineDecoder::receive wraps, else null.
HW_PICTURE* enginePicture(const AVFrame* frame);

// Alpha-blends a libass image list onto an engine picture (full range, its own matrix).
void blendSubtitles(const ASS_Image* images, HW_PICTURE* picture);

} // namespace hxk::media
