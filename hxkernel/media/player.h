// The media player behind the MediaPlayer_ calls (kernel/MediaPlayer.h).
//
// Threads: the controlling thread calls every public operation but audioData(); the audio render
// thread calls audioData(). After open() succeeds the player runs up to five threads of its own:
// demux (reads packets, feeds the subtitle tracks), video decode (decodes and converts pictures),
// video delivery (hands pictures to the video callback at their time), audio decode (fills the
// ring that audioData() drains) and status (finds the end, calls the status callback).
// close() (and the destructor) joins them all; no callback runs after it has returned.
// Results are kernel/NDFErrors.h codes, NDF_OK for success.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MediaPlayer.h"
#include "audio.h"
#include "avptr.h"
#include "queue.h"
#include "source.h"
#include "timeline.h"
#include "video.h"

namespace hxk {
class Package;
}

namespace hxk::media {

enum Status {
    kOpened = 0,
    kPlaying = 1,
    kPaused = 2,
    kStopped = 3,
    kEnded = MEDIA_LIVE_STATUS_END,
    kFailed = MEDIA_LIVE_STATUS_ERROR
};

class Player {
  public:
    // kanPath null: a plain-file player. The package is opened (and its password checked) here.
    static std::unique_ptr<Player> create(const char* kanPath, const uint8_t* pw, int pwLen, uint32_t& err);
    ~Player();

    uint32_t setStatusCallback(MediaPlayerStatusCallback cb, void* user);
    uint32_t setCallback(MediaPlayerAudioCallback audioCb, MediaPlayerVideoCallback videoCb, int pixFmt,
                         void* user);
    uint32_t setCpuCount(int count);
    uint32_t open(const char* path);
    uint32_t mediaInfo(MEDIA_AUDIO_INFO* audio, MEDIA_VIDEO_INFO* video) const;
    uint32_t play();
    uint32_t pause();
    uint32_t stop();
    uint32_t seek(int64_t positionUs);
    uint32_t setVolume(double factor);
    uint32_t setSpeed(double rate);
    int status() const { return status_.load(); }
    int64_t playTime();
    // While the length is only a guess (from the bit rate, or none), the position may run past it; the
    // length becomes the real one when the demuxer reaches the end.
    int64_t duration();
    uint32_t audioTracks(AUDIO_TRACK_INFO* info, int* count) const;
    uint32_t subtitleTracks(SUBTITLE_TRACK_INFO* info, int* count) const;
    uint32_t setAudioIndex(int index);
    uint32_t setSubtitleIndex(int index);
    // Audio render thread; never waits. Writes size bytes (silence where nothing is ready) and
    // returns the count of sound bytes among them.
    int audioData(uint8_t* buffer, int size);
#ifdef KIV_BENCH_PROBES
    // Audio render thread (benchmark builds): the media times of the sound the latest audioData() that
    // handed out sound gave, first sample and end. False before any.
    bool lastPull(int64_t& startUs, int64_t& endUs) const;
    // Where the pictures went (kernel/MediaPlayerBench.h).
    void pictureCounts(int64_t& delivered, int64_t& late, int64_t& passedOver, int64_t& refused) const;
#endif
    // False when called on one of the player's own threads (it cannot join itself).
    bool close();

  private:
    struct Picture {
        std::vector<uint8_t> data; // BGRA, or empty for an engine picture
        EnginePictureRef hw;       // the engine's NV12 picture
        int width = 0;             // the picture's own size: a stream may change it mid-way
        int height = 0;
        int64_t ptsUs = 0;
        int64_t durUs = 0;
        int serial = 0;
        bool end = false;
    };
    struct SubtitleStream {
        int index = -1;                // fixed by open()
        AvPtr<AVCodecContext> decoder; // demux thread
        AvPtr<ASS_Track> track;        // under subM_: fed by the demux thread, drawn by video decode
        // The events the track holds (start, length, the line without its read order): the track keeps
        // every event, and a seek, a replay or a change of audio track makes the demuxer read them again.
        std::set<std::string> events; // demux thread
    };

    Player() = default;
    // The steps of open(), in order. The demuxer: the source, the container and its streams; video and
    // audio: the best stream of each kind found there (-1: none).
    uint32_t openDemuxer(const char* path, int& video, int& audio);
    uint32_t openVideo(int stream);
    uint32_t openAudio(int stream); // a stream it cannot decode fails only media without pictures
    void openSubtitles();           // the text subtitle streams, drawn into the pictures by libass
    int64_t toMediaUs(int64_t ts, AVRational tb) const;
    int64_t withinLength(int64_t us) const; // us clamped to 0 and, once it is known, the length
    void startThreads();
    bool onOwnThread() const;
    void kick();

