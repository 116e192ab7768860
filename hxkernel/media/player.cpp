/*
 * Plays one media source, either a plain file or an item of a package. A demux thread reads
 * packets and hands video and audio to their queues, decoding text subtitles inline into libass
 * tracks. Decode, delivery and status threads run beside it, and the status thread reports the end
 * or a failure through the callback. A seek or a track change raises serial_, and each thread
 * compares the serial it holds with it to drop stale work; Flush items carry the new serial and
 * target through the queues. The play clock follows the sound device's last pull while sound is
 * being pulled, and otherwise runs on the steady clock times the speed. Setup calls are refused
 * once open has succeeded, and open may be tried only once per handle.
 */
#include "player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include "NDFErrors.h"
#include "log.h"
#include "package.h"

namespace hxk::media {

namespace {

constexpr size_t kRingBytes = kOutRate * kOutFrameBytes / 2; // half a second
constexpr int64_t kPullFreshUs = 500'000;                    // sound counts as pulled this long after a pull

int64_t monoNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bit rates beyond 32 bits saturate: 3,000,000,000 becomes INT32_MAX.
int32_t clampInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Copies text into dst (n bytes), cut at a UTF-8 character boundary, NUL-terminated.
void copyText(char* dst, size_t n, const char* text) {
    // The whole buffer is zeroed, so the copy is NUL-terminated however short it is.
    std::memset(dst, 0, n);
    if (!text) return;
    size_t len = std::strlen(text);
    if (len >= n) {
        len = n - 1;
        // text[len] is the first byte left out. While it is a continuation byte, the cut would
        // split a character, so len backs off to that character's lead byte. Example: n=4 and
        // "ab€" (three bytes for €): len=3 is a continuation byte, len=2 is the lead byte, so only
        // "ab" is copied.
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memcpy(dst, text, len);
}

const char* metadata(const AVStream* st, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
    return e ? e->value : nullptr;
}

// Refuses every nested open: a container cannot make the demuxer read anything but its source.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// libass messages are discarded.
void dropAssMessage(int, const char*, va_list, void*) {}

// The clockwise turn the display matrix asks for, as the nearest quarter turn: 0, 90, 180 or 270.
int rotationOf(const AVStream* st) {
    size_t size = 0;
    const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Side data shorter than a 3×3 int32 matrix is ignored and taken as no turn.
    if (!m || size < 9 * sizeof(int32_t)) return 0;
    const double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    // av_display_rotation_get reports a counterclockwise angle, hence the negation.
    return quarterTurns(-r) * 90;
}

} // namespace

std::unique_ptr<Player> Player::create(const char* kanPath, const uint8_t* pw, int pwLen, uint32_t& err) {
    // A negative length, or a length without bytes, is refused before anything is opened.
    if (pwLen < 0 || (pwLen > 0 && !pw)) {
        err = NDF_ERR_BAD_ARGUMENT;
        return nullptr;
    }
    // FFmpeg's log is routed before the first demuxer can write to it.
    routeFfmpegLog();
    std::unique_ptr<Player> p(new Player);
    // Without a package path, the player opens plain files (see openDemuxer).
    if (kanPath) {
        std::span<const uint8_t> password(pw, pw ? static_cast<size_t>(pwLen) : 0);
        p->package_ = Package::open(kanPath, password, kMaxIterations, err);
        if (!p->package_) return nullptr;
    }
    return p;
}

Player::~Player() {
    close();
}

uint32_t Player::setStatusCallback(MediaPlayerStatusCallback cb, void* user) {
    if (opened_) return NDF_ERR_MEDIA_STATE;
    statusCb_ = cb;
    statusUser_ = user;
    return NDF_OK;
}

uint32_t Player::setCallback(MediaPlayerAudioCallback, MediaPlayerVideoCallback videoCb, int pixFmt,
                             void* user) {
    if (opened_) return NDF_ERR_MEDIA_STATE;
    if (pixFmt != PIX_FMT_RGB32 && pixFmt != PIX_FMT_RGB32_ALT) return NDF_ERR_UNSUPPORTED;
    pixFmt_ = pixFmt;
    videoCb_ = videoCb;
    videoUser_ = user;
    return NDF_OK;
}

uint32_t Player::setCpuCount(int count) {
    if (count <= 0) return NDF_ERR_BAD_ARGUMENT;
    if (opened_) return NDF_ERR_MEDIA_STATE;
    // At most 16 decoding threads, whatever the count asked for.
    threads_ = std::min(count, 16);
    return NDF_OK;
}

// The result is in microseconds from the container's start. Example: ts 90,000 in 1/90,000 is 1 s;
// with startUs_ at 500,000 this gives 500,000.
int64_t Player::toMediaUs(int64_t ts, AVRational tb) const {
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q) - startUs_;
}

// Negative times become 0. A length caps the time only when it is known and not guessed: with a 60
// s length, 75 s becomes 60 s, but stays 75 s if the length is a guess.
int64_t Player::withinLength(int64_t us) const {
    us = std::max<int64_t>(us, 0);
    const int64_t length = durationUs_;
    return !durationGuessed_ && length > 0 ? std::min(us, length) : us;
}

uint32_t Player::open(const char* path) {
    if (!path) return NDF_ERR_BAD_ARGUMENT;
    // One source per handle, also after a failed attempt.
    if (openTried_) return NDF_ERR_MEDIA_STATE;
    openTried_ = true;
    int video = -1;
    int audio = -1;
    // Video opens before audio because openAudio reads videoStream_ to decide whether a refused
    // sound decoder fails the whole open.
    if (uint32_t e = openDemuxer(path, video, audio)) return e;
    if (video >= 0)
        if (uint32_t e = openVideo(video)) return e;
    if (audio >= 0)
        if (uint32_t e = openAudio(audio)) return e;
    // A length from the bit rate can be far off (variable bit rate without a header): it holds nothing back.
    durationGuessed_ = durationUs_ == 0 || fmt_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (fmt_->iformat->flags & AVFMT_TS_DISCONT) {
        // Times that may start again (recordings joined byte by byte): the joins are found now, so the
        // length is that of every part and a seek finds its part.
        timeline_ = std::make_unique<TimeLine>(fmt_.get(), *source_, video >= 0 ? video : audio);
        // INT64_MIN means the scan found no time, so the container's length stands.
        const int64_t end = timeline_->scan();
        if (end != INT64_MIN && end > startUs_) {
            durationUs_ = end - startUs_;
            durationGuessed_ = false;
        }
        // The scan read through the file, so reading goes back to byte 0 and the timeline starts
        // again to match.
        av_seek_frame(fmt_.get(), -1, 0, AVSEEK_FLAG_BYTE);
        timeline_->restartAt(0);
    }
    // Subtitles are opened only when there is a picture to lay them on.
    if (videoStream_ >= 0) openSubtitles();

    try {
        // The ring is allocated before the threads that use it. If allocation or a thread start
        // fails, close joins whatever already started. opened_ is set last, so transport calls
        // made before then get NDF_ERR_MEDIA_STATE.
        ring_.assign(kRingBytes, 0);
        startThreads();
    } catch (...) {
        close();
        return NDF_ERR_NO_MEMORY;
    }
    opened_ = true;
    return NDF_OK;
}

uint32_t Player::openDemuxer(const char* path, int& video, int& audio) {
    uint32_t err = NDF_OK;
    source_ = package_ ? openItemSource(*package_, path, err) : openFileSource(path, err);
    // The source's own error wins over a generic I/O failure.
    if (!source_) return err ? err : uint32_t(NDF_ERR_IO);
    avio_ = makeAvio(*source_);
    if (!avio_) return NDF_ERR_NO_MEMORY;

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return NDF_ERR_NO_MEMORY;
    ctx->pb = avio_.get();
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Nested opens are refused and the protocol whitelist is empty, so the demuxer can read only
    // through the custom I/O.
    ctx->io_open = &refuseOpen;
    ctx->protocol_whitelist = av_strdup("");
    // On failure FFmpeg frees ctx itself, so it goes to fmt_ only after success. A read error that
    // the source recorded is reported in place of the generic open failure.
    if (avformat_open_input(&ctx, "", nullptr, nullptr) < 0)
        return source_->lastError() ? source_->lastError() : uint32_t(NDF_ERR_MEDIA_OPEN);
    fmt_.reset(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0) return NDF_ERR_MEDIA_OPEN;

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        st->discard = AVDISCARD_DEFAULT;
        // Every audio stream is listed for choosing a track, not just the one that will play.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audioStreams_.push_back(int(i));
    }
    video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A cover picture attached to audio is not played as video.
    if (video >= 0 && (ctx->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = -1;
    audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 && audio < 0) return NDF_ERR_MEDIA_OPEN;

    // Media time counts from the container's start; a negative start (encoder priming) counts as 0.
    startUs_ = ctx->start_time != AV_NOPTS_VALUE && ctx->start_time > 0 ? ctx->start_time : 0;
    // 0 stands for an unknown length; openVideo and openAudio may fill it from stream durations.
    durationUs_ = ctx->duration > 0 ? ctx->duration : 0;
    return NDF_OK;
}

uint32_t Player::openVideo(int stream) {
    AVStream* st = fmt_->streams[stream];
    if (uint32_t e = video_.open(st, threads_)) return e;
    videoStream_ = stream;
    untimed_ = st->start_time == AV_NOPTS_VALUE; // probing met no time at all
    // r_frame_rate is taken unless it is invalid or 1000 fps or more; then avg_frame_rate is used.
    AVRational fr = st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0 && av_q2d(st->r_frame_rate) < 1000
                        ? st->r_frame_rate
                        : st->avg_frame_rate;
    const double fps = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0.0;
    // Frame durations are set only for 0.5 to 1000 fps: 25 fps gives 40,000 µs.
    if (fps > 0.5 && fps < 1000) frameDurUs_ = static_cast<int64_t>(1e6 / fps);
    AVRational sar = av_guess_sample_aspect_ratio(fmt_.get(), st, nullptr);
    // Display aspect is width over height times the sample aspect: 720×576 with 16:15 gives 1.25 ×
    // 1.0667 ≈ 1.333.
    double aspect = double(video_.width()) / video_.height();
    if (sar.num > 0 && sar.den > 0) aspect *= av_q2d(sar);
    videoInfo_.exist = 1;
    videoInfo_.w = video_.width();
    videoInfo_.h = video_.height();
    videoInfo_.fps = fps;
    videoInfo_.bitrate = clampInt32(st->codecpar->bit_rate);
    videoInfo_.aspect = aspect;
    videoInfo_.angle = rotationOf(st);
    // A stream's own duration counts only when the container gave none.
    if (durationUs_ == 0 && st->duration > 0)
        durationUs_ = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    return NDF_OK;
}

uint32_t Player::openAudio(int stream) {
    AVStream* st = fmt_->streams[stream];
    // Media with pictures plays on without sound its decoder refuses.
    if (audio_.open(st) != NDF_OK)
        return videoStream_ >= 0 ? uint32_t(NDF_OK) : uint32_t(NDF_ERR_MEDIA_DECODE);
    // audioIndex_ is set only after a successful open, so it stays -1 when there is no working
    // sound decoder.
    audioIndex_ = stream;
    audioInfo_.exist = 1;
    audioInfo_.samples = st->codecpar->sample_rate;
    audioInfo_.channels = st->codecpar->ch_layout.nb_channels;
    audioInfo_.bitrate = clampInt32(st->codecpar->bit_rate);
    audioInfo_.fmt = st->codecpar->format;
    if (durationUs_ == 0 && st->duration > 0)
        durationUs_ = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    return NDF_OK;
}

void Player::openSubtitles() {
    AVFormatContext* ctx = fmt_.get();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id);
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        // Only text subtitle codecs with an available decoder are taken; bitmap subtitles are
        // skipped.
        if (!desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB) || !codec) continue;
        // The libass library and renderer are made once, on the first usable stream. If that
        // fails, the return ends the scan and leaves no subtitles.
        if (!assLib_) {
            assLib_.reset(ass_library_init());
            if (assLib_) {
                ass_set_message_cb(assLib_.get(), &dropAssMessage, nullptr);
                assRenderer_.reset(ass_renderer_init(assLib_.get()));
            }
            if (!assRenderer_) return;
            // Subtitles are laid out on the picture as shown (turned), then laid onto the decoded one.
            const bool across = quarterTurns(videoInfo_.angle) % 2 != 0;
            // A turn of 90 or 270 swaps the sides: 1920×1080 turned 90 is laid out as 1080×1920.
            assWidth_ = across ? video_.height() : video_.width();
            assHeight_ = across ? video_.width() : video_.height();
            ass_set_frame_size(assRenderer_.get(), assWidth_, assHeight_);
            ass_set_storage_size(assRenderer_.get(), assWidth_, assHeight_);
            ass_set_fonts(assRenderer_.get(), nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
        }
        SubtitleStream s;
        s.index = int(i);
        s.decoder.reset(avcodec_alloc_context3(codec));
        // A stream whose decoder or track cannot be made is skipped; the others are kept.
        if (!s.decoder || avcodec_parameters_to_context(s.decoder.get(), st->codecpar) < 0) continue;
        // The decoder reads packet times in the stream's time base.
        s.decoder->pkt_timebase = st->time_base;
        if (avcodec_open2(s.decoder.get(), codec, nullptr) < 0) continue;
        s.track.reset(ass_new_track(assLib_.get()));
        if (!s.track) continue;
        // The codec header (the styles) reaches the track before any event that uses it.
        if (s.decoder->subtitle_header && s.decoder->subtitle_header_size > 0)
            ass_process_codec_private(s.track.get(), reinterpret_cast<char*>(s.decoder->subtitle_header),
                                      s.decoder->subtitle_header_size);
        subs_.push_back(std::move(s));
    }
}

