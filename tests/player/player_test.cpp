// The player object against the fake media library: start-up, failures, times, transport, end of media.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "HXMoviePlayer.h"
#include "fake_media.h"

namespace {

// Every player in these tests gets this frame; no test checks what it does.
const QRectF kFrame(0, 0, 800, 600);

// Opens an item inside a package. The six key bytes are passed with length 6, and the first test
// expects them to show up as "Create(/data/a.kiv,6)" and as fake::password().
std::unique_ptr<HXMoviePlayer> openPackage() {
    static const unsigned char pw[] = {'s', 'e', 'c', 'r', 'e', 't'};
    return HXMoviePlayer::initKan("/data/a.kiv", pw, 6, "\\public\\clip.mp4", kFrame);
}

class PlayerTest : public ::testing::Test {
  protected:
    // Clears the fake's recorded calls, injected failures, times and media info, so no test sees
    // calls or settings left over from an earlier one.
    void SetUp() override { fake::reset(); }
};

TEST_F(PlayerTest, StartUpCallsTheLibraryInOrderWithItsArguments) {
    auto player = openPackage();
    ASSERT_TRUE(player);
    // The expected CPU count is the core count capped at 8: on a 12-core machine the call must
    // read "SetCPUCount(8)", on a 4-core one "SetCPUCount(4)".
    const std::string cpus = std::to_string(std::min(countCores(), 8));
    EXPECT_EQ(fake::calls(), (std::vector<std::string>{"Create(/data/a.kiv,6)", "SetStatusCallback(user)",
                                                       "SetCallback(null,1000)", "SetCPUCount(" + cpus + ")",
                                                       "OpenFile(\\public\\clip.mp4)", "GetMediaInfo"}));
    EXPECT_EQ(fake::password(), "secret");
    // 640 x 360 at 25 fps is the media info the fake reports after reset, since this test sets
    // none.
    EXPECT_EQ(player->frameWidth(), 640);
    EXPECT_EQ(player->frameHeight(), 360);
    EXPECT_FLOAT_EQ(player->fps(), 25.0f);
    EXPECT_TRUE(player->renderView());

    fake::reset();
    auto plain = HXMoviePlayer::initWithString("/media/film ä.mp4", kFrame);
    ASSERT_TRUE(plain);
    // A plain file has no package, so Create gets null and 0. OpenFile stays the fifth call, with
    // the non-ASCII path passed through unchanged.
    EXPECT_EQ(fake::calls().front(), "Create(null,0)");
    EXPECT_EQ(fake::calls()[4], "OpenFile(/media/film ä.mp4)");
    EXPECT_TRUE(plain->isStreamVideo());
}

TEST_F(PlayerTest, EachFailingStartStepGivesNullAndClosesTheHandle) {
    struct Case {
        const char* step;
        bool closes;
    };
    // closes says whether Close must follow the failed step. When Create fails there is no handle
    // yet, so nothing is closed.
    for (const Case& c : {Case{"Create", false}, Case{"SetStatusCallback", true}, Case{"SetCPUCount", true},
                          Case{"OpenFile", true}, Case{"GetMediaInfo", true}}) {
        for (bool package : {true, false}) {
            SCOPED_TRACE(std::string(c.step) + (package ? " package" : " plain"));
            fake::reset();
            fake::failAt(c.step, 1102);
            auto player = package ? openPackage() : HXMoviePlayer::initWithString("/m.mp4", kFrame);
            EXPECT_FALSE(player);
            const auto calls = fake::calls();
            EXPECT_EQ(fake::count("Close"), c.closes ? 1u : 0u);
            // The failed call is the last one recorded, or the second to last when Close comes
            // after it. rfind(step, 0) == 0 checks that it starts with the step name.
            const std::string failed = calls[calls.size() - (c.closes ? 2 : 1)];
            EXPECT_EQ(failed.rfind(c.step, 0), 0u) << failed;
        }
    }
}

TEST_F(PlayerTest, AFailingPictureCallbackRegistrationIsNotFatal) {
    // Only a failure of SetCallback still gives a player. Every step in the previous test's list
    // makes start-up return null.
    fake::failAt("SetCallback", 5);
    EXPECT_TRUE(openPackage());
}

TEST_F(PlayerTest, SeekConvertsToMicrosecondsTruncatingAndGuardsBadTargets) {
    auto player = openPackage();
    struct Case {
        CMTime time;
        const char* call; // nullptr: the library is not asked
    };
    // Worked cases: 5/2 s is 2.5 s, so 2500000 µs. 10000009/10000000 s is 1.0000009 s, truncated
    // to 1000000 µs. A negative time is clamped to 0, and a zero timescale sends nothing. 1e300 s
    // is clamped to 9.2e18 µs, which fits in a signed 64-bit value.
    for (const Case& c : {Case{{5, 2}, "Seek(2500000)"}, Case{{10000009, 10000000}, "Seek(1000000)"},
                          Case{{-3, 1}, "Seek(0)"}, Case{{7, 0}, nullptr},
                          Case{CMTimeMakeWithSeconds(1e300, 1), "Seek(9200000000000000000)"}}) {
        fake::reset();
        player->seekTime(c.time);
        if (c.call)
            EXPECT_EQ(fake::calls(), std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(fake::calls().empty());
    }
}

TEST_F(PlayerTest, TimesAreAnsweredAtTimescale30) {
    auto player = openPackage();
    // Times are in microseconds. 1234567 µs is 1.234567 s, and times 30 that is 37.04, kept as 37.
    // 2500000 µs is 2.5 s, which gives 75.
    fake::setTimes(1234567, 2500000);
    const CMTime now = player->currentTime();
    EXPECT_EQ(now.value, 37);
    EXPECT_EQ(now.timescale, 30);
    EXPECT_EQ(player->duration().value, 75);
    EXPECT_EQ(player->duration().timescale, 30);
    // NaN seconds becomes value 0, and a zero timescale reads back as NaN seconds.
    EXPECT_EQ(CMTimeMakeWithSeconds(std::nan(""), 30).value, 0);
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(CMTime{1, 0})));
}