    // Master clock (media microseconds).
    int64_t clockNow();
    int64_t clockLocked(int64_t mono); // clockM_ held
    void clockSet(int64_t us);
    void clockRun(bool running);
    bool audioActive(int64_t mono) const;

    void demuxLoop();
    bool routePacket(AvPtr<AVPacket> pkt);
    void feedSubtitle(SubtitleStream& s, AVPacket* pkt);

    void videoDecodeLoop();
    // held: the latest picture skipped (before a seek target, or late); lateRun: late skips in a row.
    void handleVideoFrame(AVFrame* frame, int serial, int64_t& target, AvPtr<AVFrame>& held, int& lateRun);
    // The chosen subtitle track at ptsUs for a decoded w x h picture: laid out on the picture as shown
    // (turned by the stream's angle), then laid back onto the decoded one; empty without a track. subM_ held;
    // valid until the next call.
    CodedSubtitles subtitlesFor(int64_t ptsUs, int w, int h);
    bool pushPicture(Picture pic);
    void videoDeliverLoop();
    bool deliver(Picture& pic); // false when the callback refused the picture (busy)

    // The audio decode thread's state for one seek generation. The sound it writes to the ring keeps
    // to the stream's timestamps: a late start and gaps are filled with silence, overlaps cut off.
    struct AudioRun {
        int serial = 0;
        bool started = false; // the first frame is placed exactly, later ones within kAudioSlackUs
        SampleTime in;        // media time where the sound given to the tempo filter ends
        SampleTime out;       // media time of the next sample written to the ring
        AvPtr<AVFrame> pulled;
    };
    void audioDecodeLoop();
    void startRun(AudioRun& run, int serial, int64_t startUs);
    void audioFrame(AVFrame* frame, AudioRun& run);
    bool feedTempo(AVFrame* frame, AudioRun& run);
    void drainTempo(AudioRun& run);
    void endTempo(AudioRun& run);
    void writeRing(const uint8_t* data, size_t bytes, int serial, int64_t startUs, double usPerFrame);

    void statusLoop();
    bool endReached();

    // Fields by who touches them. The controlling thread is the one calling the public operations; a
    // field said to be fixed is set by create(), the setters or open() and only read once open() returned.

    // Fixed. The source is read through fmt_ by the demux thread alone, which also seeks it; the other
    // threads read only what open() found in the streams (time bases, parameters, names).
    std::unique_ptr<Package> package_;
    std::unique_ptr<Source> source_;
    AvPtr<AVIOContext> avio_;
    AvPtr<AVFormatContext> fmt_;
    // libass: made by open(), then the video decode thread's alone, under subM_ with the tracks.
    AvPtr<ASS_Library> assLib_;
    AvPtr<ASS_Renderer> assRenderer_;
    int assWidth_ = 0; // the shown picture size assRenderer_ lays out for
    int assHeight_ = 0;
    // Fixed (the subtitle streams' own fields say who touches them).
    std::vector<SubtitleStream> subs_;
    std::vector<int> audioStreams_;
    int videoStream_ = -1;
    int64_t startUs_ = 0;
    int64_t frameDurUs_ = 40000;
    MEDIA_AUDIO_INFO audioInfo_{};
    MEDIA_VIDEO_INFO videoInfo_{};
    MediaPlayerStatusCallback statusCb_ = nullptr;
    void* statusUser_ = nullptr;
    MediaPlayerVideoCallback videoCb_ = nullptr;
    void* videoUser_ = nullptr;
    int threads_ = 1;
    int pixFmt_ = PIX_FMT_RGB32;
    // The controlling thread alone.
    bool opened_ = false;
    bool openTried_ = false;

    // Atomics, read by any thread. Written by the controlling thread (status_ also by the status thread at
    // the end; serial_ and seekTarget_ by seek() under ringM_, with the ring emptied; speed_ under clockM_,
    // with the clock's base), except the length: by open(), then by the demux thread (the real end, joined
    // recordings) and the video decode thread (the end of media without times).
    std::atomic<int> status_{kOpened};
    std::atomic<bool> quit_{false};
    std::atomic<int> serial_{0}; // seek generation; bumped by seek()
    std::atomic<int64_t> seekTarget_{0};
    std::atomic<int> audioIndex_{-1}; // selected audio stream
    std::atomic<int> subtitleIndex_{-1};
    std::atomic<double> volume_{1.0};
    std::atomic<double> speed_{1.0};
    std::atomic<int64_t> durationUs_{0};
    std::atomic<bool> durationGuessed_{false};

