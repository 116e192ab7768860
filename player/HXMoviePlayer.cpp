/*
 * Plays a media file or a packaged item through the MediaPlayer library and shows it in a Qt view.
 * Creation opens the library handle, reads the media info and derives the picture size and aspect;
 * when there is video it adds a GLES2View layer that fills the view. Transport calls go straight
 * to the handle. Aspect changes made by SetRotateAngle and followPictureSize reach the layer
 * through setAspect. Library callbacks come back through the extern "C" notify functions, using
 * this player as the user pointer. closePlayer tears things down in a fixed order: polling, audio,
 * handle, layer, then the decode cache.
 */
#include "HXMoviePlayer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <sys/time.h>

#include <QResizeEvent>
#include <QTimer>

#include "GLES2View.h"
#include "Log.h"
#ifdef KIV_BENCH_PROBES
#include "AvSyncProbe.h"
#include "MediaPlayerBench.h"
#endif

Q_LOGGING_CATEGORY(lcPlayer, "kiv.player", QtWarningMsg)

namespace {

/* The player's view: black, and its video layer always fills it. */
class PlayerView : public QWidget {
  public:
    // The view is created without a parent and deleted by the player's destructor.
    explicit PlayerView(const QRectF& frame) {
        setGeometry(frame.toRect());
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        setAutoFillBackground(true);
    }

  protected:
    // Every child widget is stretched over the view, so the video layer follows each resize.
    void resizeEvent(QResizeEvent* event) override {
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
        QWidget::resizeEvent(event);
    }
};

// Upper bound for the decode threads; see the clamp in initEngine.
constexpr int kMaxDecodeThreads = 8;
// Time values are returned in units of 1/30 second.
constexpr int32_t kTimescale = 30;

/* The bytes a path names on the file system. File names are bytes: one that is not valid UTF-8 comes
 * with each such byte as a lone U+DC80 + (byte - 0x80), which no UTF-8 text yields; it is that byte
 * again. */
QByteArray fileSystemBytes(const QString& path) {
    // Worked case: "a" followed by U+DCE9 gives bytes 61 E9. Text between such characters is
    // encoded to UTF-8 one run at a time.
    QByteArray out;
    QString run;
    for (const QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            out += run.toUtf8();
            run.clear();
            out += char(c.unicode() - 0xDC00);
        } else {
            run += c;
        }
    }
    return out + run.toUtf8();
}

} // namespace

HXMoviePlayer::HXMoviePlayer(const QRectF& frame) : _frame(frame) {
    _view = new PlayerView(frame);
#ifdef KIV_BENCH_PROBES
    _avSync = std::make_unique<AvSyncProbe>();
#endif
}

// closePlayer deletes the layer before the view is deleted.
HXMoviePlayer::~HXMoviePlayer() {
    PLAYER_LOG("WTMoviePlayer dealloc CMD");
    closePlayer();
    delete _view.data();
    PLAYER_LOG("Player is dealloced");
}

