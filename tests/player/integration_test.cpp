// The engine against the real media library on clips made at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <csignal>
#include <unistd.h>

#include <QImage>
#include <QTest>

#include "GLES2View.h"
#include "HWCoder.h"
#include "HXMoviePlayer.h"
#include "edge_marks.h"
#include "fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000; // generous: a guard against hanging, not a speed requirement

// Each channel must be within 59 of the target for the colour to count as near.
bool near(const QColor& c, int r, int g, int b) {
    return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
}

// The view drawn once its middle shows the colour (null when it never did).
QImage shotOnceColour(HXMoviePlayer& player, int r, int g, int b) {
    QImage shot;
    const bool came = QTest::qWaitFor(
        [&] {
            // The view is grabbed again on every poll, so the returned image is the very frame
            // whose middle matched.
            shot = player.view()->grab().toImage();
            return near(shot.pixelColor(shot.width() / 2, shot.height() / 2), r, g, b);
        },
        kWaitMs);
    return came ? shot : QImage();
}

bool waitForColour(HXMoviePlayer& player, int r, int g, int b) {
    return !shotOnceColour(player, r, g, b).isNull();
}

class IntegrationTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The directory name carries the process id, so separate test processes do not share
        // files. The directory and the red-then-blue clip are made once for the whole suite.
        dir = fs::temp_directory_path() / ("kiv-engine-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = (dir / "redblue.mp4").string();
        ASSERT_EQ(kivfixtures::makeRedBlueClip(clip), "");
    }
    // Removes every clip the tests made under the directory.
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static fs::path dir;
    static std::string clip;
};

fs::path IntegrationTest::dir;
std::string IntegrationTest::clip;

TEST_F(IntegrationTest, PicturesArriveAndAreDrawnLetterboxed) {
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 400, 200));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->frameWidth(), 160);
    EXPECT_EQ(player->frameHeight(), 120);
    EXPECT_NEAR(player->duration().value, 60, 2);
    ASSERT_EQ(player->play(), 0u);
    // 4:3 in 400 x 200: the picture is 266 wide, with black bars left and right. Looked at in the view that
    // showed red: the picture turns blue after a second, which a busy machine may reach before a later look.
    const QImage shot = shotOnceColour(*player, 255, 0, 0);
    ASSERT_FALSE(shot.isNull()) << "red was never shown";
    // x 20 and x 380 fall in the (400 - 266) / 2 = 67-column bars, and x 80 falls inside the
    // picture.
    EXPECT_EQ(shot.pixelColor(20, 100), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(380, 100), QColor(Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(80, 100), 255, 0, 0));
    EXPECT_TRUE(waitForColour(*player, 0, 0, 255));
    player->stop();
    player->closePlayer();
}

TEST_F(IntegrationTest, SeekWhilePausedShowsTheTargetPicture) {
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    player->play();
    ASSERT_TRUE(waitForColour(*player, 255, 0, 0));
    player->pause();
    // 1.5 s at timescale 30 is value 45, which currentTime reports at once while paused; blue
    // follows because the clip turns blue after its first second.
    player->seekTime(CMTimeMakeWithSeconds(1.5, 30));
    EXPECT_EQ(player->currentTime().value, 45);
    EXPECT_TRUE(waitForColour(*player, 0, 0, 255));
    player->closePlayer();
}

TEST_F(IntegrationTest, TheEndIsReportedOnceAndPlaybackCanStartAgain) {
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    std::atomic<int> ends{0};
    // ends is atomic because the test polls it while the player's end block increments it.
    player->setPlayerDidEndBlock([&] { ++ends; });
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, kWaitMs));
    EXPECT_FALSE(player->isPlayingNow());
    // After the end, a seek to 1.8 s followed by play must run to the end a second time and report
    // it once more.
    player->seekTime(CMTimeMakeWithSeconds(1.8, 30));
    EXPECT_EQ(player->play(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 2; }, kWaitMs));
    player->closePlayer();
    EXPECT_EQ(ends, 2);
}