uint32_t Player::mediaInfo(MEDIA_AUDIO_INFO* audio, MEDIA_VIDEO_INFO* video) const {
    // Either pointer may be null, but not both.
    if (!audio && !video) return NDF_ERR_BAD_ARGUMENT;
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    if (audio) *audio = audioInfo_;
    if (video) *video = videoInfo_;
    return NDF_OK;
}

void Player::startThreads() {
    // A thread that runs out of memory ends instead of taking the process down.
    auto run = [this](void (Player::*loop)()) {
        return std::thread([this, loop] {
            try {
                (this->*loop)();
            } catch (...) {
            }
        });
    };
    // The demux and status threads always run, the video pair only with a video stream, and the
    // sound decoder only when one was opened.
    demuxThread_ = run(&Player::demuxLoop);
    if (videoStream_ >= 0) {
        videoThread_ = run(&Player::videoDecodeLoop);
        deliverThread_ = run(&Player::videoDeliverLoop);
    }
    if (audioIndex_ >= 0) audioThread_ = run(&Player::audioDecodeLoop);
    statusThread_ = run(&Player::statusLoop);
}

// Lets close refuse to join from a player thread, since a thread joining itself throws.
bool Player::onOwnThread() const {
    const auto id = std::this_thread::get_id();
    for (const std::thread* t :
         {&demuxThread_, &videoThread_, &deliverThread_, &audioThread_, &statusThread_})
        if (t->joinable() && t->get_id() == id) return true;
    return false;
}

