// A media player for the presentation's tests: records what it is told, answers the times and tracks a
// test sets, and ends when a test says so (from a thread of its own, as the media library does).
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <thread>

#include "model/MoviePlayer.h"

struct FakePlayerScript {
    double cur = 0, dur = 100;
    int status = 1;
    int frameWidth = 640, frameHeight = 360;
    QList<AUDIO_TRACK_INFO> audio;
    QList<SUBTITLE_TRACK_INFO> subtitles;
    // Every call, in order, across the players made from this script ("play", "seek 2.5", ...).
    QStringList calls;
    // Places of the marks added and of their moves.
    QList<QPointF> marks, moves;
    // Every seek, in seconds.
    QList<double> seeks;
    // What the factory was asked for.
    QStringList made;
    // Players made so far, and the ones still open.
    int count = 0;
    int open = 0;
    // The factory answers null.
    bool fail = false;
};

class FakePlayer final : public MoviePlayer {
  public:
    explicit FakePlayer(std::shared_ptr<FakePlayerScript> s) : _s(std::move(s)), _view(new QWidget) {
        ++_s->open;
        _id = ++_s->count;
    }
    ~FakePlayer() override {
        delete _view.data();
        if (!_closed) --_s->open;
    }

    int id() const { return _id; }
    unsigned play() override { return log("play"), 0; }
    void pause() override { log("pause"); }
    void stop() override { log("stop"); }
    void seekTime(CMTime t) override {
        _s->seeks << CMTimeGetSeconds(t);
        log(QString("seek %1").arg(CMTimeGetSeconds(t)));
    }
    void SetVolume(double f) override { log(QString("volume %1").arg(f)); }
    void SetSpeed(double r) override { log(QString("speed %1").arg(r)); }
    CMTime currentTime() override { return CMTimeMakeWithSeconds(_s->cur, 1000000); }
    CMTime duration() override { return CMTimeMakeWithSeconds(_s->dur, 1000000); }
    int playerStatus() override { return _s->status; }
    unsigned GetAudioTrackInfo(AUDIO_TRACK_INFO* info, int* n) override { return tracks(_s->audio, info, n); }
    unsigned GetSubtitleTrackInfo(SUBTITLE_TRACK_INFO* info, int* n) override {
        return tracks(_s->subtitles, info, n);
    }
    unsigned SetAudioIndex(int i) override { return log(QString("audio %1").arg(i)), 0; }
    unsigned SetSubtitleIndex(int i) override { return log(QString("subtitle %1").arg(i)), 0; }
    unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) override {
        markData = data;
        _s->marks << QPointF(cx, cy);
        log(QString("mark %1 %2").arg(cx).arg(cy));
        return 0;
    }
    void UpdateImageWatermarkPos(unsigned i, double cx, double cy) override {
        _s->moves << QPointF(cx, cy);
        log(QString("move %1 %2 %3").arg(i).arg(cx).arg(cy));
    }
    QWidget* view() const override { return _view; }
    void setFrame(const QRectF&) override {}
    void SetRotateAngle(int) override {}
    int frameWidth() const override { return _s->frameWidth; }
    int frameHeight() const override { return _s->frameHeight; }
    void setPlayerDidEndBlock(std::function<void()> block) override { _end = std::move(block); }
    void setPlayerDidFailBlock(std::function<void(int)> block) override { _fail = std::move(block); }
    void closePlayer() override {
        log("close");
        if (!_closed) --_s->open;
        _closed = true;
    }

    // The media ends: the end block runs on a thread of its own.
    void end() {
        std::function<void()> block = _end;
        std::thread([block] {
            if (block) block();
        }).join();
    }
    std::function<void()> endBlock() const { return _end; }
    // The media cannot be read on: the fail block runs on a thread of its own.
    void fail(int code) {
        std::function<void(int)> block = _fail;
        std::thread([block, code] {
            if (block) block(code);
        }).join();
    }
    QByteArray markData;

  private:
    void log(const QString& call) { _s->calls << call; }
    template <typename R> unsigned tracks(const QList<R>& list, R* info, int* n) {
        if (!info) {
            *n = static_cast<int>(list.size());
            return 0;
        }
        const int count = std::min<int>(*n, static_cast<int>(list.size()));
        for (int i = 0; i < count; ++i)
            info[i] = list[i];
        *n = count;
        return 0;
    }

    std::shared_ptr<FakePlayerScript> _s;
    QPointer<QWidget> _view;
    std::function<void()> _end;
    std::function<void(int)> _fail;
    bool _closed = false;
    int _id = 0;
};

// A factory of fake players over one script.
inline MoviePlayerFactory fakeFactory(std::shared_ptr<FakePlayerScript> s) {
    MoviePlayerFactory f;
    f.initKan = [s](const QString& kan, const unsigned char* pw, int len, const QString& item,
                    const QRectF&) -> std::unique_ptr<MoviePlayer> {
        s->made << QString("kan %1 %2 %3 %4")
                       .arg(kan, QString::fromUtf8(reinterpret_cast<const char*>(pw), len))
                       .arg(len)
                       .arg(item);
        if (s->fail) return nullptr;
        return std::make_unique<FakePlayer>(s);
    };
    f.initWithString = [s](const QString& path, const QRectF&) -> std::unique_ptr<MoviePlayer> {
        s->made << "file " + path;
        if (s->fail) return nullptr;
        return std::make_unique<FakePlayer>(s);
    };
    return f;
}