TEST_F(IntegrationTest, SoundLeavesTheTerminationSignalsAlone) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    player->play();
    // Once play has started sound, SIGTERM and SIGINT must still have the default or ignore
    // disposition, not a handler installed by the player.
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_TRUE(now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN)
            << "signal " << sig << " was taken";
    }
    player->closePlayer();
}

TEST_F(IntegrationTest, APackageItemPlaysLikeThePlainFile) {
    const std::string package = (dir / "clip.kiv").string();
    // The clip goes into the package as clip.mp4 under a password, and the same six bytes open it
    // below.
    ASSERT_EQ(kivfixtures::putInPackage(clip, package, "clip.mp4", "pw-123"), "");
    const unsigned char pw[] = {'p', 'w', '-', '1', '2', '3'};
    auto player = HXMoviePlayer::initKan(QString::fromStdString(package), pw, 6, "\\public\\clip.mp4",
                                         QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    auto plain = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
    // The package item reports the same duration as the plain file.
    EXPECT_EQ(player->duration().value, plain->duration().value);
    EXPECT_EQ(player->frameWidth(), 160);
    plain->closePlayer();
    ASSERT_EQ(player->play(), 0u);
    EXPECT_TRUE(waitForColour(*player, 255, 0, 0));
    EXPECT_TRUE(waitForColour(*player, 0, 0, 255));
    player->closePlayer();

    const unsigned char wrong[] = {'n', 'o'};
    // A wrong password and a missing item name each make initKan answer null.
    EXPECT_FALSE(HXMoviePlayer::initKan(QString::fromStdString(package), wrong, 2, "\\public\\clip.mp4",
                                        QRectF(0, 0, 320, 240)));
    EXPECT_FALSE(HXMoviePlayer::initKan(QString::fromStdString(package), pw, 6, "\\public\\missing.mp4",
                                        QRectF(0, 0, 320, 240)));
}

TEST_F(IntegrationTest, ClosingDuringPlaybackEndsEveryCallback) {
    std::atomic<int> ends{0};
    {
        auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
        ASSERT_TRUE(player);
        player->setPlayerDidEndBlock([&] { ++ends; });
        player->play();
        ASSERT_TRUE(waitForColour(*player, 255, 0, 0));
        player->closePlayer();
        // After closePlayer the player has no render view.
        EXPECT_FALSE(player->renderView());
    }                   // the player is gone: a late callback would reach freed memory
    QTest::qWait(2500); // past the clip's end
    EXPECT_EQ(ends, 0);
}

TEST_F(IntegrationTest, TracksAreListedAndChosen) {
    const std::string tracks = (dir / "tracks.mkv").string();
    ASSERT_EQ(kivfixtures::makeTracksClip(tracks), "");
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(tracks), QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    int count = 0;
    // Asked with a null buffer, GetAudioTrackInfo only reports the count, two here; the second
    // call fills the buffer.
    ASSERT_EQ(player->GetAudioTrackInfo(nullptr, &count), 0u);
    ASSERT_EQ(count, 2);
    std::vector<AUDIO_TRACK_INFO> audio(2);
    ASSERT_EQ(player->GetAudioTrackInfo(audio.data(), &count), 0u);
    EXPECT_STREQ(audio[0].lang, "eng");
    EXPECT_STREQ(audio[1].lang, "fra");
    EXPECT_EQ(player->SetAudioIndex(audio[1].index), 0u);
    int subtitles = 0;
    ASSERT_EQ(player->GetSubtitleTrackInfo(nullptr, &subtitles), 0u);
    EXPECT_EQ(subtitles, 1);
    // SetSubtitleIndex accepts -1.
    EXPECT_EQ(player->SetSubtitleIndex(-1), 0u);
    player->closePlayer();
}

TEST_F(IntegrationTest, AnH264ClipIsDrawnThroughTheEnginesDecoder) {
    const std::string h264 = (dir / "redblue-h264.mkv").string();
    kivfixtures::ClipOptions o;
    o.videoCodec = "libx264";
    // Two B-frames make decode order differ from display order on the engine's decoder path.
    o.bFrames = 2;
    o.tones = {kivfixtures::ToneTrack{}};
    ASSERT_EQ(kivfixtures::makeClip(h264, o), "");
    {
        auto player = HXMoviePlayer::initWithString(QString::fromStdString(h264), QRectF(0, 0, 400, 200));
        ASSERT_TRUE(player);
        std::atomic<int> ends{0};
        player->setPlayerDidEndBlock([&] { ++ends; });
        ASSERT_EQ(player->play(), 0u);
        const QImage shot = shotOnceColour(*player, 255, 0, 0);
        EXPECT_FALSE(shot.isNull()) << "red was never shown";
        // A live engine picture while red is on screen shows that the view draws engine pictures.
        EXPECT_GE(HWPicture_DebugLiveCount(), 1) << "no engine picture is drawn";
        EXPECT_EQ(shot.pixelColor(20, 100), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(380, 100), QColor(Qt::black));
        EXPECT_TRUE(waitForColour(*player, 0, 0, 255));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, kWaitMs));
        player->closePlayer();
    }
    // Closing the player released every engine picture.
    EXPECT_EQ(HWPicture_DebugLiveCount(), 0);
}