// Each notify runs under its waiter's mutex, so a waiter that has just checked its predicate
// cannot miss the wakeup.
void Player::kick() {
    {
        std::lock_guard l(demuxM_);
        demuxCv_.notify_all();
    }
    {
        std::lock_guard l(picM_);
        picCv_.notify_all();
    }
    {
        std::lock_guard l(statusM_);
        statusCv_.notify_all();
    }
}

// quit_ is set first, then the queues are aborted so blocked pushes and pops return, and the waits
// are woken before joining. It returns false on a player thread, for example from the status
// callback. Repeated calls are harmless, because joined threads are no longer joinable.
bool Player::close() {
    if (onOwnThread()) return false;
    quit_ = true;
    videoQ_.abort();
    audioQ_.abort();
    kick();
    for (std::thread* t : {&demuxThread_, &videoThread_, &deliverThread_, &audioThread_, &statusThread_})
        if (t->joinable()) t->join();
    return true;
}

// ---- transport ----

uint32_t Player::play() {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    {
        // Set under statusM_ so the status thread, waiting for kPlaying, sees it.
        std::lock_guard l(statusM_);
        status_ = kPlaying;
    }
    clockRun(true);
    kick();
    return NDF_OK;
}

uint32_t Player::pause() {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    // The clock freezes at its current reading before the status changes.
    clockRun(false);
    status_ = kPaused;
    kick();
    return NDF_OK;
}