    // Clock: the base under clockM_ (any thread reads the clock through clockNow()).
    mutable std::mutex clockM_;
    bool clockRunning_ = false;
    int64_t clockBaseUs_ = 0;
    int64_t clockBaseMono_ = 0;
    std::atomic<int64_t> lastPullMono_{-1'000'000'000'000}; // written by the audio render thread
    // The sound the latest pull handed to the device, as the clock reads it: its first sample's media time,
    // its length in media time and when it was handed over. Written under ringM_ (audioData, seek), read
    // anywhere: a sequence count (odd while writing) makes a read see one whole record.
    struct Pull {
        int64_t startUs = 0;
        int64_t lengthUs = 0;
        int64_t mono = 0;
    };
    void storePull(const Pull& p);
    Pull loadPull() const;
    std::atomic<uint32_t> pullSeq_{0};
    std::atomic<int64_t> pullStart_{0}, pullLength_{0}, pullMono_{0};
#ifdef KIV_BENCH_PROBES
    std::atomic<int64_t> pullStartUs_{INT64_MIN}; // written by the audio render thread
    std::atomic<int64_t> pullEndUs_{INT64_MIN};
    // Counted by the video decode (late) and delivery threads.
    std::atomic<int64_t> benchDelivered_{0}, benchLate_{0}, benchPassedOver_{0}, benchRefused_{0};
#endif

    // Demux. demuxM_ guards no field: the demux thread waits on demuxCv_ (for a seek or the close) under it,
    // and kick() notifies under it, so no wake-up is lost.
    std::mutex demuxM_;
    std::condition_variable demuxCv_;
    int demuxSerial_ = 0;              // demux thread
    int64_t readEndUs_ = INT64_MIN;    // demux thread: the furthest end of a packet read since the last seek
    bool waitForKey_ = false;          // demux thread: video packets are dropped until a key packet
    std::atomic<bool> untimed_{false}; // the video packets carry no times (raw H.264): sought by bytes.
                                       // Set by open(), then by the demux thread; read by video decode
    // Containers whose times may start again (MPEG-TS): made by open(), then the demux thread's.
    std::unique_ptr<TimeLine> timeline_;
    // Each queue has a lock of its own: the demux thread pushes, a decode thread pops, seek() wakes them.
    PacketQueue videoQ_{96, 16 << 20};
    PacketQueue audioQ_{256, 4 << 20};
    // Guards the subtitle tracks (SubtitleStream::track) and libass's renderer with its layout size.
    std::mutex subM_;

    // Pictures. The decoder and untimedNextUs_ are the video decode thread's (video_ opened by open()).
    VideoDecoder video_;
    int64_t untimedNextUs_ = 0; // the time of a next picture that comes without one
    // picM_ guards pictures_ and pool_; on picCv_ the video decode thread waits for room and the delivery
    // thread for a picture, its time or a seek.
    std::mutex picM_;
    std::condition_variable picCv_;
    std::deque<Picture> pictures_;
    std::vector<std::vector<uint8_t>> pool_; // spare picture buffers
    // Written by the delivery thread; read by the video decode (shownSerial_) and status threads.
    std::atomic<int> shownSerial_{-1};     // serial of the last delivered picture
    std::atomic<int> videoDoneSerial_{-1}; // serial whose last picture was delivered
    std::atomic<int64_t> videoEndUs_{0};

    // Audio ring (s16 stereo 44100). The decoder and the tempo filter are the audio decode thread's
    // (audio_ opened by open()). ringM_ guards the ring's bytes, ringHead_, ringCount_ and ringEndUs_ (the
    // ring's size is fixed by open()); the audio render thread only ever tries it.
    AudioDecoder audio_;
    TempoFilter tempo_;
    std::mutex ringM_;
    std::vector<uint8_t> ring_;
    size_t ringHead_ = 0;
    size_t ringCount_ = 0;
    int64_t ringEndUs_ = 0;
    std::atomic<size_t> ringFill_{0};      // ringCount_, readable without the lock
    std::atomic<int> audioDoneSerial_{-1}; // written by the audio decode thread

    // A read failure ends the seek generation failedSerial_ where it happened: status kFailed with
    // failure_ instead of the end. Written by the demux thread, read by the status thread.
    std::atomic<int> failedSerial_{-1};
    std::atomic<uint32_t> failure_{0};

    // Status. statusM_ guards no field: the status thread waits on statusCv_ under it, and play() sets
    // status_ under it so a start is not missed.
    std::mutex statusM_;
    std::condition_variable statusCv_;

    // The controlling thread (started by open(), joined by close()).
    std::thread demuxThread_, videoThread_, deliverThread_, audioThread_, statusThread_;
};

} // namespace hxk::media