/* A phone's upright clip (a quarter turn in the display matrix, as "-metadata:s:v:0 rotate=90" writes it)
 * stands upright: which edge of the picture lands on top, for H.264 through the engine's decoder and for
 * MPEG-4 visual (mpeg4) through packed pictures. */
TEST_F(IntegrationTest, AClipWithATurnInItsDisplayMatrixIsShownTurned) {
    for (const char* codec : {"libx264", "mpeg4"})
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << codec << " rotate=" << rotation);
            const std::string file =
                (dir / (std::string(codec) + std::to_string(rotation) + ".mp4")).string();
            kivfixtures::ClipOptions o;
            o.videoCodec = codec;
            o.width = 96;
            o.height = 64;
            o.seconds = 0.6;
            o.edgeMarks = true;
            o.rotation = rotation;
            ASSERT_EQ(kivfixtures::makeClip(file, o), "");
            auto player = HXMoviePlayer::initWithString(QString::fromStdString(file), QRectF(0, 0, 400, 400));
            ASSERT_TRUE(player);
            // 90 and 270 are quarter turns, which swap the reported width and height.
            const bool quarter = rotation % 180 != 0;
            EXPECT_EQ(player->frameWidth(), quarter ? 64 : 96);
            EXPECT_EQ(player->frameHeight(), quarter ? 96 : 64);
            ASSERT_EQ(player->play(), 0u);
            EXPECT_NEAR(player->aspect(), quarter ? 64.0 / 96.0 : 1.5, 1e-9);
            // Letterboxed with the turned aspect: bars left and right of an upright picture.
            const QRectF pic = quarter ? QRectF(67, 0, 266, 400) : QRectF(0, 67, 400, 266);
            const std::string expected = edgemarks::describe(edgemarks::expectedEdges(rotation));
            std::string seen;
            // Polls until the marked edges seen inside pic match those expected for the rotation,
            // keeping the last description for the failure message.
            const bool upright = QTest::qWaitFor(
                [&] {
                    seen = edgemarks::describe(edgemarks::edgesOf(player->view()->grab().toImage(), pic));
                    return seen == expected;
                },
                kWaitMs);
            EXPECT_TRUE(upright);
            EXPECT_EQ(seen, expected);
            // Only the H.264 clip goes through the engine's decoder, so only it must leave live
            // engine pictures.
            if (std::string(codec) == "libx264") {
                EXPECT_GE(HWPicture_DebugLiveCount(), 1) << "not drawn through the engine's decoder";
            }
            player->stop();
            player->closePlayer();
        }
}