TEST_F(PlayerTest, TransportReachesTheLibraryOnlyWhenTheStateChanges) {
    auto player = openPackage();
    fake::reset();
    // Each transport call is sent only on a change of state. So stop while not playing, a second
    // play, stop while paused and a second pause add no calls, leaving just Play and Pause.
    player->stop(); // not playing: nothing
    EXPECT_EQ(player->play(), 0u);
    EXPECT_EQ(player->play(), 0u); // already playing
    EXPECT_EQ(fake::count("Play"), 1u);
    player->pause();
    player->stop(); // paused: not stopped
    player->pause();
    EXPECT_EQ(fake::calls(), (std::vector<std::string>{"Play", "Pause"}));
    // SetVolume reaches the library as SetVolTimes with the same value.
    player->SetVolume(2);
    player->SetSpeed(0.5);
    player->SetSubtitleIndex(-1);
    EXPECT_EQ(fake::count("SetVolTimes(2)"), 1u);
    EXPECT_EQ(fake::count("SetSpeed(0.5)"), 1u);
    EXPECT_EQ(fake::count("SetSubtitleIndex(-1)"), 1u);
}

TEST_F(PlayerTest, AFailedPlayIsAnsweredAndLeavesThePlayerStopped) {
    auto player = openPackage();
    fake::failAt("Play", 1103);
    // play returns the library's error code unchanged, and the player does not count itself as
    // playing.
    EXPECT_EQ(player->play(), 1103u);
    EXPECT_FALSE(player->isPlayingNow());
}

TEST_F(PlayerTest, EveryEndOfMediaRunsTheEndBlockOnTheStatusThread) {
    auto player = openPackage();
    std::atomic<int> ends{0};
    std::atomic<bool> onMainThread{false};
    const auto mainThread = std::this_thread::get_id();
    player->setPlayerDidEndBlock([&] {
        ++ends;
        if (std::this_thread::get_id() == mainThread) onMainThread = true;
    });
    player->play();
    // A status other than the end leaves the player playing and runs no block.
    fake::sendStatus(3);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(player->isPlayingNow());
    fake::sendStatus(MEDIA_LIVE_STATUS_END);
    EXPECT_FALSE(player->isPlayingNow());
    // A second end status runs the end block again even though the player has already stopped, so
    // ends is 2. The blocks run on the thread that sends the status, not the test's thread.
    fake::sendStatus(MEDIA_LIVE_STATUS_END);
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(onMainThread);
}