uint32_t Player::stop() {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    clockRun(false);
    status_ = kStopped;
    kick();
    return NDF_OK;
}

uint32_t Player::seek(int64_t positionUs) {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    // seek(-5 s) goes to 0; past a trusted 60 s length it goes to 60 s.
    const int64_t target = withinLength(positionUs);
    {
        // Under ringM_, the serial rises, the ring empties and its end moves to the target. The
        // pull record becomes the target with zero length, so the sound-led clock reads the target
        // until the next pull.
        std::lock_guard l(ringM_);
        seekTarget_ = target;
        ++serial_;
        ringHead_ = ringCount_ = 0;
        ringFill_ = 0;
        ringEndUs_ = target;
        storePull({target, 0, monoNow()});
    }
    clockSet(target);
    // Waking the queues lets blocked waits see the new serial.
    videoQ_.wake();
    audioQ_.wake();
    kick();
    return NDF_OK;
}

uint32_t Player::setVolume(double factor) {
    if (std::isnan(factor)) return NDF_ERR_BAD_ARGUMENT;
    volume_ = std::clamp(factor, 0.0, 2.0);
    return NDF_OK;
}

uint32_t Player::setSpeed(double rate) {
    if (std::isnan(rate)) return NDF_ERR_BAD_ARGUMENT;
    // Speeds are kept within 0.1 to 4.
    rate = std::clamp(rate, 0.1, 4.0);
    if (rate == speed_) return NDF_OK;
    int64_t at;
    {
        // The clock is rebased at its current reading before the speed changes, so time already
        // played is not scaled again. Example: base 10 s at speed 1 read 4 s later gives 14 s; at
        // 2× it then reads 16 s one second later.
        std::lock_guard l(clockM_);
        const int64_t mono = monoNow();
        at = clockLocked(mono);
        clockBaseUs_ = at;
        clockBaseMono_ = mono;
        speed_ = rate;
    }
    // Sound already converted at the old tempo is dropped: decoding starts again where the clock stands.
    if (!opened_) return NDF_OK;
    return seek(withinLength(at));
}

