// What the presentation asks of a media player. In the program an HXMoviePlayer stands behind it; tests
// put in a player of their own through MoviePlayerFactory. Main thread only, except that the end and
// fail blocks are called on the media library's status thread.
// Ownership: the controller owns its player and sends closePlayer() before dropping it.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

#include "HXMoviePlayer.h"

class MoviePlayer {
  public:
    virtual ~MoviePlayer() = default;

    virtual unsigned play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seekTime(CMTime time) = 0;
    virtual void SetVolume(double factor) = 0;
    virtual void SetSpeed(double rate) = 0;
    virtual CMTime currentTime() = 0;
    virtual CMTime duration() = 0;
    virtual int playerStatus() = 0;

    virtual unsigned GetAudioTrackInfo(AUDIO_TRACK_INFO* info, int* nTrackCount) = 0;
    virtual unsigned GetSubtitleTrackInfo(SUBTITLE_TRACK_INFO* info, int* nTrackCount) = 0;
    virtual unsigned SetAudioIndex(int index) = 0;
    virtual unsigned SetSubtitleIndex(int index) = 0;

    virtual unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) = 0;
    virtual void UpdateImageWatermarkPos(unsigned index, double cx, double cy) = 0;

    virtual QWidget* view() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void SetRotateAngle(int degrees) = 0;
    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;

    // Called on the media library's status thread each time the media ends.
    virtual void setPlayerDidEndBlock(std::function<void()> block) = 0;
    // Called on the media library's status thread when the media cannot be read on (code: the library's).
    virtual void setPlayerDidFailBlock(std::function<void(int code)> block) = 0;
    virtual void closePlayer() = 0;
};

// Makes players. Each answers null when the player could not be made.
struct MoviePlayerFactory {
    // A package item: package path, password bytes (read only during the call), item path inside the
    // package, the view's frame.
    std::function<std::unique_ptr<MoviePlayer>(const QString& kan, const unsigned char* pw, int pwLen,
                                               const QString& itemPath, const QRectF& frame)>
        initKan;
    // A plain media file.
    std::function<std::unique_ptr<MoviePlayer>(const QString& path, const QRectF& frame)> initWithString;

    // Players of the playback engine.
    static MoviePlayerFactory engine();
};

// What a seek of the window is for; each is sent at the timescale it has always had: the start at the
// player's own (30), a place on the progress slider at 1000000000, a skip at 2147483647.
enum class SeekKind { Start, Slider, Skip };
// The time to seek to: seconds at the kind's timescale (the start: 0).
CMTime seekTimeFor(SeekKind kind, double seconds = 0);

// The engine's player behind the interface.
std::unique_ptr<MoviePlayer> wrapEngine(std::unique_ptr<HXMoviePlayer> player);