// Two encodes joined byte by byte: 160 x 120 red (4:3), then 320 x 180 blue (16:9), through the engine's
// decoder. In a 4:3 view the first part fills it, the second is letterboxed with bars above and below.
TEST_F(IntegrationTest, AClipThatChangesItsPictureSizeIsShownAtEachSize) {
    kivfixtures::ClipOptions a;
    a.videoCodec = "libx264";
    a.width = 160;
    a.height = 120;
    a.seconds = 1.0;
    kivfixtures::ClipOptions b = a;
    b.width = 320;
    b.height = 180;
    b.startSeconds = 1.0;
    const std::string joined = (dir / "sizes.ts").string();
    // Joins a and then b, with b starting at 1 s.
    ASSERT_EQ(kivfixtures::joinClips(joined, {a, b}), "");
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(joined), QRectF(0, 0, 400, 300));
    ASSERT_TRUE(player);
    ASSERT_EQ(player->play(), 0u);
    QImage shot = shotOnceColour(*player, 255, 0, 0);
    ASSERT_FALSE(shot.isNull()) << "red was never shown";
    // 160 x 120 in a 400 x 300 view is the same 4:3, so red reaches the top rows at y 10 with no
    // bars.
    EXPECT_TRUE(near(shot.pixelColor(200, 10), 255, 0, 0));
    shot = shotOnceColour(*player, 0, 0, 255);
    ASSERT_FALSE(shot.isNull()) << "blue was never shown";
    EXPECT_EQ(player->frameWidth(), 320);
    EXPECT_EQ(player->frameHeight(), 180);
    EXPECT_EQ(shot.pixelColor(200, 10), QColor(Qt::black));  // 400 x 225 picture: bars of 37 above
    EXPECT_EQ(shot.pixelColor(200, 290), QColor(Qt::black)); // and below
    EXPECT_TRUE(near(shot.pixelColor(5, 150), 0, 0, 255));   // the full width
    player->closePlayer();
}

// A file cut shorter while it plays cannot be read on: the fail block gets the library's code, the end
// block is not called.
TEST_F(IntegrationTest, AFileThatCannotBeReadOnFailsInsteadOfEnding) {
    kivfixtures::ClipOptions o;
    o.redThenBlue = false;
    o.seconds = 12.0;
    o.tones = {kivfixtures::ToneTrack{}};
    const std::string file = (dir / "cut.mkv").string();
    ASSERT_EQ(kivfixtures::makeClip(file, o), "");
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(file), QRectF(0, 0, 320, 240));
    ASSERT_TRUE(player);
    std::atomic<int> ends{0}, failures{0}, code{0};
    player->setPlayerDidEndBlock([&] { ++ends; });
    player->setPlayerDidFailBlock([&](int c) {
        code = c;
        ++failures;
    });
    // Half the file is cut away after the player has opened it, so reading fails partway through.
    fs::resize_file(file, fs::file_size(file) / 2);
    // Speed 4 reaches the cut sooner.
    player->SetSpeed(4.0);
    ASSERT_EQ(player->play(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures + ends > 0; }, kWaitMs));
    // A short extra wait catches any second callback that would follow the first.
    QTest::qWait(100);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(player->isPlayingNow());
    // Playback stopped short of 10 s into the 12-second clip.
    EXPECT_LT(CMTimeGetSeconds(player->currentTime()), 10.0);
    player->closePlayer();
}

// File names are bytes: a clip and a package named with bytes that are not UTF-8 (as the list keeps them,
// each such byte a lone U+DC80 + (byte - 0x80)) play like any other.
TEST_F(IntegrationTest, AClipWhoseNameIsNotUtf8Plays) {
    const fs::path folder = dir / "caf\xE9 \xFF";
    fs::create_directories(folder);
    const std::string clipBytes = (folder / "\xE9t\xE9.mp4").string();
    const std::string kanBytes = (folder / "pa\xE7k.kiv").string();
    fs::copy_file(clip, clipBytes, fs::copy_options::overwrite_existing);
    ASSERT_EQ(kivfixtures::putInPackage(clip, kanBytes, "clip.mp4"), "");
    // Turns each byte from 0x80 up into one UTF-16 unit of 0xDC00 + byte, so 0xE9 becomes U+DCE9,
    // while bytes below 0x80 stay as they are.
    const auto asListed = [](const std::string& bytes) {
        QString path;
        for (const unsigned char c : bytes)
            path += c < 0x80 ? QChar(c) : QChar(char16_t(0xDC00 + c));
        return path;
    };
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "plain file");
        // This package has no password, passed as null with length 0.
        auto player = package ? HXMoviePlayer::initKan(asListed(kanBytes), nullptr, 0, "\\public\\clip.mp4",
                                                       QRectF(0, 0, 320, 240))
                              : HXMoviePlayer::initWithString(asListed(clipBytes), QRectF(0, 0, 320, 240));
        ASSERT_TRUE(player);
        EXPECT_EQ(player->frameWidth(), 160);
        ASSERT_EQ(player->play(), 0u);
        EXPECT_TRUE(waitForColour(*player, 255, 0, 0));
        player->closePlayer();
    }
}