// The password pointer is kept only while initEngine runs and is cleared afterwards. Polling is
// scheduled before the engine opens; initEngine then sets its interval. On failure bQuit is set
// before the player is destroyed.
std::unique_ptr<HXMoviePlayer> HXMoviePlayer::initKan(const QString& strKan, const unsigned char* pw,
                                                      int nPwLen, const QString& szFilePath,
                                                      const QRectF& frame) {
    try {
        std::unique_ptr<HXMoviePlayer> player(new HXMoviePlayer(frame));
        player->_strKan = strKan;
        player->_pwData = pw;
        player->_nPwLen = nPwLen;
        player->_strVideoPath = szFilePath;
        player->schedulePicture();
        const unsigned ret = player->initEngine();
        player->_pwData = nullptr;
        if (ret != 0) {
            player->bQuit = 1;
            return nullptr;
        }
        return player;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<HXMoviePlayer> HXMoviePlayer::initWithString(const QString& path, const QRectF& frame) {
    try {
        std::unique_ptr<HXMoviePlayer> player(new HXMoviePlayer(frame));
        player->_strVideoPath = path;
        player->_isStreamVideo = false;
        if (player->initEngine() != 0) {
            player->bQuit = 1;
            return nullptr;
        }
        // For a plain file, polling starts only when the file has video.
        if (player->videoInfo.exist) {
            player->_isStreamVideo = true;
            player->schedulePicture();
        }
        return player;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Answers 1 when no handle can be made, else the first nonzero library code; order matters, since
// the callbacks and CPU count are set before the file opens.
unsigned HXMoviePlayer::initEngine() {
    handle = nullptr;
    if (!_strKan.isNull()) {
        const QByteArray kan = fileSystemBytes(_strKan);
        handle = MediaPlayer_Create(kan.constData(), _pwData, _nPwLen);
    } else {
        handle = MediaPlayer_Create(nullptr, nullptr, 0);
    }
    if (!handle) {
        PLAYER_LOG("MediaPlayer_Create failed!");
        return 1;
    }
    // Worked case: 12 cores gives 8 threads; a count of 0 or less gives 1.
    const int n = std::clamp(countCores(), 1, kMaxDecodeThreads);

    int dwRet = MediaPlayer_SetStatusCallback(handle, WTMoviePlayerLiveStatusNotify, this);
    if (dwRet != 0) {
        PLAYER_LOG("%s line:%d dwRet:%d", __func__, __LINE__, dwRet);
        return unsigned(dwRet);
    }
    MediaPlayer_SetCallback(handle, nullptr, WTVideoDecodeNotify, PIX_FMT_RGB32, this);
    dwRet = MediaPlayer_SetCPUCount(handle, n);
    if (dwRet != 0) {
        PLAYER_LOG("%s line:%d dwRet:%d", __func__, __LINE__, dwRet);
        return unsigned(dwRet);
    }
    /* A package's item path is UTF-8 as its names are; a plain file's, the file system's bytes. */
    const QByteArray path = _strKan.isNull() ? fileSystemBytes(_strVideoPath) : _strVideoPath.toUtf8();
    dwRet = MediaPlayer_OpenFile(handle, path.constData());
    if (dwRet != 0) {
        PLAYER_LOG("%s line:%d dwRet:%d", __func__, __LINE__, dwRet);
        return unsigned(dwRet);
    }
    dwRet = MediaPlayer_GetMediaInfo(handle, &audioInfo, &videoInfo);
    if (dwRet != 0) {
        PLAYER_LOG("%s line:%d dwRet:%d", __func__, __LINE__, dwRet);
        return unsigned(dwRet);
    }

    _pollMilliseconds = pollInterval(videoInfo.fps);
    if (_pictActionQueue) _pictActionQueue->setInterval(_pollMilliseconds);
    _frameWidth = videoInfo.w;
    _frameHeight = videoInfo.h;
    // Without a usable aspect, a 1920x1080 picture gives 1.7778. At angle 90 the size becomes
    // 1080x1920 and the aspect 0.5625.
    double a = videoInfo.aspect;
    if (!(std::isfinite(a) && a > 0))
        a = (_frameWidth > 0 && _frameHeight > 0) ? double(_frameWidth) / _frameHeight : 0;
    /* A quarter turn (a phone's upright clip) is shown turned: its size and aspect are the turned ones. */
    if (GLES2View::quarterTurns(videoInfo.angle) % 2) {
        std::swap(_frameWidth, _frameHeight);
        if (a > 0) a = 1.0 / a;
    }
    aspect_init = _aspect = a;
    audio_stream = audioInfo.exist ? 1 : 0;

    // Without video no layer exists, and the watermark calls answer 0 or do nothing.
    if (!videoInfo.exist) return 0;
    auto* layer = new GLES2View(QRectF(_view->rect()), _view.data());
    layer->setAspect(_aspect);
    _renderView = layer;
    layer->show();
    return 0;
}

GLES2View* HXMoviePlayer::renderView() const {
    return static_cast<GLES2View*>(_renderView.data());
}

unsigned HXMoviePlayer::play() {
    PLAYER_LOG("WTMoviePlayer play CMD");
    if (!handle) return 1;
    if (isPlaying) return 0;
    // Audio starts before MediaPlayer_Play and is stopped again if play fails; isPlaying is set
    // only on success.
    if (audio_stream) {
        startAudioSystem();
        startUnit();
    }
    const int ret = MediaPlayer_Play(handle);
    if (ret == 0) {
        isPlaying = 1;
        return 0;
    }
    PLAYER_LOG("play failed");
    if (audio_stream) stopAudioSystem();
    return unsigned(ret);
}

// Pausing leaves the audio system running; only stop also calls stopUnit.
void HXMoviePlayer::pause() {
    PLAYER_LOG("WTMoviePlayer pause CMD");
    if (!isPlaying || !handle) return;
    isPlaying = 0;
    if (MediaPlayer_Pause(handle) != 0) PLAYER_LOG("pause failed");
}

void HXMoviePlayer::stop() {
    PLAYER_LOG("WTMoviePlayer stop CMD");
    if (!isPlaying || !handle) return;
    isPlaying = 0;
    if (MediaPlayer_Stop(handle) != 0) PLAYER_LOG("stop failed");
    stopUnit();
}

// Worked case: 1.5 s seeks to 1500000 µs, and -3 s seeks to 0. 9.2e18 lies just below the int64
// maximum, so the cast cannot overflow.
void HXMoviePlayer::seekTime(CMTime time) {
    double seconds = CMTimeGetSeconds(time);
    PLAYER_LOG("WTMoviePlayer seek CMD time:%f", seconds);
    if (!handle || std::isnan(seconds)) return;
    /* Before the start is the start; beyond the int64 range is its end (the library clamps further). */
    const double us = std::max(0.0, seconds) * 1000 * 1000;
    const int64_t position = us >= 9.2e18 ? int64_t(9.2e18) : static_cast<int64_t>(us);
    const int ret = MediaPlayer_Seek(handle, position);
    if (ret != 0) PLAYER_LOG("seek failed:%d", ret);
}

void HXMoviePlayer::SetVolume(double factor) {
    if (handle) MediaPlayer_SetVolTimes(handle, factor);
}

void HXMoviePlayer::SetSpeed(double rate) {
    if (handle) MediaPlayer_SetSpeed(handle, rate);
}

CMTime HXMoviePlayer::currentTime() {
    if (!handle) return CMTimeMakeWithSeconds(0, kTimescale);
    // The library reports microseconds; they are converted to seconds at a 1/30 timescale.
    const double seconds = double(MediaPlayer_GetPlayTime(handle)) / 1000000.0;
    PLAYER_LOG("currentTime:%.3f", seconds);
    return CMTimeMakeWithSeconds(seconds, kTimescale);
}

CMTime HXMoviePlayer::duration() {
    if (!handle) return CMTimeMakeWithSeconds(0, kTimescale);
    return CMTimeMakeWithSeconds(double(MediaPlayer_GetDuration(handle)) / 1000000.0, kTimescale);
}

int HXMoviePlayer::playerStatus() {
    return handle ? MediaPlayer_GetStatus(handle) : -1;
}

unsigned HXMoviePlayer::GetAudioTrackInfo(AUDIO_TRACK_INFO* info, int* nTrackCount) {
    if (!handle) return 1;
    return MediaPlayer_GetAudioTrackInfo(handle, info, nTrackCount);
}

unsigned HXMoviePlayer::GetSubtitleTrackInfo(SUBTITLE_TRACK_INFO* info, int* nTrackCount) {
    if (!handle) return 1;
    return MediaPlayer_GetSubtitleTrackInfo(handle, info, nTrackCount);
}

unsigned HXMoviePlayer::SetAudioIndex(int index) {
    if (!handle) return 1;
    return MediaPlayer_SetAudioIndex(handle, index);
}

unsigned HXMoviePlayer::SetSubtitleIndex(int index) {
    if (!handle) return 1;
    return MediaPlayer_SetSubtitleIndex(handle, index);
}

unsigned HXMoviePlayer::AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) {
    return _renderView ? renderView()->AddImageWatermarkWithData(data, cx, cy) : 0;
}

unsigned HXMoviePlayer::AddImageWatermark(const QString& path, double cx, double cy) {
    return _renderView ? renderView()->AddImageWatermark(path, cx, cy) : 0;
}

void HXMoviePlayer::UpdateImageWatermarkPos(unsigned index, double cx, double cy) {
    if (_renderView) renderView()->UpdateImageWatermarkPos(index, cx, cy);
}

void HXMoviePlayer::ClearWatermark() {
    if (_renderView) renderView()->ClearWatermark();
}

void HXMoviePlayer::setFrame(const QRectF& frame) {
    _frame = frame;
    if (_view) _view->setGeometry(frame.toRect());
    if (_renderView && _view) renderView()->setGeometry(_view->rect());
}

// Only exactly 90 or 270 counts as a quarter turn. Worked case: aspect_init 1.7778 gives 0.5625,
// and the layer is told at once.
void HXMoviePlayer::SetRotateAngle(int degrees) {
    if (!handle) return;
    _quarterTurned = degrees == 90 || degrees == 270;
    if (_quarterTurned && aspect_init > 0)
        _aspect = 1.0 / aspect_init;
    else
        _aspect = aspect_init;
    if (_renderView) renderView()->setAspect(_aspect);
}

// Worked case: aspect_init 1.7778 at 1440x1080 gives a pixel shape of 1.7778*1080/1440=1.3333. A
// new 720x576 picture then gets 1.3333*720/576=1.6667. An unchanged or empty size returns early.
void HXMoviePlayer::followPictureSize(int width, int height, int angle) {
    if (GLES2View::quarterTurns(angle) % 2) std::swap(width, height);
    if (width <= 0 || height <= 0 || (width == _frameWidth && height == _frameHeight)) return;
    /* The pixels keep their shape: the source's aspect over its size, times the new size. */
    const double pixelShape = aspect_init > 0 && _frameWidth > 0 && _frameHeight > 0
                                  ? aspect_init * _frameHeight / _frameWidth
                                  : 1.0;
    _frameWidth = width;
    _frameHeight = height;
    aspect_init = pixelShape * width / height;
    _aspect = _quarterTurned ? 1.0 / aspect_init : aspect_init;
    if (_renderView) renderView()->setAspect(_aspect);
}

HXMoviePlayer::EndBlock HXMoviePlayer::playerDidEndBlock() const {
    // The block is copied under the lock, so it runs without holding it.
    std::lock_guard<std::mutex> guard(_blockLock);
    return _playerDidEndBlock;
}

void HXMoviePlayer::setPlayerDidEndBlock(EndBlock block) {
    std::lock_guard<std::mutex> guard(_blockLock);
    _playerDidEndBlock = std::move(block);
}

void HXMoviePlayer::setPlayerDidFailBlock(FailBlock block) {
    std::lock_guard<std::mutex> guard(_blockLock);
    _playerDidFailBlock = std::move(block);
}

// Always answers 1. Either block may be replaced at the same moment on another thread, so both are
// read under _blockLock.
int HXMoviePlayer::playerLiveStatus(int status, int value) {
    PLAYER_LOG("player Live status : %d", status);
    if (status == MEDIA_LIVE_STATUS_END) {
        isPlaying = 0;
        /* The block runs on the library's thread: nothing may escape into it. */
        try {
            if (EndBlock block = playerDidEndBlock()) block();
        } catch (...) {
            PLAYER_LOG("end block failed");
        }
    } else if (status == MEDIA_LIVE_STATUS_ERROR) {
        isPlaying = 0;
        FailBlock block;
        {
            std::lock_guard<std::mutex> guard(_blockLock);
            block = _playerDidFailBlock;
        }
        try {
            if (block) block(value);
        } catch (...) {
            PLAYER_LOG("fail block failed");
        }
    }
    return 1;
}

// Stopping clears isPlaying, so the end block runs once until play is called again. Status 3 is
// the only value checked.
void HXMoviePlayer::observerMediaPlayer() {
    if (handle && isPlaying && MediaPlayer_GetStatus(handle) == 3) {
        PLAYER_LOG("_playerDidEndBlock CMD");
        stop();
        if (EndBlock block = playerDidEndBlock()) block();
    }
}

void HXMoviePlayer::closePlayer() {
    PLAYER_LOG("WTMoviePlayer closePlayer CMD");
    bQuit = 1;
    // bQuit and the stopped queue keep polling from starting new work while the rest is closed.
    if (_pictActionQueue) _pictActionQueue->stop();
    /* The audio device is closed first: closing waits for its callback, which reads the handle. */
    if (_audioUnit || _audioSubsystem) stopAudioSystem();
    if (handle) {
        MediaPlayer_Close(handle);
        handle = nullptr;
    }
    isPlaying = 0;
    _pictActionQueue.reset();
    if (_renderView) {
        renderView()->shutdown();
        delete renderView();
    }
    /* No callback and no polling step can run now. */
    std::lock_guard<std::mutex> guard(decodeLock);
    freeCacheLocked();
    decodeIsStarted = 0;
}

extern "C" {

// user is the player registered in initEngine. With no user, video and status answer 1 and audio
// answers 0.
int WTVideoDecodeNotify(PLAYER_VIDEO_FRAME* frames, void* user) {
    return user ? static_cast<HXMoviePlayer*>(user)->videoDecode(frames) : 1;
}

int WTMoviePlayerLiveStatusNotify(int status, int value, void* user) {
    return user ? static_cast<HXMoviePlayer*>(user)->playerLiveStatus(status, value) : 1;
}

int WTAudioDecodeNotify(unsigned char* data, int size, void* user) {
    return user ? static_cast<HXMoviePlayer*>(user)->audioDecode(data, size) : 0;
}

void showMessage() {}

// Answers milliseconds since the epoch: tv_sec 2 with tv_usec 500000 gives 2500.
int64_t GetLocalMicroTime() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (int64_t(tv.tv_sec) * 1000000 + tv.tv_usec) / 1000;
}
}

#ifdef KIV_BENCH_PROBES
bool HXMoviePlayer::benchPictures(int64_t& delivered, int64_t& late, int64_t& passedOver,
                                  int64_t& refused) const {
    MEDIA_BENCH_PICTURES counts{};
    // Answers false, leaving the outputs untouched, when there is no handle or the library call
    // fails.
    if (!handle || MediaPlayer_BenchPictures(handle, &counts) != 0) return false;
    delivered = counts.delivered;
    late = counts.late;
    passedOver = counts.passedOver;
    refused = counts.refused;
    return true;
}
#endif
