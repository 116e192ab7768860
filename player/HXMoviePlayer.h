/*
 * libHXPlayer: the playback engine. HXMoviePlayer plays one media source (a package item or a
 * plain file) through the media player of libHXKernel, draws its pictures letterboxed into view()
 * and pulls its sound through the audio output.
 *
 * Threads: create, drive and close a player on the main (GUI) thread only. The end block runs on
 * the media library's status thread; hand any interface work from it to the main thread.
 * Ownership: the caller owns the player; send closePlayer() before dropping it. The player owns
 * view(); the caller may place it into a window, and the player deletes it when it goes.
 */
#ifndef KIV_PLAYER_HXMOVIEPLAYER_H
#define KIV_PLAYER_HXMOVIEPLAYER_H

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "Cores.h"
#include "MediaPlayer.h"
#include "PlayerApi.h"

class QTimer;
class GLES2View;
#ifdef KIV_BENCH_PROBES
class AvSyncProbe;
#endif

/* A media time: value / timescale seconds. The player answers times at timescale 30. */
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
};

/* value = seconds * timescale, truncated toward zero; a non-finite input gives value 0. */
inline CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
    CMTime t;
    t.timescale = preferredTimescale;
    double v = seconds * preferredTimescale;
    if (!std::isfinite(v)) return t;
    constexpr double kMax = 9.2e18;
    if (v > kMax) v = kMax;
    if (v < -kMax) v = -kMax;
    t.value = static_cast<int64_t>(v);
    return t;
}

