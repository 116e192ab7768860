/*
 * Puts the engine's HXMoviePlayer behind the MoviePlayer interface and builds the factory and the
 * seek times for it. EnginePlayer owns one engine player and forwards each call unchanged.
 * wrapEngine turns a null engine player into a null MoviePlayer, so the factory's functions answer
 * null exactly when the engine made no player.
 */
#include "model/MoviePlayer.h"

namespace {

// Each method forwards to _p with the same arguments and result; wrapEngine checks _p for null
// before building one.
class EnginePlayer final : public MoviePlayer {
  public:
    explicit EnginePlayer(std::unique_ptr<HXMoviePlayer> p) : _p(std::move(p)) {}

    unsigned play() override { return _p->play(); }
    void pause() override { _p->pause(); }
    void stop() override { _p->stop(); }
    void seekTime(CMTime time) override { _p->seekTime(time); }
    void SetVolume(double factor) override { _p->SetVolume(factor); }
    void SetSpeed(double rate) override { _p->SetSpeed(rate); }
    CMTime currentTime() override { return _p->currentTime(); }
    CMTime duration() override { return _p->duration(); }
    int playerStatus() override { return _p->playerStatus(); }
    unsigned GetAudioTrackInfo(AUDIO_TRACK_INFO* info, int* n) override {
        return _p->GetAudioTrackInfo(info, n);
    }
    unsigned GetSubtitleTrackInfo(SUBTITLE_TRACK_INFO* info, int* n) override {
        return _p->GetSubtitleTrackInfo(info, n);
    }
    unsigned SetAudioIndex(int index) override { return _p->SetAudioIndex(index); }
    unsigned SetSubtitleIndex(int index) override { return _p->SetSubtitleIndex(index); }
    unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) override {
        return _p->AddImageWatermarkWithData(data, cx, cy);
    }
    void UpdateImageWatermarkPos(unsigned index, double cx, double cy) override {
        _p->UpdateImageWatermarkPos(index, cx, cy);
    }
    QWidget* view() const override { return _p->view(); }
    void setFrame(const QRectF& frame) override { _p->setFrame(frame); }
    void SetRotateAngle(int degrees) override { _p->SetRotateAngle(degrees); }
    int frameWidth() const override { return _p->frameWidth(); }
    int frameHeight() const override { return _p->frameHeight(); }
    // The block is moved to the engine, which calls it on its status thread, so what it captures
    // must still be valid when that thread calls it.
    void setPlayerDidEndBlock(std::function<void()> block) override {
        _p->setPlayerDidEndBlock(std::move(block));
    }
    void setPlayerDidFailBlock(std::function<void(int)> block) override {
        _p->setPlayerDidFailBlock(std::move(block));
    }
    // Destruction alone does not call closePlayer; the owner sends it first, and dropping the
    // wrapper then deletes the engine player.
    void closePlayer() override { _p->closePlayer(); }

  private:
    std::unique_ptr<HXMoviePlayer> _p;
};

} // namespace

std::unique_ptr<MoviePlayer> wrapEngine(std::unique_ptr<HXMoviePlayer> player) {
    if (!player) return nullptr;
    return std::make_unique<EnginePlayer>(std::move(player));
}

MoviePlayerFactory MoviePlayerFactory::engine() {
    MoviePlayerFactory f;
    // The password pointer goes straight to the engine's initKan; the factory keeps no copy of it.
    f.initKan = [](const QString& kan, const unsigned char* pw, int pwLen, const QString& item,
                   const QRectF& frame) {
        return wrapEngine(HXMoviePlayer::initKan(kan, pw, pwLen, item, frame));
    };
    f.initWithString = [](const QString& path, const QRectF& frame) {
        return wrapEngine(HXMoviePlayer::initWithString(path, frame));
    };
    return f;
}

CMTime seekTimeFor(SeekKind kind, double seconds) {
    switch (kind) {
    case SeekKind::Slider:
        // Example: 12.5 seconds on the slider gives the value 12500000000 at timescale 1000000000.
        return CMTimeMakeWithSeconds(seconds, 1000000000);
    case SeekKind::Skip:
        return CMTimeMakeWithSeconds(seconds, 2147483647);
    case SeekKind::Start:
        // Start leaves the switch and takes timescale 30; with the default 0 seconds it is time
        // zero.
        break;
    }
    return CMTimeMakeWithSeconds(seconds, 30);
}