int64_t Player::playTime() {
    return withinLength(clockNow());
}

int64_t Player::duration() {
    const int64_t length = durationUs_;
    // A guessed length grows with playback: guessed 30 s with the clock at 42 s reports 42 s.
    return durationGuessed_ ? std::max(length, playTime()) : length;
}

// ---- clock ----

bool Player::audioActive(int64_t mono) const {
    // The clock follows the sound only while a sound stream plays and the device pulled within the
    // last 0.5 s. It stops following once the decoder has finished the current serial and the ring
    // has run dry.
    if (audioIndex_ < 0 || status_ != kPlaying) return false;
    if (mono - lastPullMono_.load() >= kPullFreshUs) return false;
    return !(audioDoneSerial_ == serial_ && ringFill_ == 0);
}

// The caller holds clockM_. Each reading rebases the clock, so going back to the steady clock
// continues from the last reading. Example: a pull at 10,000,000 µs lasting 20,000 µs, read 100 ms
// later at speed 1, gives 100,000 capped to 20,000, so 10,020,000.
int64_t Player::clockLocked(int64_t mono) {
    const double speed = speed_;
    if (clockRunning_ && audioActive(mono)) {
        // The device plays what it pulled from the moment it pulled it for as long as it lasts (it asks for
        // the sound it plays next): the clock is the sample playing now, and stands at the end of what was
        // handed over until the next pull.
        const Pull p = loadPull();
        const int64_t played = static_cast<int64_t>(double(std::max<int64_t>(mono - p.mono, 0)) * speed);
        clockBaseUs_ = p.startUs + std::min(played, p.lengthUs);
        clockBaseMono_ = mono;
        return clockBaseUs_;
    }
    if (!clockRunning_) return clockBaseUs_;
    return clockBaseUs_ + static_cast<int64_t>((mono - clockBaseMono_) * speed);
}

int64_t Player::clockNow() {
    std::lock_guard l(clockM_);
    return clockLocked(monoNow());
}

// The sequence count is odd while the three fields are written and even afterwards. The release
// fence makes the odd count visible before any field changes.
void Player::storePull(const Pull& p) {
    const uint32_t seq = pullSeq_.load(std::memory_order_relaxed);
    pullSeq_.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    pullStart_.store(p.startUs, std::memory_order_relaxed);
    pullLength_.store(p.lengthUs, std::memory_order_relaxed);
    pullMono_.store(p.mono, std::memory_order_relaxed);
    pullSeq_.store(seq + 2, std::memory_order_release);
}

// A read is retried while a write is under way (odd count) or the count changed during the read.
// The acquire fence orders the field loads before the second count load.
Player::Pull Player::loadPull() const {
    for (;;) {
        const uint32_t seq = pullSeq_.load(std::memory_order_acquire);
        Pull p{pullStart_.load(std::memory_order_relaxed), pullLength_.load(std::memory_order_relaxed),
               pullMono_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(seq & 1) && pullSeq_.load(std::memory_order_relaxed) == seq) return p;
    }
}

// Moves the clock without starting or stopping it.
void Player::clockSet(int64_t us) {
    std::lock_guard l(clockM_);
    clockBaseUs_ = us;
    clockBaseMono_ = monoNow();
}