/* Plays the clip to its end with the disk audio driver; answers the recorded left channel. */
std::vector<int16_t> recordLeftChannel(const std::string& clip, const fs::path& file, double volume) {
    // The current driver is saved and set back after the run. SDL's disk driver writes the played
    // sound to the named file instead of a device.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(file.string()));
    auto player = HXMoviePlayer::initWithString(QString::fromStdString(clip), QRectF(0, 0, 320, 240));
    std::atomic<int> ends{0};
    if (player) {
        player->setPlayerDidEndBlock([&] { ++ends; });
        player->SetVolume(volume);
        player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, kWaitMs)) << "the clip did not end";
        player->closePlayer();
    }
    qputenv("SDL_AUDIODRIVER", driver);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    // Each 4-byte frame holds two 16-bit samples, and only the first, the left one, is kept; a
    // trailing partial frame is dropped.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        int16_t s;
        std::memcpy(&s, &bytes[i], 2);
        left.push_back(s);
    }
    return left;
}

TEST_F(IntegrationTest, TheDiskDriverRecordsTheToneAndDoubleVolumeClips) {
    struct Case {
        double volume;
        int minPeak, maxPeak;
    };
    // At volume 1 the peak must lie between 15000 and 24000. At volume 2 the sound is driven to
    // the 16-bit limit, so the peak must reach at least 32000.
    for (const Case& c : {Case{1.0, 15000, 24000}, Case{2.0, 32000, 32768}}) {
        SCOPED_TRACE(c.volume);
        const auto left = recordLeftChannel(clip, dir / "sound.raw", c.volume);
        size_t first = 0, last = left.size();
        // Trims samples quieter than 1000 from both ends to find where the tone starts and stops.
        while (first < last && std::abs(left[first]) < 1000)
            ++first;
        while (last > first && std::abs(left[last - 1]) < 1000)
            --last;
        // 44100 samples is one second at the sample rate the test assumes.
        ASSERT_GT(last - first, 44100u) << "less than a second of sound";
        // Half a second from the middle of the sound, away from fades at its edges.
        const size_t from = (first + last) / 2 - 11025, to = from + 22050;
        // The tone's period is the median distance between rising zero crossings, so a short dropout
        // (a busy machine starving the device) does not count as a change of pitch.
        std::vector<size_t> rising;
        int peak = 0;
        for (size_t i = from + 1; i < to; ++i) {
            if (left[i - 1] < 0 && left[i] >= 0) rising.push_back(i);
            peak = std::max(peak, std::abs(int(left[i])));
        }
        ASSERT_GT(rising.size(), 100u);
        std::vector<size_t> periods;
        for (size_t k = 1; k < rising.size(); ++k)
            periods.push_back(rising[k] - rising[k - 1]);
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        // A median period of 44 samples gives 44100 / 44 = 1002 Hz, inside the 30 Hz margin around
        // 1000.
        const double hz = 44100.0 / periods[periods.size() / 2];
        // Records the measured pitch and peak in the test output, keyed by volume.
        RecordProperty("hz_x" + std::to_string(int(c.volume)), int(hz));
        RecordProperty("peak_x" + std::to_string(int(c.volume)), peak);
        EXPECT_NEAR(hz, 1000, 30);
        EXPECT_GE(peak, c.minPeak);
        EXPECT_LE(peak, c.maxPeak);
    }
}

} // namespace