// Media that cannot be read on (status 7) is not its end: the fail block gets the code, the end block
// nothing; both on the status thread.
TEST_F(PlayerTest, AReadFailureRunsTheFailBlockNotTheEndBlock) {
    auto player = openPackage();
    std::atomic<int> ends{0}, failures{0}, code{0};
    std::atomic<bool> onMainThread{false};
    const auto mainThread = std::this_thread::get_id();
    player->setPlayerDidEndBlock([&] { ++ends; });
    player->setPlayerDidFailBlock([&](int c) {
        ++failures;
        code = c;
        if (std::this_thread::get_id() == mainThread) onMainThread = true;
    });
    player->play();
    fake::sendStatus(MEDIA_LIVE_STATUS_ERROR, 1001);
    EXPECT_FALSE(player->isPlayingNow());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(onMainThread);
}

TEST_F(PlayerTest, AClosedPlayerAnswersWithoutAHandle) {
    auto player = openPackage();
    // After closePlayer the handle is gone. Calls that return a result answer 1, -1 or a zero
    // time, and no call reaches the library. A second close and the destructor do not call Close
    // again, so the record stays empty.
    player->closePlayer();
    EXPECT_EQ(fake::count("Close"), 1u);
    fake::reset();
    EXPECT_EQ(player->play(), 1u);
    EXPECT_EQ(player->playerStatus(), -1);
    EXPECT_EQ(player->currentTime().value, 0);
    EXPECT_EQ(player->duration().value, 0);
    int n = 0;
    EXPECT_EQ(player->GetAudioTrackInfo(nullptr, &n), 1u);
    EXPECT_EQ(player->SetAudioIndex(0), 1u);
    player->seekTime({1, 1});
    player->SetVolume(1);
    player->SetRotateAngle(90);
    player->closePlayer();
    player.reset();
    EXPECT_TRUE(fake::calls().empty());
}

TEST_F(PlayerTest, AspectFallsBackToThePictureSizeAndFollowsRotation) {
    struct Case {
        double reported;
        int angle;
        double expected;
    };
    const double wide = 640.0 / 360.0;
    // The reported aspect is used when it is finite and above zero. Otherwise 640/360 is used.
    // Rotation by 90 or 270 inverts it: 16/9 becomes 0.5625, and infinity falls back to 640/360
    // and then turns into 360/640.
    for (const Case& c : {Case{16.0 / 9.0, 0, 16.0 / 9.0}, Case{16.0 / 9.0, 90, 0.5625},
                          Case{16.0 / 9.0, 270, 0.5625}, Case{16.0 / 9.0, 180, 16.0 / 9.0}, Case{0, 0, wide},
                          Case{-1, 0, wide}, Case{std::nan(""), 0, wide}, Case{INFINITY, 90, 1 / wide}}) {
        SCOPED_TRACE(c.reported);
        fake::reset();
        MEDIA_VIDEO_INFO video{};
        video.exist = 1;
        video.w = 640;
        video.h = 360;
        video.aspect = c.reported;
        fake::setMediaInfo(MEDIA_AUDIO_INFO{}, video);
        auto player = openPackage();
        player->SetRotateAngle(c.angle);
        EXPECT_DOUBLE_EQ(player->aspect(), c.expected);
    }
}

TEST_F(PlayerTest, PicturesArePolledTwicePerPictureAbove30PicturesASecond) {
    struct Case {
        double fps;
        int ms;
    };
    // Up to 30 fps, and for zero, negative, NaN or infinite rates, the interval is 20 ms. Above 30
    // it is half the picture period, truncated: 30.5 fps gives 16.39 and so 16 ms, 59.94 gives
    // 8.34 and so 8 ms. Rates from 120 fps up give 4 ms; 1000 fps would be 0.5 ms but gives 4.
    for (const Case& c :
         {Case{25, 20}, Case{30, 20}, Case{0, 20}, Case{-5, 20}, Case{std::nan(""), 20}, Case{INFINITY, 20},
          Case{30.5, 16}, Case{50, 10}, Case{59.94, 8}, Case{60, 8}, Case{120, 4}, Case{1000, 4}}) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(HXMoviePlayer::pollInterval(c.fps), c.ms);
        for (bool package : {true, false}) {
            fake::reset();
            MEDIA_VIDEO_INFO video{};
            video.exist = 1;
            video.w = 640;
            video.h = 360;
            video.fps = c.fps;
            fake::setMediaInfo(MEDIA_AUDIO_INFO{}, video);
            auto player = package ? openPackage() : HXMoviePlayer::initWithString("/m.mp4", kFrame);
            ASSERT_TRUE(player);
            EXPECT_EQ(player->pollMilliseconds(), c.ms) << (package ? "package item" : "plain file");
        }
    }
}

