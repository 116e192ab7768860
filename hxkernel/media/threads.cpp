// The decode and delivery threads of Player.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "NDFErrors.h"
#include "player.h"

namespace hxk::media {

namespace {

// At most this many converted pictures wait for delivery; pushPicture blocks the video decode
// thread while the deque is that full.
constexpr size_t kMaxPictures = 3;
// At most this many spare BGRA buffers are kept for reuse; a buffer beyond that is freed with its
// picture.
constexpr size_t kMaxPooled = 4;
constexpr int kMaxLateRun = 4; // late pictures skipped in a row before one is shown anyway
constexpr auto kRetryRefused = std::chrono::milliseconds(10); // while paused, a refused picture again
constexpr auto kRetryPlaying = std::chrono::milliseconds(2);  // while playing, until the next one is due
constexpr int64_t kAudioSlackUs = 30'000; // timestamps this far from the counted sound are let be
constexpr int kSilenceChunk = 4096;       // samples per silent frame filling a gap

// Monotonic microseconds, the time base of lastPullMono_ and of the values passed to audioActive.
int64_t monoNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- video decode thread ----

void Player::videoDecodeLoop() {
    AvPtr<AVFrame> frame(av_frame_alloc());
    AvPtr<AVFrame> held(av_frame_alloc()); // the latest picture skipped
    if (!frame || !held) return;
    int serial = 0;
    // -1 means there is no seek target. A Flush sets it to the seek position, so handleVideoFrame
    // holds back pictures that end before it.
    int64_t target = -1;
    int lateRun = 0;
    // Every picture the decoder has ready is handled before the next packet is sent.
    auto drain = [&] {
        while (video_.receive(frame.get()) == 0) {
            handleVideoFrame(frame.get(), serial, target, held, lateRun);
            av_frame_unref(frame.get());
        }
    };
    QueueItem it;
    while (videoQ_.pop(it)) {
        if (it.kind == QueueItem::Flush) {
            video_.flush();
            serial = it.serial;
            target = it.target;
            // After a seek, pictures without times are numbered from the target, clamped at 0.
            untimedNextUs_ = std::max<int64_t>(target, 0);
            // A picture held from the previous generation must not be shown as the last one of
            // this generation.
            av_frame_unref(held.get());
            continue;
        }
        // Packets and End markers from an older generation, queued before its Flush was read, are
        // dropped.
        if (it.serial != serial) continue;
        if (it.kind == QueueItem::End) {
            video_.send(nullptr);
            drain();
            // The last picture is always shown: one skipped for a seek target or for being late.
            if (held->format >= 0) {
                // Clearing the target lets the held picture pass the seek check in
                // handleVideoFrame, so it is converted and pushed.
                target = -1;
                handleVideoFrame(held.get(), serial, target, held, lateRun);
            }
            av_frame_unref(held.get());
            // Without times, the pictures tell the length.
            if (untimed_ && durationGuessed_ && serial_ == serial && audioIndex_ < 0) {
                // untimedNextUs_ is now the end of the last picture handled, e.g. 250 pictures of
                // 40000 µs give 10,000,000.
                durationUs_ = untimedNextUs_;
                durationGuessed_ = false;
            }
            // After the null send drained it, the decoder takes no packets until it is flushed.
            video_.flush();
            Picture end;
            end.end = true;
            end.serial = serial;
            // The end marker lets the delivery thread set videoDoneSerial_ only after every
            // picture before it has been handed out.
            pushPicture(std::move(end));
            continue;
        }
        video_.send(it.packet.get());
        drain();
    }
}

void Player::handleVideoFrame(AVFrame* frame, int serial, int64_t& target, AvPtr<AVFrame>& held,
                              int& lateRun) {
    int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE) {
        // A stream without times (raw H.264): pictures follow each other in the order they come out.
        ts = av_rescale_q(untimedNextUs_ + startUs_, AV_TIME_BASE_Q, video_.timeBase());
        frame->best_effort_timestamp = frame->pts = ts;
    }
    const int64_t ptsUs = toMediaUs(ts, video_.timeBase());
    // Each picture predicts the next one's time as its own plus frameDurUs_, e.g. 40000 µs per
    // picture for 25 a second.
    untimedNextUs_ = ptsUs + frameDurUs_;
    if (target >= 0) {
        // A picture that ends at or before the target is held, not shown. With frameDurUs_ 40000
        // and a target of 1,000,000, a picture at 960,000 is held and one at 970,000 is shown.
        if (ptsUs + frameDurUs_ <= target) {
            // At the end of the stream the held picture itself comes back in, and it must not be
            // moved onto itself.
            if (frame != held.get()) {
                av_frame_unref(held.get());
                av_frame_move_ref(held.get(), frame);
            }
            return;
        }
        // The first picture that reaches the target ends the search for this generation.
        target = -1;
    }
    // A picture already late while playing is not worth converting, unless too many were skipped.
    if (frame != held.get() && status_ == kPlaying && shownSerial_ == serial &&
        ptsUs + frameDurUs_ < clockNow() && lateRun < kMaxLateRun) {
        ++lateRun;
#ifdef KIV_BENCH_PROBES
        ++benchLate_;
#endif
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), frame);
        return;
    }
    lateRun = 0;
    // The held picture is released, unless it is the very frame now being shown.
    if (frame != held.get()) av_frame_unref(held.get());

    Picture pic;
    pic.serial = serial;
    pic.ptsUs = ptsUs;
    pic.durUs = frameDurUs_;
    // ---- an engine picture goes on by reference, subtitles drawn into it ----
    if (HW_PICTURE* hw = enginePicture(frame)) {
        // The picture goes on by reference, without a copy. The reference is taken before held is
        // released, so the picture outlives the frame.
        pic.hw = EnginePictureRef(hw);
        pic.width = hw->width;
        pic.height = hw->height;
        if (frame == held.get()) av_frame_unref(held.get());
        if (subtitleIndex_ >= 0 && assRenderer_) {
            std::lock_guard l(subM_);
            blendSubtitles(subtitlesFor(ptsUs, pic.width, pic.height).images(), pic.hw.get());
        }
        pushPicture(std::move(pic));
        return;
    }
    // Each picture keeps its own size: a stream may change it mid-way.
    pic.width = frame->width;
    pic.height = frame->height;
    // A picture size the decoder refuses is dropped, and no picture is pushed.
    if (!VideoDecoder::sizeAllowed(pic.width, pic.height)) {
        if (frame == held.get()) av_frame_unref(held.get());
        return;
    }
    {
        std::lock_guard l(picM_);
        // A pooled buffer is reused. The resize below fits it to width*height*4, e.g. 1920x1080
        // needs 8,294,400 bytes.
        if (!pool_.empty()) {
            pic.data = std::move(pool_.back());
            pool_.pop_back();
        }
    }
    // An allocation failure drops this one picture instead of ending the thread.
    try {
        pic.data.resize(size_t(pic.width) * size_t(pic.height) * 4);
    } catch (const std::bad_alloc&) {
        if (frame == held.get()) av_frame_unref(held.get());
        return;
    }
    const bool converted = video_.convert(frame, pic.data.data());
    if (frame == held.get()) av_frame_unref(held.get());
    if (!converted) return;
    // subM_ is taken because the demux thread adds events to the tracks while pictures are drawn.
    if (subtitleIndex_ >= 0 && assRenderer_) {
        std::lock_guard l(subM_);
        blendSubtitles(subtitlesFor(ptsUs, pic.width, pic.height).images(), pic.data.data(), pic.width,
                       pic.height);
    }
    pushPicture(std::move(pic));
}