// Rebasing at the current reading first lets a pause freeze at that exact time and a play resume
// from it.
void Player::clockRun(bool running) {
    std::lock_guard l(clockM_);
    const int64_t mono = monoNow();
    clockBaseUs_ = clockLocked(mono);
    clockBaseMono_ = mono;
    clockRunning_ = running;
}

// ---- tracks ----

uint32_t Player::audioTracks(AUDIO_TRACK_INFO* info, int* count) const {
    // With info null, this returns the number of tracks. Otherwise it fills up to *count records
    // and writes back how many it filled: with 3 tracks and *count 2, two are filled.
    if (!count || (info && *count < 0)) return NDF_ERR_BAD_ARGUMENT;
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    const int n = static_cast<int>(audioStreams_.size());
    if (!info) {
        *count = n;
        return NDF_OK;
    }
    const int m = std::min(*count, n);
    for (int i = 0; i < m; ++i) {
        const AVStream* st = fmt_->streams[audioStreams_[size_t(i)]];
        AUDIO_TRACK_INFO& r = info[i];
        // Each record is zeroed, so text fields left unfilled are empty.
        std::memset(&r, 0, sizeof r);
        r.index = st->index;
        copyText(r.text1, sizeof r.text1, avcodec_get_name(st->codecpar->codec_id));
        char layout[64] = {};
        av_channel_layout_describe(&st->codecpar->ch_layout, layout, sizeof layout);
        copyText(r.text2, sizeof r.text2, layout);
        r.value1 = st->codecpar->sample_rate;
        r.value2 = st->codecpar->ch_layout.nb_channels;
        r.value3 = clampInt32(st->codecpar->bit_rate);
        copyText(r.lang, sizeof r.lang, metadata(st, "language"));
        copyText(r.title, sizeof r.title, metadata(st, "title"));
    }
    *count = m;
    return NDF_OK;
}

uint32_t Player::subtitleTracks(SUBTITLE_TRACK_INFO* info, int* count) const {
    if (!count || (info && *count < 0)) return NDF_ERR_BAD_ARGUMENT;
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    // Only subtitle streams that opened are listed.
    const int n = static_cast<int>(subs_.size());
    if (!info) {
        *count = n;
        return NDF_OK;
    }
    const int m = std::min(*count, n);
    for (int i = 0; i < m; ++i) {
        const AVStream* st = fmt_->streams[subs_[size_t(i)].index];
        SUBTITLE_TRACK_INFO& r = info[i];
        std::memset(&r, 0, sizeof r);
        r.index = st->index;
        copyText(r.text1, sizeof r.text1, avcodec_get_name(st->codecpar->codec_id));
        copyText(r.lang, sizeof r.lang, metadata(st, "language"));
        copyText(r.title, sizeof r.title, metadata(st, "title"));
    }
    *count = m;
    return NDF_OK;
}

uint32_t Player::setAudioIndex(int index) {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    // index is a stream index from the list, not a position in it. Tracks cannot be switched when
    // no sound decoder opened at start.
    if (std::find(audioStreams_.begin(), audioStreams_.end(), index) == audioStreams_.end() ||
        audioIndex_ < 0)
        return NDF_ERR_BAD_ARGUMENT;
    if (index == audioIndex_) return NDF_OK;
    const int64_t at = playTime();
    // Seeking to the current time makes the demuxer route the new stream from there.
    audioIndex_ = index;
    return seek(at);
}

uint32_t Player::setSubtitleIndex(int index) {
    if (!opened_) return NDF_ERR_MEDIA_STATE;
    // -1 turns subtitles off.
    if (index != -1 &&
        std::none_of(subs_.begin(), subs_.end(), [&](const SubtitleStream& s) { return s.index == index; }))
        return NDF_ERR_BAD_ARGUMENT;
    subtitleIndex_ = index;
    return NDF_OK;
}

// ---- demux thread ----