TEST_F(PlayerTest, WithoutVideoThereIsNoLayerAndNoWatermark) {
    MEDIA_AUDIO_INFO audio{};
    MEDIA_VIDEO_INFO video{};
    fake::setMediaInfo(audio, video);
    auto player = HXMoviePlayer::initWithString("/a.mp3", kFrame);
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->renderView());
    EXPECT_FALSE(player->isStreamVideo());
    EXPECT_EQ(player->AddImageWatermark("/x.png", 0.5, 0.5), 0u);
    player->UpdateImageWatermarkPos(0, 1, 1);
    player->ClearWatermark();
}

TEST_F(PlayerTest, TheRenderCallbackAsksTheLibraryOnlyWhilePlaying) {
    MEDIA_VIDEO_INFO video{};
    // The media has no sound here, so no device is opened and the test calls the render callback
    // itself.
    fake::setMediaInfo(MEDIA_AUDIO_INFO{},
                       video); // no sound: no device is opened, the test drives the callback
    auto player = openPackage();
    std::vector<unsigned char> buffer(2048, 0x55);
    // When not playing, the callback fills the buffer with zeros without asking the library.
    player->audioUnitCallback(buffer.data(), int(buffer.size()));
    EXPECT_EQ(fake::audioRequests(), 0);
    EXPECT_EQ(buffer, std::vector<unsigned char>(2048, 0));

    player->play();
    // While playing it asks the library once for the whole 2048 bytes, and the fake writes 0x11
    // into them.
    player->audioUnitCallback(buffer.data(), 512 * 4);
    EXPECT_EQ(fake::audioRequests(), 1);
    EXPECT_EQ(fake::lastAudioSize(), 2048);
    EXPECT_EQ(buffer[100], 0x11);

    player->pause();
    // After pause the buffer is zeroed again and the request count stays at 1.
    player->audioUnitCallback(buffer.data(), int(buffer.size()));
    EXPECT_EQ(fake::audioRequests(), 1);
    EXPECT_EQ(buffer, std::vector<unsigned char>(2048, 0));
    EXPECT_EQ(player->audioUnit(), 0u); // no sound in the media: no device
}

TEST_F(PlayerTest, TheAudioDeviceIsMadeOnceAndClosedBeforeTheLibrary) {
    MEDIA_AUDIO_INFO audio{};
    audio.exist = 1;
    MEDIA_VIDEO_INFO video{};
    fake::setMediaInfo(audio, video);
    auto player = openPackage();
    // The device is made on the first play that succeeds. stop and a later play keep the same
    // device.
    ASSERT_EQ(player->play(), 0u);
    const uint32_t device = player->audioUnit();
    ASSERT_NE(device, 0u) << "the dummy audio driver should give a device";
    player->stop();
    player->play();
    EXPECT_EQ(player->audioUnit(), device);
    player->closePlayer();
    // closePlayer releases the device before the library is closed, so no audio request arrives
    // after Close.
    EXPECT_EQ(player->audioUnit(), 0u);
    EXPECT_EQ(fake::audioRequestsAfterClose(), 0);
}

TEST_F(PlayerTest, WithoutAnAudioDevicePlaybackGoesOnSilently) {
    MEDIA_AUDIO_INFO audio{};
    audio.exist = 1;
    fake::setMediaInfo(audio, MEDIA_VIDEO_INFO{});
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    // An unknown SDL driver makes opening a device fail. The driver setting is put back after play
    // so later tests still get a device.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    auto player = openPackage();
    // A failed device still lets play succeed: playback goes on with no device, and closing still
    // calls Close once.
    EXPECT_EQ(player->play(), 0u);
    qputenv("SDL_AUDIODRIVER", driver);
    EXPECT_TRUE(player->isPlayingNow());
    EXPECT_EQ(player->audioUnit(), 0u);
    player->stop();
    player->closePlayer();
    EXPECT_EQ(fake::count("Close"), 1u);
}

} // namespace