CodedSubtitles Player::subtitlesFor(int64_t ptsUs, int w, int h) {
    const int turns = quarterTurns(videoInfo_.angle);
    // An odd number of quarter turns shows the picture on its side, so width and height swap. A
    // 1920x1080 decode with one turn is laid out at 1080x1920.
    const int shownW = turns % 2 ? h : w, shownH = turns % 2 ? w : h;
    const int sub = subtitleIndex_;
    for (SubtitleStream& s : subs_) {
        if (s.index != sub) continue;
        // The renderer's sizes are set only when the shown size changes.
        if (shownW != assWidth_ || shownH != assHeight_) {
            assWidth_ = shownW;
            assHeight_ = shownH;
            ass_set_frame_size(assRenderer_.get(), shownW, shownH);
            ass_set_storage_size(assRenderer_.get(), shownW, shownH);
        }
        // libass is given the time in milliseconds.
        return CodedSubtitles(ass_render_frame(assRenderer_.get(), s.track.get(), ptsUs / 1000, nullptr),
                              turns, w, h);
    }
    // No stream with the chosen index gives an empty result.
    return CodedSubtitles(nullptr, 0, w, h);
}

bool Player::pushPicture(Picture pic) {
    std::unique_lock l(picM_);
    // Waits for room in the deque, for the close, or for a seek that makes this picture stale.
    picCv_.wait(l, [&] { return quit_ || serial_ != pic.serial || pictures_.size() < kMaxPictures; });
    if (quit_ || serial_ != pic.serial) {
        // A stale picture's buffer goes back to the pool while the pool has room.
        if (pool_.size() < kMaxPooled && !pic.data.empty()) pool_.push_back(std::move(pic.data));
        return false;
    }
    pictures_.push_back(std::move(pic));
    picCv_.notify_all();
    return true;
}