void Player::demuxLoop() {
    bool ended = false;
    while (!quit_) {
        const int serial = serial_;
        // A serial that differs from the one the demuxer last handled means a seek is pending; it
        // is carried out before anything else is read.
        if (serial != demuxSerial_) {
            const int64_t target = seekTarget_;
            if (untimed_) {
                // A stream without times is sought by its bytes: the start, or the target's share of the
                // length; pictures before the next key picture there cannot be decoded.
                const int64_t size = avio_size(fmt_->pb);
                const int64_t length = duration();
                // Example: a 100 MB file, 200 s long, seeking to 50 s gives byte 25 MB.
                const int64_t pos = target > 0 && length > 0 && size > 0
                                        ? av_rescale(size, std::min(target, length), length)
                                        : 0;
                av_seek_frame(fmt_.get(), -1, pos, AVSEEK_FLAG_BYTE);
                waitForKey_ = pos > 0;
                if (timeline_) timeline_->restartAt(pos);
            } else if (timeline_) {
                waitForKey_ = timeline_->seek(target + startUs_);
            } else {
                const int64_t ts = target + startUs_;
                // The maximum timestamp equals the target, so the seek lands at or before it.
                avformat_seek_file(fmt_.get(), -1, INT64_MIN, ts, ts, 0);
            }
            demuxSerial_ = serial;
            // readEndUs_ is reset so that only packets read since the seek measure the end.
            readEndUs_ = INT64_MIN;
            videoQ_.clear();
            audioQ_.clear();
            auto noCancel = [] { return false; };
            // The Flush carries the serial and target to the decoders. Its push cannot be
            // cancelled, so it is never lost.
            if (videoStream_ >= 0) videoQ_.push({QueueItem::Flush, nullptr, serial, target}, noCancel);
            if (audioIndex_ >= 0) audioQ_.push({QueueItem::Flush, nullptr, serial, target}, noCancel);
            ended = false;
            continue;
        }
        if (ended) {
            std::unique_lock l(demuxM_);
            // After the end or a failure, reading waits until a seek or close.
            demuxCv_.wait(l, [&] { return quit_ || serial_ != demuxSerial_; });
            continue;
        }
        AvPtr<AVPacket> pkt(av_packet_alloc());
        // A failed packet allocation ends the demux thread.
        if (!pkt) break;
        const int r = av_read_frame(fmt_.get(), pkt.get());
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r < 0) {
            // A file that cannot be read on ends here with its failure, not as if it ended.
            if (const uint32_t failed = source_->takeError()) {
                logLinef(LogLevel::Error, "the media could not be read on (%u): playback stops there",
                         failed);
                failure_ = failed;
                failedSerial_ = serial;
                auto noCancel = [] { return false; };
                if (videoStream_ >= 0) videoQ_.push({QueueItem::End, nullptr, serial, 0}, noCancel);
                if (audioIndex_ >= 0) audioQ_.push({QueueItem::End, nullptr, serial, 0}, noCancel);
                ended = true;
                continue;
            }
            // The real end: what was read up to it tells the length a guess stood for.
            if (durationGuessed_ && readEndUs_ > 0) {
                durationUs_ = readEndUs_;
                durationGuessed_ = false;
            }
            auto noCancel = [] { return false; };
            if (videoStream_ >= 0) videoQ_.push({QueueItem::End, nullptr, serial, 0}, noCancel);
            if (audioIndex_ >= 0) audioQ_.push({QueueItem::End, nullptr, serial, 0}, noCancel);
            ended = true;
            continue;
        }
        routePacket(std::move(pkt));
    }
}

bool Player::routePacket(AvPtr<AVPacket> pkt) {
    const int idx = pkt->stream_index;
    if (timeline_) {
        // The timeline adjusts the packet's times before anything reads them. A join found late
        // makes the told length a guess again.
        timeline_->apply(*pkt, idx == videoStream_ || idx == audioIndex_);
        if (timeline_->takeFoundLate()) durationGuessed_ = true; // the length told was that of one part
    }
    const int serial = demuxSerial_;
    if (idx == videoStream_) {
        // A video packet with no time at all makes later seeks go by bytes.
        if (pkt->pts == AV_NOPTS_VALUE && pkt->dts == AV_NOPTS_VALUE) untimed_ = true;
        // After a byte seek, video packets are dropped until the first key packet.
        if (waitForKey_ && !(pkt->flags & AV_PKT_FLAG_KEY)) return true;
        waitForKey_ = false;
    }
    if (idx == videoStream_ || idx == audioIndex_) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE)
            readEndUs_ = std::max(readEndUs_, toMediaUs(ts + std::max<int64_t>(pkt->duration, 0),
                                                        fmt_->streams[idx]->time_base));
    }
    // A push blocked on a full queue gives up on close or a newer seek, and routePacket returns
    // false.
    auto cancel = [&] { return quit_ || serial_ != serial; };
    if (idx == videoStream_) return videoQ_.push({QueueItem::Packet, std::move(pkt), serial, 0}, cancel);
    if (idx == audioIndex_) return audioQ_.push({QueueItem::Packet, std::move(pkt), serial, 0}, cancel);
    // Subtitle packets are decoded on this thread; packets of other streams are dropped.
    for (SubtitleStream& s : subs_)
        if (s.index == idx) feedSubtitle(s, pkt.get());
    return true;
}