/* NaN for a time without a timescale. */
inline double CMTimeGetSeconds(CMTime t) {
    if (t.timescale == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(t.value) / t.timescale;
}

class HXPLAYER_API HXMoviePlayer {
  public:
    using EndBlock = std::function<void()>;
    /* code: the media library's failure code (NDFErrors.h). */
    using FailBlock = std::function<void(int code)>;

    /* A package item: package path, password bytes (read only during the call), the item's path
     * inside the package ("\public\name"), the view's frame in its parent's coordinates.
     * Null when the engine could not start. */
    static std::unique_ptr<HXMoviePlayer> initKan(const QString& strKan, const unsigned char* pw, int nPwLen,
                                                  const QString& szFilePath, const QRectF& frame);
    /* A plain media file. Null when the engine could not start. File paths may name bytes that are not
     * UTF-8: each such byte given as a lone U+DC80 + (byte - 0x80) reaches the media library as itself. */
    static std::unique_ptr<HXMoviePlayer> initWithString(const QString& path, const QRectF& frame);

    ~HXMoviePlayer();
    HXMoviePlayer(const HXMoviePlayer&) = delete;
    HXMoviePlayer& operator=(const HXMoviePlayer&) = delete;

    /* Transport (main thread). play answers 0 on success, 1 without an engine, else the library's code. */
    unsigned play();
    void pause();
    void stop();
    void seekTime(CMTime time);
    void SetVolume(double factor);
    void SetSpeed(double rate);
    CMTime currentTime();
    CMTime duration();
    /* The media library's state; -1 without an engine. */
    int playerStatus();
    float fps() const { return static_cast<float>(videoInfo.fps); }

    /* Tracks (main thread): ask with NULL records for the count, then with that many records. */
    unsigned GetAudioTrackInfo(AUDIO_TRACK_INFO* info, int* nTrackCount);
    unsigned GetSubtitleTrackInfo(SUBTITLE_TRACK_INFO* info, int* nTrackCount);
    unsigned SetAudioIndex(int index);
    /* -1 turns subtitles off. */
    unsigned SetSubtitleIndex(int index);

    /* Picture watermarks (main thread); 0 without video. Positions: see GLES2View. */
    unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy);
    unsigned AddImageWatermark(const QString& path, double cx, double cy);
    void UpdateImageWatermarkPos(unsigned index, double cx, double cy);
    void ClearWatermark();

    /* Geometry (main thread). */
    QRectF frame() const { return _frame; }
    void setFrame(const QRectF& frame);
    /* 90 or 270 letterboxes with the inverse of the shown aspect; other values restore it. */
    void SetRotateAngle(int degrees);
    QWidget* view() const { return _view.data(); }
    /* The aspect ratio and the size in pixels of the picture as shown: the media's, then the latest
     * picture's when the stream changed its size mid-way (the pixel shape kept); a source whose pictures are
     * shown turned by a quarter turn (the media's angle, 90 or 270) answers its turned size and aspect. */
    double aspect() const { return _aspect; }
    int frameWidth() const { return _frameWidth; }
    int frameHeight() const { return _frameHeight; }
    int videoStreamColorFormat() const { return _videoStreamColorFormat.load(); }
    bool isStreamVideo() const { return _isStreamVideo; }
    void setIsStreamVideo(bool value) { _isStreamVideo = value; }
    int videoPictureQueueSize() const { return _videoPictureQueueSize; }
    void setVideoPictureQueueSize(int value) { _videoPictureQueueSize = value; }
    EndBlock playerDidEndBlock() const;
    /* Called on the media library's status thread each time the media ends. */
    void setPlayerDidEndBlock(EndBlock block);
    /* Called on the media library's status thread when the media cannot be read on: playback stopped
     * there (a read failure is not the end). */
    void setPlayerDidFailBlock(FailBlock block);

    /* Ends the engine: no callback arrives after it returns. The player is then only for release. */
    void closePlayer();

    /* Kept for callers of the engine's older interface; they do nothing useful. */
    void Refresh() {}
    int Snapshot(int* w, int* h, unsigned char* buff) { return 0; }
    void observerMediaPlayer();
    int playerStatus(int status) { return 1; }
    uint32_t audioUnit() const { return _audioUnit; }

    /* Entry points of the library's threads (through the exported callbacks). */
    int videoDecode(PLAYER_VIDEO_FRAME* frames);     /* decode thread: 0 taken/dropped, 1 refused */
    int playerLiveStatus(int status, int value = 0); /* status thread */
    int audioDecode(unsigned char* data, int size) { return 0; }
    /* Audio render thread: fills len bytes (zeros unless playing). */
    int audioUnitCallback(unsigned char* data, int len);
    /* Main thread: one polling step; shows the waiting picture list, if any. */
    void refreshPicture();
    /* The polling period in milliseconds: 20, or half a picture's time for media above 30 pictures a
     * second (at least 4). pollMilliseconds() is this player's, set when the engine starts. */
    static int pollInterval(double fps);
    int pollMilliseconds() const { return _pollMilliseconds; }

    bool isPlayingNow() const { return isPlaying.load() != 0; }
    GLES2View* renderView() const;
#ifdef KIV_BENCH_PROBES
    /* Benchmark builds: the audio-video offset of every picture taken while playing (AvSyncProbe.h). */
    const AvSyncProbe& avSyncProbe() const {
        return *_avSync;
    }
    /* Benchmark builds: where the media library's pictures went (kernel/MediaPlayerBench.h); false without
     * an engine. */
    bool benchPictures(int64_t& delivered, int64_t& late, int64_t& passedOver, int64_t& refused) const;
#endif

  private:
    HXMoviePlayer(const QRectF& frame);
    unsigned initEngine();
    void schedulePicture();
    void videoDecodeOneFrame(PLAYER_VIDEO_FRAME* node);
    /* Main thread: a picture of width x height, to be turned by angle, arrived; a new size becomes the
     * letterboxed one. */
    void followPictureSize(int width, int height, int angle);
    void freeCacheLocked();
    void startAudioSystem();
    void startUnit();
    void stopUnit();
    void stopAudioSystem();

    MEDIA_PLAYER_HANDLE handle = nullptr;
    MEDIA_AUDIO_INFO audioInfo{};
    MEDIA_VIDEO_INFO videoInfo{};
    double aspect_init = 0;
    int audio_stream = 0;
    QString _strKan;
    const unsigned char* _pwData = nullptr;
    int _nPwLen = 0;
    QString _strVideoPath;
    QPointer<QWidget> _renderView; /* the GLES2View; a child of _view */
    uint32_t _audioUnit = 0;       /* audio device id; 0 when none */
    bool _audioSubsystem = false;
    std::atomic<int> isPlaying{0};
    std::unique_ptr<QTimer> _pictActionQueue;
    int _pollMilliseconds = 20;
    std::atomic<int> decodeIsStarted{0}; /* written under decodeLock */
    std::atomic<int> bQuit{0};
    PLAYER_VIDEO_FRAME cacheVideoFrame{}; /* head of the cached list, guarded by decodeLock */
    std::mutex decodeLock;
    bool _isStreamVideo = false;
    std::atomic<int> _videoStreamColorFormat{0};
    int _frameWidth = 0;
    int _frameHeight = 0;
    int _videoPictureQueueSize = 0;
    QPointer<QWidget> _view;
    double _aspect = 0;
    bool _quarterTurned = false; /* SetRotateAngle 90 or 270 */
    mutable std::mutex _blockLock;
    EndBlock _playerDidEndBlock;
    FailBlock _playerDidFailBlock;
    QRectF _frame;
#ifdef KIV_BENCH_PROBES
    std::unique_ptr<AvSyncProbe> _avSync;
#endif
};

extern "C" {
/* Callbacks handed to the media library; user is the HXMoviePlayer. */
HXPLAYER_API int WTVideoDecodeNotify(PLAYER_VIDEO_FRAME* frames, void* user);
HXPLAYER_API int WTMoviePlayerLiveStatusNotify(int status, int value, void* user);
HXPLAYER_API int WTAudioDecodeNotify(unsigned char* data, int size, void* user);
HXPLAYER_API void showMessage();
/* Wall-clock milliseconds since 1970. */
HXPLAYER_API int64_t GetLocalMicroTime();
}

#endif