// ---- video delivery thread ----

void Player::videoDeliverLoop() {
    // picM_ is held the whole time, except while a picture is being handed to the callback.
    std::unique_lock l(picM_);
    auto recycleFront = [&] {
        if (pool_.size() < kMaxPooled && !pictures_.front().data.empty())
            pool_.push_back(std::move(pictures_.front().data));
        pictures_.pop_front();
        picCv_.notify_all();
    };
    while (!quit_) {
        // Pictures of an older generation are discarded and their buffers recycled.
        while (!pictures_.empty() && pictures_.front().serial != serial_)
            recycleFront();
        if (pictures_.empty()) {
            picCv_.wait(l);
            continue;
        }
        Picture& pic = pictures_.front();
        if (pic.end) {
            videoDoneSerial_ = pic.serial;
            recycleFront();
            continue;
        }
        // The first picture of a generation goes out at once, without waiting for play or the
        // clock, so a seek while paused still shows its picture.
        const bool first = pic.serial != shownSerial_;
        if (!first) {
            // Later pictures wait while not playing, until picCv_ is notified.
            if (status_ != kPlaying) {
                picCv_.wait(l);
                continue;
            }
            const int64_t now = clockNow();
            const int64_t ahead = pic.ptsUs - now;
            // More than 1 ms early: the thread sleeps for the media-time gap divided by the speed,
            // at most 100 ms, then checks again. For example, 40,000 µs ahead at speed 2 sleeps 20
            // ms.
            if (ahead > 1000) {
                const auto wait = std::min<int64_t>(static_cast<int64_t>(ahead / speed_.load()), 100'000);
                picCv_.wait_for(l, std::chrono::microseconds(wait));
                continue;
            }
            // When the next picture of the same generation is also due, this one is passed over
            // rather than shown late.
            if (pictures_.size() >= 2 && !pictures_[1].end && pictures_[1].serial == pic.serial &&
                pictures_[1].ptsUs <= now) {
#ifdef KIV_BENCH_PROBES
                ++benchPassedOver_;
#endif
                recycleFront();
                continue;
            }
        }
        // The picture is moved out before unlocking, so the decode thread can push into the freed
        // slot during the callback.
        Picture p = std::move(pic);
        pictures_.pop_front();
        picCv_.notify_all();
        l.unlock();
        bool taken = deliver(p);
        // While audioActive is false, the first picture of a generation sets the clock to its own
        // time.
        if (first && status_ == kPlaying && !audioActive(monoNow())) clockSet(p.ptsUs);
        videoEndUs_ = p.ptsUs + p.durUs;
        shownSerial_ = p.serial;
        l.lock();
        // Not playing, nothing follows this picture: one refused while the callback was busy with the one
        // before is offered again until it is taken, a newer seek brings another or playing goes on.
        auto superseded = [&] { return quit_ || serial_ != p.serial || status_ == kPlaying; };
        while (!taken && !superseded()) {
            if (picCv_.wait_for(l, kRetryRefused, superseded)) break;
            l.unlock();
            taken = deliver(p);
            l.lock();
        }
        // Playing: one refused while the callback was busy with the one before (a main loop held up for a
        // moment) is offered again until it is taken or the next picture is due, so it is shown late rather
        // than not at all.
        auto nextDue = [&] {
            return quit_ || serial_ != p.serial || status_ != kPlaying ||
                   (!pictures_.empty() && pictures_.front().serial == p.serial && !pictures_.front().end &&
                    pictures_.front().ptsUs <= clockNow());
        };
        while (!taken && !nextDue()) {
            if (picCv_.wait_for(l, kRetryPlaying, nextDue)) break;
            l.unlock();
            taken = deliver(p);
            l.lock();
        }
#ifdef KIV_BENCH_PROBES
        ++(taken ? benchDelivered_ : benchRefused_);
#endif
        // The buffer returns to the pool, whether the picture was taken or refused.
        if (pool_.size() < kMaxPooled && !p.data.empty()) pool_.push_back(std::move(p.data));
    }
}

bool Player::deliver(Picture& pic) {
    // Without a callback, every picture counts as taken.
    if (!videoCb_) return true;
    PLAYER_VIDEO_FRAME node{};
    node.width = pic.width;
    node.height = pic.height;
    node.angle = videoInfo_.angle;
    node.pitch = pic.width * 4;
    node.pix_fmt = pixFmt_;
    node.buff = pic.data.data();
    node.size = static_cast<int32_t>(pic.data.size());
    node.rtShow = PLAYER_RECT{0.f, 0.f, float(node.width), float(node.height)};
    // resourceId carries the picture's media time in microseconds.
    node.resourceId = pic.ptsUs;
    node.next = nullptr;
    // ---- an engine picture: the node hands one reference over ----
    if (pic.hw) {
        node.pix_fmt = PIX_FMT_HW_BUFFER;
        node.pitch = pic.hw.get()->strides[0];
        node.buff = pic.hw.get();
        node.size = 0;
        // The node carries a reference of its own for the callback to keep or release, while
        // pic.hw keeps the player's.
        HWPictureRetain(pic.hw.get());
    }
    // 1: refused, busy with the picture before (an engine picture's reference was released by it)
    return videoCb_(&node, videoUser_) != 1;
}

// ---- audio decode thread ----

void Player::audioDecodeLoop() {
    AvPtr<AVFrame> frame(av_frame_alloc());
    AudioRun run;
    run.pulled.reset(av_frame_alloc());
    if (!frame || !run.pulled) return;
    startRun(run, 0, 0); // before any seek the sound starts at media time 0
    auto drainDecoder = [&] {
        while (audio_.receive(frame.get()) == 0) {
            audioFrame(frame.get(), run);
            av_frame_unref(frame.get());
        }
    };
    QueueItem it;
    while (audioQ_.pop(it)) {
        if (it.kind == QueueItem::Flush) {
            // The decoder may be unopened, yet markers are still handled, so run.serial and
            // audioDoneSerial_ follow each seek.
            if (audio_.isOpen()) audio_.flush();
            tempo_.reset();
            startRun(run, it.serial, it.target);
            continue;
        }
        if (it.serial != run.serial) continue;
        if (it.kind == QueueItem::End) {
            if (audio_.isOpen()) {
                audio_.send(nullptr);
                drainDecoder();
                audio_.flush();
            }
            // The sound still in the tempo filter goes into the ring before the generation is
            // marked done.
            endTempo(run);
            audioDoneSerial_ = run.serial;
            continue;
        }
        // A packet from another stream means the audio track changed. If the new stream's decoder
        // fails to open, the packet is dropped and the old decoder stays. Otherwise endTempo first
        // flushes what the old track left in the filter.
        if (it.packet->stream_index != audio_.streamIndex()) {
            AudioDecoder next;
            if (next.open(fmt_->streams[it.packet->stream_index]) != NDF_OK) continue;
            audio_ = std::move(next);
            endTempo(run);
        }
        audio_.send(it.packet.get());
        drainDecoder();
    }
}

void Player::startRun(AudioRun& run, int serial, int64_t startUs) {
    run.serial = serial;
    run.started = false;
    // The input rate is kept. Each output sample spans speed * 1e6 / kOutRate µs of media time,
    // about 22.68 µs at speed 1 and 44100 Hz.
    run.in.reset(startUs, run.in.usPerSample());
    run.out.reset(startUs, speed_.load() * 1e6 / kOutRate);
}

void Player::audioFrame(AVFrame* frame, AudioRun& run) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0) return;
    const double usPerSample = 1e6 / frame->sample_rate;
    // A change of sample rate mid-stream re-times the input from where the run stands.
    if (run.in.usPerSample() != usPerSample) run.in.setRate(usPerSample);
    const int64_t at = run.in.us();
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int64_t ptsUs = ts != AV_NOPTS_VALUE ? toMediaUs(ts, audio_.timeBase()) : at;
    // The first frame of a run is placed exactly; later ones may drift up to kAudioSlackUs before
    // being cut or padded.
    const int64_t slack = run.started ? kAudioSlackUs : 0;
    AvPtr<AVFrame> trimmed;
    if (ptsUs < at - slack) {
        // Sound before where the run stands (before the seek target, or overlapping): cut off.
        const int64_t skip = std::llround(double(at - ptsUs) / usPerSample);
        if (skip >= frame->nb_samples) return;
        if (skip > 0) {
            trimmed = withoutFirst(frame, static_cast<int>(skip));
            if (!trimmed) return;
            // The trimmed frame starts exactly where the run stands, so its old times are cleared.
            trimmed->best_effort_timestamp = trimmed->pts = AV_NOPTS_VALUE;
            frame = trimmed.get();
        }
    }
    const double rate = speed_;
    // On a change of format or speed, the filter's remaining sound is flushed to the ring before
    // it is set up again.
    if (!tempo_.matches(frame, rate)) {
        endTempo(run);
        if (!tempo_.configure(frame, rate)) return;
    }
    if (ptsUs > at + slack) {
        // Sound that starts late or after a gap: silence in its place.
        for (int64_t missing = std::llround(double(ptsUs - at) / usPerSample); missing > 0;) {
            // Stops early on close or seek, because feedTempo would block in writeRing.
            if (quit_ || serial_ != run.serial) return;
            const int n = static_cast<int>(std::min<int64_t>(missing, kSilenceChunk));
            AvPtr<AVFrame> silence = silentFrame(frame, n);
            if (!silence || !feedTempo(silence.get(), run)) return;
            missing -= n;
        }
    }
    run.started = true;
    feedTempo(frame, run);
}