void Player::feedSubtitle(SubtitleStream& s, AVPacket* pkt) {
    if (pkt->pts == AV_NOPTS_VALUE) return;
    AVSubtitle sub{};
    int got = 0;
    if (avcodec_decode_subtitle2(s.decoder.get(), &sub, &got, pkt) < 0 || !got) return;
    const AVRational tb = fmt_->streams[s.index]->time_base;
    // Example: pts 90,000 in 1/90,000 with startUs_ 0 and no display offset gives 1000 ms.
    const int64_t startMs = toMediaUs(pkt->pts, tb) / 1000 + sub.start_display_time;
    int64_t durMs = pkt->duration > 0 ? av_rescale_q(pkt->duration, tb, AVRational{1, 1000})
                                      : int64_t(sub.end_display_time) - sub.start_display_time;
    // A subtitle with no usable duration shows for 5 s.
    if (durMs <= 0) durMs = 5000;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        if (rect->type != SUBTITLE_ASS || !rect->ass) continue;
        // The decoder numbers the events it makes (the read order, the line's first field), so an event
        // read again comes with a new number: it is known by its times and the rest of its line.
        const char* line = std::strchr(rect->ass, ',');
        std::string key = std::to_string(startMs) + ',' + std::to_string(durMs) + (line ? line : rect->ass);
        if (!s.events.insert(std::move(key)).second) continue;
        // subM_ guards the track while it changes.
        std::lock_guard l(subM_);
        ass_process_chunk(s.track.get(), rect->ass, static_cast<int>(std::strlen(rect->ass)), startMs, durMs);
    }
    avsubtitle_free(&sub);
}

// ---- status thread ----

bool Player::endReached() {
    // The end is reached only when each opened stream has delivered its end for the current
    // serial, the clock has passed the last picture, and any sound still in the ring has played
    // out.
    const int serial = serial_;
    const int64_t clock = clockNow();
    if (videoStream_ >= 0) {
        if (videoDoneSerial_ != serial || clock < videoEndUs_) return false;
    }
    if (audioIndex_ >= 0) {
        if (audioDoneSerial_ != serial) return false;
        std::lock_guard l(ringM_);
        if (ringCount_ > 0 && clock < ringEndUs_) return false;
    }
    return true;
}

void Player::statusLoop() {
    std::unique_lock l(statusM_);
    while (!quit_) {
        // statusM_ is held except while waiting or calling back.
        if (status_ != kPlaying) {
            statusCv_.wait(l, [&] { return quit_ || status_ == kPlaying; });
            continue;
        }
        // The end is polled every 20 ms while playing.
        statusCv_.wait_for(l, std::chrono::milliseconds(20));
        if (quit_ || status_ != kPlaying || !endReached()) continue;
        const bool failed = failedSerial_ == serial_;
        int expected = kPlaying;
        // The status moves only from kPlaying, so a pause or stop made since the check wins.
        if (!status_.compare_exchange_strong(expected, failed ? kFailed : kEnded)) continue;
        clockRun(false);
        // The end stands at the length; a failure where what was read ends (a clock that ran on while
        // nobody pulled the sound goes back to it).
        if (!failed && !durationGuessed_ && durationUs_ > 0)
            clockSet(std::max(clockNow(), durationUs_.load()));
        if (failed) {
            // Example: the clock ran on to 35 s, the last picture ended at 30 s and the sound at
            // 31 s, so the clock goes back to 31 s.
            int64_t stop = videoStream_ >= 0 ? videoEndUs_.load() : 0;
            if (audioIndex_ >= 0) {
                std::lock_guard r(ringM_);
                stop = std::max(stop, ringEndUs_);
            }
            clockSet(std::min(clockNow(), stop));
        }
        if (statusCb_) {
            // The callback runs unlocked, so it may call play, which takes statusM_.
            l.unlock();
            statusCb_(failed ? MEDIA_LIVE_STATUS_ERROR : MEDIA_LIVE_STATUS_END,
                      failed ? static_cast<int>(failure_.load()) : 0, statusUser_);
            l.lock();
        }
    }
}

} // namespace hxk::media