bool Player::feedTempo(AVFrame* frame, AudioRun& run) {
    frame->pts = run.in.samples(); // the filter counts in samples of the input rate
    if (tempo_.push(frame) < 0) return false;
    run.in.advance(frame->nb_samples);
    drainTempo(run);
    return true;
}

void Player::drainTempo(AudioRun& run) {
    while (tempo_.pull(run.pulled.get()) == 0) {
        const int n = run.pulled->nb_samples;
        // Each pulled frame is stamped with the run's output time; writeRing may block until the
        // ring has room.
        writeRing(run.pulled->data[0], size_t(n) * kOutFrameBytes, run.serial, run.out.us(),
                  run.out.usPerSample());
        run.out.advance(n);
        av_frame_unref(run.pulled.get());
    }
}

void Player::endTempo(AudioRun& run) {
    // With no filter configured, there is nothing to flush.
    if (!tempo_.ready()) return;
    // The null push ends the stream, so the filter releases the samples it still holds.
    tempo_.push(nullptr);
    drainTempo(run);
    tempo_.reset();
}

void Player::writeRing(const uint8_t* data, size_t bytes, int serial, int64_t startUs, double usPerFrame) {
    // A trailing partial frame is dropped, so the ring always holds whole frames.
    bytes -= bytes % kOutFrameBytes;
    const size_t cap = ring_.size();
    size_t off = 0;
    while (off < bytes) {
        if (quit_ || serial != serial_) return;
        {
            std::lock_guard l(ringM_);
            // Checked again under ringM_, because seek() empties the ring and bumps serial_ while
            // holding it.
            if (serial != serial_) return;
            const size_t space = cap - ringCount_;
            if (space >= kOutFrameBytes) {
                // Copies whatever fits, wrapping at the end. With cap 100, head 80 and count 10,
                // tail is 90: 10 bytes go at 90 and the rest at 0.
                const size_t k = std::min(space, bytes - off);
                const size_t tail = (ringHead_ + ringCount_) % cap;
                const size_t first = std::min(k, cap - tail);
                std::memcpy(ring_.data() + tail, data + off, first);
                std::memcpy(ring_.data(), data + off + first, k - first);
                ringCount_ += k;
                ringFill_ = ringCount_;
                off += k;
                // ringEndUs_ is the media time just past the last byte written.
                ringEndUs_ = startUs + static_cast<int64_t>(double(off / kOutFrameBytes) * usPerFrame);
                continue;
            }
            // Full. While playing with nobody pulling, sound older than the clock is dropped.
            if (status_ == kPlaying && !audioActive(monoNow())) {
                // readUs is the media time of the oldest byte still in the ring.
                const int64_t readUs =
                    ringEndUs_ - static_cast<int64_t>(double(ringCount_ / kOutFrameBytes) * usPerFrame);
                const int64_t behind = clockNow() - readUs;
                if (behind > 0) {
                    // Whole frames whose time the clock has already passed are dropped, but never
                    // more than the ring holds.
                    size_t drop = static_cast<size_t>(double(behind) / usPerFrame) * kOutFrameBytes;
                    drop = std::min(drop, ringCount_);
                    if (drop > 0) {
                        ringHead_ = (ringHead_ + drop) % cap;
                        ringCount_ -= drop;
                        ringFill_ = ringCount_;
                        continue;
                    }
                }
            }
        }
        // When the ring is full and nothing was dropped, the thread sleeps 5 ms and tries again.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Player::audioData(uint8_t* buffer, int size) {
    if (size <= 0) return 0;
    // The buffer is zeroed first, so every early return still hands out silence.
    std::memset(buffer, 0, static_cast<size_t>(size));
    // A device pulling before playing starts (or while paused) drives the clock from the first sample.
    const int64_t mono = monoNow();
    lastPullMono_ = mono;
    // The ring is left untouched when not playing.
    if (status_ != kPlaying) return 0;
    std::unique_lock l(ringM_, std::try_to_lock);
    // The render thread never waits on the decode thread; a contended pull gives silence.
    if (!l.owns_lock()) return 0;
    const size_t cap = ring_.size();
    size_t n = std::min(static_cast<size_t>(size), ringCount_);
    // Only whole frames are taken.
    n -= n % kOutFrameBytes;
    const size_t first = std::min(n, cap - ringHead_);
    std::memcpy(buffer, ring_.data() + ringHead_, first);
    std::memcpy(buffer + first, ring_.data(), n - first);
    ringHead_ = (ringHead_ + n) % cap;
    ringCount_ -= n;
    ringFill_ = ringCount_;
    const double usPerFrame = speed_.load() * 1e6 / kOutRate;
    // endUs is the media time just past the handed-out sound: the ring's end minus what is still
    // queued. For example, 4410 frames left at speed 1 puts it 100,000 µs before ringEndUs_.
    const int64_t endUs = ringEndUs_ - static_cast<int64_t>(double(ringCount_ / kOutFrameBytes) * usPerFrame);
    const int64_t lengthUs = static_cast<int64_t>(double(n / kOutFrameBytes) * usPerFrame);
    // Stored even when n is 0, so the clock reads a zero-length pull at this moment.
    storePull({endUs - lengthUs, lengthUs, mono});
#ifdef KIV_BENCH_PROBES
    if (n > 0) {
        pullStartUs_ = endUs - lengthUs;
        pullEndUs_ = endUs;
    }
#endif
    l.unlock();
    // Volume is applied after unlocking; n / 2 is the count of 16-bit samples.
    applyVolume(reinterpret_cast<int16_t*>(buffer), n / 2, volume_);
    return static_cast<int>(n);
}

#ifdef KIV_BENCH_PROBES
void Player::pictureCounts(int64_t& delivered, int64_t& late, int64_t& passedOver, int64_t& refused) const {
    delivered = benchDelivered_;
    late = benchLate_;
    passedOver = benchPassedOver_;
    refused = benchRefused_;
}

bool Player::lastPull(int64_t& startUs, int64_t& endUs) const {
    startUs = pullStartUs_;
    endUs = pullEndUs_;
    // INT64_MIN stays until the first pull that handed out sound.
    return startUs != INT64_MIN;
}
#endif

} // namespace hxk::media
