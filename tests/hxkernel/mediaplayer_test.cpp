#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MediaPlayer.h"
#include "NDFErrors.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kSecond = 1'000'000;

struct Picture {
    int64_t ptsUs = 0;
    std::chrono::steady_clock::time_point arrived;
    int width = 0, height = 0, pitch = 0, pixFmt = 0, size = 0, angle = 0;
    std::vector<uint8_t> bytes;
    // B, G, R, A at (x, y)
    const uint8_t* at(int x, int y) const {
        return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

// Records what the player calls back with; its waits end early when the condition holds.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Picture> pictures;
    std::vector<size_t> picturesAtEnd;         // picture count when each end arrived
    std::vector<std::pair<int, int>> statuses; // every status with its value
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    // Like the engine: one picture waits to be shown at a time, a picture coming while one waits is
    // refused (1), and take() shows the waiting one.
    bool holdOne = false;
    bool holding = false; // under m
    std::atomic<int> refused{0};
    std::vector<int64_t> refusedPts; // under m

    static int onVideo(PLAYER_VIDEO_FRAME* f, void* user) {
        auto* r = static_cast<Recorder*>(user);
        if (r->closed) ++r->afterClose;
        if (r->holdOne) {
            std::lock_guard l(r->m);
            if (r->holding) {
                ++r->refused;
                r->refusedPts.push_back(f->resourceId);
                return 1;
            }
            r->holding = true;
        }
        Picture p;
        p.ptsUs = f->resourceId;
        p.arrived = std::chrono::steady_clock::now();
        p.width = f->width;
        p.height = f->height;
        p.pitch = f->pitch;
        p.pixFmt = f->pix_fmt;
        p.size = f->size;
        p.angle = f->angle;
        p.bytes.assign(static_cast<uint8_t*>(f->buff), static_cast<uint8_t*>(f->buff) + f->size);
        std::lock_guard l(r->m);
        r->pictures.push_back(std::move(p));
        r->cv.notify_all();
        return 0;
    }
    static int onStatus(int status, int value, void* user) {
        auto* r = static_cast<Recorder*>(user);
        if (r->closed) ++r->afterClose;
        std::lock_guard l(r->m);
        r->statuses.emplace_back(status, value);
        if (status == MEDIA_LIVE_STATUS_END) r->picturesAtEnd.push_back(r->pictures.size());
        r->cv.notify_all();
        return 1;
    }
    template <typename Pred> bool waitFor(Pred pred, std::chrono::seconds limit = 15s) {
        std::unique_lock l(m);
        return cv.wait_for(l, limit, [&] { return pred(); });
    }
    size_t ends() {
        std::lock_guard l(m);
        return picturesAtEnd.size();
    }
    // The first picture at or after t.
    bool pictureFrom(int64_t t, Picture& out) {
        bool found = waitFor([&] {
            for (const Picture& p : pictures)
                if (p.ptsUs >= t) return true;
            return false;
        });
        if (!found) return false;
        std::lock_guard l(m);
        for (const Picture& p : pictures)
            if (p.ptsUs >= t) {
                out = p;
                return true;
            }
        return false;
    }
    void clearPictures() {
        std::lock_guard l(m);
        pictures.clear();
    }
    void take() {
        std::lock_guard l(m);
        holding = false;
    }
    size_t count() {
        std::lock_guard l(m);
        return pictures.size();
    }
};

// An audio device as the engine runs one: every 512 frames' time it pulls 512 frames of sound, which
// it plays during the following 512 frames' time. A pull that comes late (its thread held up by a busy
// machine) plays from when it came, and the pulls after it keep to that time, as SDL's devices do: a
// device never plays sound before it has it, nor pulls ahead to catch up.
class Device {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Device(MEDIA_PLAYER_HANDLE h) : thread_([this, h] { run(h); }) {}
    ~Device() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Read after stop(): the sound pulled (interleaved stereo, silence the player had not counted as
    // sound left out), and how many of its frames had been heard at time t. A pull plays from the moment
    // the player took it, which lies between the moments just before and just after the call: counted
    // from the first (the most heard at t) or, with fromReturn, from the second (the least).
    const std::vector<int16_t>& sound() const { return sound_; }
    int64_t heardAt(Clock::time_point t, bool fromReturn = false) const {
        int64_t heard = 0;
        for (const Slot& s : slots_) {
            const Clock::time_point start = fromReturn ? std::max(s.start, s.returned) : s.start;
            if (start > t) break;
            const double into = std::chrono::duration<double>(t - start).count() * 44100;
            heard = s.before + std::min<int64_t>(static_cast<int64_t>(into), s.frames);
        }
        return heard;
    }

  private:
    static constexpr int kFrames = 512;
    struct Slot {
        Clock::time_point start;
        Clock::time_point returned; // when the pull's call returned
        int64_t before;             // frames of sound pulled before this slot
        int frames;
    };
    void run(MEDIA_PLAYER_HANDLE h) {
        std::vector<unsigned char> buf(kFrames * 4);
        auto slot = Clock::now();
        while (!stop_) {
            std::fill(buf.begin(), buf.end(), 0);
            slot = std::max(slot, Clock::now());
            const int n = std::max(MediaPlayer_GetAudioData(h, buf.data(), int(buf.size())), 0);
            const auto* s = reinterpret_cast<const int16_t*>(buf.data());
            slots_.push_back(Slot{slot, Clock::now(), int64_t(sound_.size() / 2), n / 4});
            sound_.insert(sound_.end(), s, s + n / 2);
            slot += std::chrono::microseconds(kFrames * 1'000'000LL / 44100);
            std::this_thread::sleep_until(slot);
        }
    }
    std::atomic<bool> stop_{false};
    std::vector<int16_t> sound_;
    std::vector<Slot> slots_;
    std::thread thread_;
};

// Frames (of stereo sound) where a pulse of tone begins: loud after at least 0.1 s of quiet.
std::vector<int64_t> pulseOnsets(const std::vector<int16_t>& stereo) {
    std::vector<int64_t> onsets;
    int64_t quiet = 4410;
    for (size_t i = 0; 2 * i < stereo.size(); ++i) {
        if (std::abs(int(stereo[2 * i])) < 8000) {
            ++quiet;
            continue;
        }
        if (quiet >= 4410) onsets.push_back(int64_t(i));
        quiet = 0;
    }
    return onsets;
}

// Captures what the process writes to stderr while it lives.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { text(); }
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
                text_.append(buf, n);
            std::fclose(file_);
        }
        return text_;
    }

  private:
    std::FILE* file_;
    int saved_ = -1;
    std::string text_;
};

bool isRed(const uint8_t* bgra) {
    return bgra[2] > 200 && bgra[1] < 50 && bgra[0] < 50 && bgra[3] == 255;
}
bool isBlue(const uint8_t* bgra) {
    return bgra[0] > 200 && bgra[1] < 50 && bgra[2] < 50 && bgra[3] == 255;
}
bool isGreenish(const uint8_t* bgra) {
    return bgra[1] > 150 && bgra[2] < 100 && bgra[0] < 100;
}

int countGreen(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += isGreenish(p.at(x, y));
    return n;
}

// Pulls sound like an audio device (as fast as it comes) until done(the sound so far) or for limit.
std::vector<int16_t> pullSoundUntil(MEDIA_PLAYER_HANDLE h,
                                    const std::function<bool(const std::vector<int16_t>&)>& done,
                                    std::chrono::seconds limit = 20s) {
    std::vector<int16_t> out;
    std::vector<unsigned char> buf(4096);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(out) && std::chrono::steady_clock::now() < deadline) {
        const int n = MediaPlayer_GetAudioData(h, buf.data(), int(buf.size()));
        if (n <= 0) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        out.insert(out.end(), s, s + n / 2);
    }
    return out;
}

// Until seconds of sound were collected.
std::vector<int16_t> pullSound(MEDIA_PLAYER_HANDLE h, double seconds) {
    const size_t want = static_cast<size_t>(seconds * 44100) * 2;
    return pullSoundUntil(h, [&](const std::vector<int16_t>& sound) { return sound.size() >= want; });
}

// Until the player reports its end.
std::vector<int16_t> pullSoundToTheEnd(MEDIA_PLAYER_HANDLE h, Recorder& rec,
                                       std::chrono::seconds limit = 20s) {
    return pullSoundUntil(
        h, [&](const std::vector<int16_t>&) { return rec.ends() > 0; }, limit);
}

// Sign changes per second of the left channel over length seconds starting at `from` seconds.
double crossingRate(const std::vector<int16_t>& stereo, double from, double length) {
    const size_t first = static_cast<size_t>(from * 44100);
    const size_t last = first + static_cast<size_t>(length * 44100);
    int n = 0;
    for (size_t i = first + 1; i < last && 2 * i < stereo.size(); ++i)
        n += (stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0);
    return n / length;
}

int zeroCrossingsPerSecond(const std::vector<int16_t>& stereo, double from) {
    return static_cast<int>(crossingRate(stereo, from, 1.0));
}

class MediaPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("hxk_media_" + std::to_string(::getpid())));
        fs::create_directories(*dir_);
        ASSERT_EQ(kivfixtures::makeRedBlueClip(path("redblue.mkv")), "");
        ASSERT_EQ(kivfixtures::makeTracksClip(path("tracks.mkv")), "");
        kivfixtures::ClipOptions srt;
        srt.subtitles = {kivfixtures::SubtitleLine{0.0, srt.seconds, "Hello"}};
        srt.subtitleCodec = "subrip";
        ASSERT_EQ(kivfixtures::makeClip(path("srt.mkv"), srt), "");
        ASSERT_EQ(kivfixtures::makeAudioOnlyClip(path("tone.mka")), "");
        ASSERT_EQ(kivfixtures::putInPackage(path("redblue.mkv"), path("clip.kiv"), "clip.mkv", "secret"), "");
        std::ofstream(path("notmedia.bin")) << std::string(20000, 'x');
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static std::string path(const std::string& name) { return (*dir_ / name).string(); }

    void TearDown() override {
        for (MEDIA_PLAYER_HANDLE h : handles_)
            EXPECT_EQ(MediaPlayer_Close(h), 0);
    }

    // Lives until the players were closed in TearDown.
    Recorder& recorder() { return *recorders_.emplace_back(std::make_unique<Recorder>()); }

    // A started player (opened, callbacks set) or null with the failing step's code in openError_.
    MEDIA_PLAYER_HANDLE open(const std::string& file, Recorder& rec, const char* kan = nullptr,
                             const std::string& pw = {}) {
        MEDIA_PLAYER_HANDLE h =
            MediaPlayer_Create(kan, reinterpret_cast<const unsigned char*>(pw.data()), int(pw.size()));
        if (!h) {
            openError_ = NDF_GetLastError();
            return nullptr;
        }
        EXPECT_EQ(MediaPlayer_SetStatusCallback(h, &Recorder::onStatus, &rec), 0);
        EXPECT_EQ(MediaPlayer_SetCallback(h, nullptr, &Recorder::onVideo, PIX_FMT_RGB32, &rec), 0);
        EXPECT_EQ(MediaPlayer_SetCPUCount(h, 2), 0);
        if (MediaPlayer_OpenFile(h, file.c_str()) != 0) {
            openError_ = NDF_GetLastError();
            EXPECT_EQ(MediaPlayer_Close(h), 0);
            return nullptr;
        }
        handles_.push_back(h);
        return h;
    }

    uint32_t openError_ = 0;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    std::vector<MEDIA_PLAYER_HANDLE> handles_;
    static fs::path* dir_;
};

fs::path* MediaPlayerTest::dir_ = nullptr;

TEST_F(MediaPlayerTest, PicturesArriveInBgraRedThenBlue) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    MEDIA_AUDIO_INFO a{};
    MEDIA_VIDEO_INFO v{};
    ASSERT_EQ(MediaPlayer_GetMediaInfo(h, &a, &v), 0);
    EXPECT_EQ(v.exist, 1);
    EXPECT_EQ(v.w, 160);
    EXPECT_EQ(v.h, 120);
    EXPECT_NEAR(v.fps, 25.0, 0.01);
    EXPECT_NEAR(v.aspect, 160.0 / 120.0, 0.01);
    EXPECT_EQ(a.exist, 1);
    EXPECT_EQ(a.samples, 44100);
    EXPECT_EQ(a.channels, 2);
    EXPECT_NEAR(double(MediaPlayer_GetDuration(h)), 2.0 * kSecond, 0.1 * kSecond);
    EXPECT_EQ(MediaPlayer_GetStatus(h), 0);

    ASSERT_EQ(MediaPlayer_Play(h), 0);
    EXPECT_EQ(MediaPlayer_GetStatus(h), 1);
    Picture first, later;
    ASSERT_TRUE(rec.pictureFrom(0, first));
    ASSERT_TRUE(rec.pictureFrom(kSecond + 200'000, later));
    for (const Picture* p : {&first, &later}) {
        EXPECT_EQ(p->width, 160);
        EXPECT_EQ(p->height, 120);
        EXPECT_EQ(p->pitch, 160 * 4);
        EXPECT_EQ(p->pixFmt, PIX_FMT_RGB32);
        EXPECT_EQ(p->size, 160 * 120 * 4);
    }
    EXPECT_LT(first.ptsUs, 500'000);
    EXPECT_TRUE(isRed(first.at(80, 60))) << int(first.at(80, 60)[2]);
    EXPECT_TRUE(isBlue(later.at(80, 60))) << int(later.at(80, 60)[0]);
    // Pictures come in time order.
    std::lock_guard l(rec.m);
    for (size_t i = 1; i < rec.pictures.size(); ++i)
        EXPECT_GT(rec.pictures[i].ptsUs, rec.pictures[i - 1].ptsUs);
}

// A phone's upright clip: H.264 in MP4 with a quarter turn in its display matrix. The pictures come as
// coded (the top rows red); the turn to show them by is in the video information and every picture.
TEST_F(MediaPlayerTest, TheDisplayMatrixGivesTheAngleOfEveryPicture) {
    for (const auto& [codec, file] : {std::pair{"libx264", "turn%d.mp4"}, std::pair{"mpeg4", "turn%d.mov"}})
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::string(codec) + " " + std::to_string(rotation));
            kivfixtures::ClipOptions opts;
            opts.videoCodec = codec;
            opts.width = 96;
            opts.height = 64;
            opts.seconds = 0.4;
            opts.edgeMarks = true;
            opts.rotation = rotation;
            char name[32];
            std::snprintf(name, sizeof name, file, rotation);
            ASSERT_EQ(kivfixtures::makeClip(path(name), opts), "");
            Recorder& rec = recorder();
            MEDIA_PLAYER_HANDLE h = open(path(name), rec);
            ASSERT_NE(h, nullptr);
            MEDIA_AUDIO_INFO a{};
            MEDIA_VIDEO_INFO v{};
            ASSERT_EQ(MediaPlayer_GetMediaInfo(h, &a, &v), 0);
            EXPECT_EQ(v.angle, rotation);
            EXPECT_EQ(v.w, 96);
            EXPECT_EQ(v.h, 64);
            EXPECT_NEAR(v.aspect, 96.0 / 64.0, 0.01);
            ASSERT_EQ(MediaPlayer_Play(h), 0);
            Picture first;
            ASSERT_TRUE(rec.pictureFrom(0, first));
            EXPECT_EQ(first.angle, rotation);
            EXPECT_TRUE(isRed(first.at(48, 2)));
            EXPECT_TRUE(isBlue(first.at(48, 40)));
        }
}

TEST_F(MediaPlayerTest, PauseAndStopHoldThePositionAndPlayGoesOn) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    Picture p;
    ASSERT_TRUE(rec.pictureFrom(300'000, p));
    struct Step {
        int (*call)(MEDIA_PLAYER_HANDLE);
        int status;
    };
    int64_t held = -1;
    for (const Step s : {Step{&MediaPlayer_Pause, 2}, Step{&MediaPlayer_Stop, 3}}) {
        ASSERT_EQ(s.call(h), 0);
        EXPECT_EQ(MediaPlayer_GetStatus(h), s.status);
        const int64_t t = MediaPlayer_GetPlayTime(h);
        if (held >= 0) {
            EXPECT_EQ(t, held);
        }
        held = t;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(MediaPlayer_GetPlayTime(h), held); // the clock stands still
    }
    EXPECT_GE(held, 300'000);
    rec.clearPictures();
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    EXPECT_EQ(MediaPlayer_GetStatus(h), 1);
    ASSERT_TRUE(rec.pictureFrom(0, p));
    EXPECT_GE(p.ptsUs, held - 40'000); // on from where it stood, not from the start
}

TEST_F(MediaPlayerTest, SoundIsTheToneAndLoudVolumeSaturates) {
    struct Case {
        double volume;
        bool clipped;
    };
    for (const Case c : {Case{1.0, false}, Case{2.0, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.volume);
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MediaPlayer_SetVolTimes(h, c.volume), 0);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        const std::vector<int16_t> s = pullSound(h, 1.5);
        ASSERT_GE(s.size(), size_t(1.5 * 44100) * 2);
        int peak = 0;
        size_t atLimit = 0;
        for (int16_t x : s) {
            peak = std::max(peak, std::abs(int(x)));
            atLimit += (x == 32767 || x == -32768);
        }
        if (c.volume == 0.0) {
            EXPECT_EQ(peak, 0);
            continue;
        }
        // 1 kHz: two sign changes per period; a wrapped sample would add many more.
        EXPECT_NEAR(zeroCrossingsPerSecond(s, 0.25), 2000, 20);
        if (c.clipped) {
            EXPECT_GT(atLimit, s.size() / 5);
        } else {
            EXPECT_EQ(atLimit, 0u);
            EXPECT_GT(peak, 15000);
            EXPECT_LT(peak, 25000);
        }
    }
}

TEST_F(MediaPlayerTest, SpeedKeepsThePitchAndScalesTheLength) {
    for (double speed : {0.1, 0.5, 2.0, 4.0}) {
        SCOPED_TRACE(speed);
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path("tone.mka"), rec);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MediaPlayer_SetSpeed(h, speed), 0);
        unsigned char first[64];
        EXPECT_EQ(MediaPlayer_GetAudioData(h, first, sizeof first), 0); // the device starts before play
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        // Everything the clip gives at this speed, pulled until the end is reported.
        const std::vector<int16_t> all = pullSoundToTheEnd(h, rec, 60s);
        ASSERT_GT(rec.ends(), 0) << "the end was not reported";
        const double seconds = double(all.size() / 2) / 44100;
        EXPECT_NEAR(seconds, 2.0 / speed, 0.1 / speed + 0.05);
        EXPECT_NEAR(crossingRate(all, 0.1 / speed, 1.6 / speed), 2000, 40);
        EXPECT_EQ(MediaPlayer_Close(h), 0);
        handles_.clear();
    }
}

TEST_F(MediaPlayerTest, SeekWhilePausedDeliversTheTargetPicture) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    // The picture shown once opened comes first; after it, each seek while paused brings one picture (a
    // seek's picture counted before it would leave the earlier one to arrive after the next seek).
    Picture opened;
    ASSERT_TRUE(rec.pictureFrom(0, opened));
    ASSERT_EQ(MediaPlayer_Pause(h), 0);
    EXPECT_EQ(MediaPlayer_GetStatus(h), 2);
    // 50 pictures of 40 ms each; the muxer may start them a little after 0.
    rec.clearPictures();
    ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
    Picture start;
    ASSERT_TRUE(rec.pictureFrom(0, start));
    const int64_t first = start.ptsUs;
    ASSERT_LT(first, 50'000);
    auto shownAt = [&](int64_t t) {
        return first + std::clamp<int64_t>((t - first) / 40'000, 0, 49) * 40'000;
    };
    struct Case {
        int64_t target;
        int64_t reported; // what GetPlayTime answers at once
        bool blue;
    };
    const int64_t dur = MediaPlayer_GetDuration(h);
    for (const Case c : {Case{1'500'000, 1'500'000, true}, Case{200'000, 200'000, false},
                         Case{-5 * kSecond, 0, false}, Case{100 * kSecond, dur, true}}) {
        SCOPED_TRACE(c.target);
        rec.clearPictures();
        ASSERT_EQ(MediaPlayer_Seek(h, c.target), 0);
        EXPECT_EQ(MediaPlayer_GetPlayTime(h), c.reported);
        Picture p;
        ASSERT_TRUE(rec.pictureFrom(0, p));
        EXPECT_EQ(p.ptsUs, shownAt(c.reported));
        EXPECT_EQ(isBlue(p.at(80, 60)), c.blue);
        EXPECT_EQ(isRed(p.at(80, 60)), !c.blue);
        EXPECT_EQ(MediaPlayer_GetStatus(h), 2);
        EXPECT_EQ(MediaPlayer_GetPlayTime(h), c.reported);
    }
}

TEST_F(MediaPlayerTest, EndIsReportedOnceAfterTheLastPicture) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
    EXPECT_EQ(MediaPlayer_GetStatus(h), MEDIA_LIVE_STATUS_END);
    EXPECT_EQ(MediaPlayer_GetPlayTime(h), MediaPlayer_GetDuration(h));
    {
        std::lock_guard l(rec.m);
        ASSERT_GT(rec.picturesAtEnd[0], 0u);
        EXPECT_GE(rec.pictures[rec.picturesAtEnd[0] - 1].ptsUs, 1'900'000); // the last picture came first
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rec.ends(), 1u);

    // Played again from the start, it ends once more.
    ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 2; }));
}

TEST_F(MediaPlayerTest, PackageItemPlaysLikeThePlainFile) {
    Recorder& plainRec = recorder();
    Recorder& itemRec = recorder();
    MEDIA_PLAYER_HANDLE plain = open(path("redblue.mkv"), plainRec);
    const std::string kan = path("clip.kiv");
    MEDIA_PLAYER_HANDLE item = open("\\public\\clip.mkv", itemRec, kan.c_str(), "secret");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(MediaPlayer_GetDuration(item), MediaPlayer_GetDuration(plain));
    for (int64_t t : {int64_t(0), int64_t(1'300'000)}) {
        plainRec.clearPictures();
        itemRec.clearPictures();
        ASSERT_EQ(MediaPlayer_Seek(plain, t), 0);
        ASSERT_EQ(MediaPlayer_Seek(item, t), 0);
        // A picture of the earlier position may still be on its way: wait for the target's.
        Picture a, b;
        ASSERT_TRUE(plainRec.pictureFrom(t - 40'000, a));
        ASSERT_TRUE(itemRec.pictureFrom(t - 40'000, b));
        EXPECT_EQ(a.ptsUs, b.ptsUs);
        EXPECT_EQ(a.bytes, b.bytes);
    }
    ASSERT_EQ(MediaPlayer_Seek(item, 0), 0);
    ASSERT_EQ(MediaPlayer_Play(item), 0);
    EXPECT_NEAR(zeroCrossingsPerSecond(pullSound(item, 1.2), 0.1), 2000, 20);
}

TEST_F(MediaPlayerTest, CloseDuringPlaybackLeavesNoCallbackBehind) {
    for (int round = 0; round < 3; ++round) {
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
        ASSERT_NE(h, nullptr);
        handles_.clear();
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        // Closed further on each round: at the picture of 80, 280 and 480 ms (late ones may be skipped on a
        // busy machine, so a picture from that time on).
        Picture p;
        ASSERT_TRUE(rec.pictureFrom((2 + round * 5) * 40'000, p));
        std::thread puller([&] { pullSound(h, 0.2); });
        puller.join();
        ASSERT_EQ(MediaPlayer_Close(h), 0);
        rec.closed = true;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(rec.afterClose, 0);
    }
}

TEST_F(MediaPlayerTest, TracksAreListedAndSwitched) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("tracks.mkv"), rec);
    ASSERT_NE(h, nullptr);
    int n = -1;
    ASSERT_EQ(MediaPlayer_GetAudioTrackInfo(h, nullptr, &n), 0u);
    ASSERT_EQ(n, 2);
    AUDIO_TRACK_INFO at[3]{};
    n = 3;
    ASSERT_EQ(MediaPlayer_GetAudioTrackInfo(h, at, &n), 0u);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(at[0].lang, "eng");
    EXPECT_STREQ(at[1].lang, "fra");
    EXPECT_STREQ(at[0].title, "English");
    EXPECT_STREQ(at[1].title, "Français");
    n = 1; // room for one record: one is written
    AUDIO_TRACK_INFO one{};
    ASSERT_EQ(MediaPlayer_GetAudioTrackInfo(h, &one, &n), 0u);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(one.index, at[0].index);

    SUBTITLE_TRACK_INFO st[2]{};
    n = 2;
    ASSERT_EQ(MediaPlayer_GetSubtitleTrackInfo(h, st, &n), 0u);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(st[0].lang, "eng");

    EXPECT_NE(MediaPlayer_SetSubtitleIndex(h, at[0].index), 0u);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));
    EXPECT_NE(MediaPlayer_SetAudioIndex(h, 99), 0u);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));

    // The second audio track is the 3 kHz tone.
    ASSERT_EQ(MediaPlayer_SetAudioIndex(h, at[1].index), 0u);
    ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    EXPECT_NEAR(zeroCrossingsPerSecond(pullSound(h, 1.2), 0.1), 6000, 60);
}

TEST_F(MediaPlayerTest, TextSubtitlesAreDrawnWhileATrackIsChosen) {
    for (const char* clip : {"tracks.mkv", "srt.mkv"}) {
        SCOPED_TRACE(clip);
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path(clip), rec);
        ASSERT_NE(h, nullptr);
        SUBTITLE_TRACK_INFO st{};
        int n = 1;
        ASSERT_EQ(MediaPlayer_GetSubtitleTrackInfo(h, &st, &n), 0u);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(MediaPlayer_Pause(h), 0);
        Picture shown[2]; // with the track, then with -1
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(MediaPlayer_SetSubtitleIndex(h, i == 0 ? st.index : -1), 0u);
            rec.clearPictures();
            ASSERT_EQ(MediaPlayer_Seek(h, 500'000), 0);
            ASSERT_TRUE(rec.pictureFrom(460'000, shown[i]));
        }
        int changed = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                changed += std::memcmp(shown[0].at(x, y), shown[1].at(x, y), 3) != 0;
        EXPECT_GT(changed, 50);
        for (int y = 0; y < 60; ++y) // the text sits at the bottom
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(std::memcmp(shown[0].at(x, y), shown[1].at(x, y), 3), 0);
        EXPECT_EQ(countGreen(shown[1]), 0);
        if (std::string(clip) == "tracks.mkv") {
            EXPECT_GT(countGreen(shown[0]), 20); // the style's colour
        }
    }
}

// In a clip shown turned, the subtitles are laid out on the turned picture: read across along its bottom,
// wherever that lies on the decoded picture.
TEST_F(MediaPlayerTest, SubtitlesOfATurnedClipStandUprightOnTheShownPicture) {
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        kivfixtures::ClipOptions opts;
        opts.width = 160;
        opts.height = 120;
        opts.seconds = 1.0;
        opts.rotation = rotation;
        opts.subtitles = {kivfixtures::SubtitleLine{0.0, opts.seconds, "Hello there"}};
        opts.subtitleCodec = "mov_text";
        const std::string file = path("subturn" + std::to_string(rotation) + ".mp4");
        ASSERT_EQ(kivfixtures::makeClip(file, opts), "");
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(file, rec);
        ASSERT_NE(h, nullptr);
        SUBTITLE_TRACK_INFO st{};
        int n = 1;
        ASSERT_EQ(MediaPlayer_GetSubtitleTrackInfo(h, &st, &n), 0u);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(MediaPlayer_Pause(h), 0);
        Picture shown[2]; // with the track, then without
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(MediaPlayer_SetSubtitleIndex(h, i == 0 ? st.index : -1), 0u);
            rec.clearPictures();
            ASSERT_EQ(MediaPlayer_Seek(h, 500'000), 0);
            ASSERT_TRUE(rec.pictureFrom(460'000, shown[i]));
        }
        // Where the text changed the picture, in the coordinates of the picture as shown.
        const bool across = rotation % 180 != 0;
        const int W = across ? 120 : 160, H = across ? 160 : 120;
        int left = W, right = -1, top = H, bottom = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                if (std::memcmp(shown[0].at(x, y), shown[1].at(x, y), 3) == 0) continue;
                const int sx = rotation == 90 ? 119 - y : rotation == 180 ? 159 - x : rotation == 270 ? y : x;
                const int sy = rotation == 90 ? x : rotation == 180 ? 119 - y : rotation == 270 ? 159 - x : y;
                left = std::min(left, sx);
                right = std::max(right, sx);
                top = std::min(top, sy);
                bottom = std::max(bottom, sy);
            }
        ASSERT_GE(right, 0) << "no subtitle drawn";
        EXPECT_GT(top, H / 2) << "the text sits at the bottom of the shown picture";
        EXPECT_GT(right - left, 2 * (bottom - top)) << "the text reads across the shown picture";
    }
}

// Rows of the picture that hold anything but its blue: where a subtitle line stands.
int rowsWithText(const Picture& p) {
    int rows = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!isBlue(p.at(x, y))) {
                ++rows;
                break;
            }
    return rows;
}

// A line from 1 s to 2 s over blue. Whatever makes the demuxer read its packet again (a seek back, a
// replay, a change of audio track, the subtitles turned off and on, stop and play) leaves it standing once.
TEST_F(MediaPlayerTest, ASubtitleLineStandsOnceAfterSeeksReplaysAndTrackChanges) {
    for (const char* codec : {"subrip", "ass"}) {
        SCOPED_TRACE(codec);
        kivfixtures::ClipOptions o;
        o.tones = {kivfixtures::ToneTrack{}, kivfixtures::ToneTrack{}};
        o.tones[1].frequency = 3000;
        o.subtitles = {kivfixtures::SubtitleLine{1.0, 2.0, "Hello"}};
        o.subtitleCodec = codec;
        const std::string clip = path(std::string("line-") + codec + ".mkv");
        ASSERT_EQ(kivfixtures::makeClip(clip, o), "");
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(clip, rec);
        ASSERT_NE(h, nullptr);
        SUBTITLE_TRACK_INFO st{};
        AUDIO_TRACK_INFO at[2]{};
        int n = 1, m = 2;
        ASSERT_EQ(MediaPlayer_GetSubtitleTrackInfo(h, &st, &n), 0u);
        ASSERT_EQ(MediaPlayer_GetAudioTrackInfo(h, at, &m), 0u);
        ASSERT_EQ(m, 2);
        ASSERT_EQ(MediaPlayer_SetSubtitleIndex(h, st.index), 0u);
        // Played through once, so the line's packet was read (a line begun before the key picture a seek
        // lands on is drawn only once its packet was read).
        ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
        ASSERT_EQ(MediaPlayer_Pause(h), 0);
        ASSERT_EQ(MediaPlayer_SetSpeed(h, 1.0), 0);
        auto rowsAt = [&](int64_t t) {
            rec.clearPictures();
            EXPECT_EQ(MediaPlayer_Seek(h, t), 0);
            Picture p;
            EXPECT_TRUE(rec.pictureFrom(t - 40'000, p));
            return rowsWithText(p);
        };
        const int once = rowsAt(1'500'000);
        ASSERT_GT(once, 5);
        ASSERT_LT(once, 60);
        struct Step {
            const char* what;
            std::function<void()> run;
        };
        const Step steps[] = {
            {"a seek back before the line", [&] { rowsAt(900'000); }},
            {"a replay after the end",
             [&] {
                 const size_t ends = rec.ends();
                 ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
                 ASSERT_EQ(MediaPlayer_Play(h), 0);
                 ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() > ends; }));
                 ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
                 ASSERT_EQ(MediaPlayer_Pause(h), 0);
                 ASSERT_EQ(MediaPlayer_SetSpeed(h, 1.0), 0);
             }},
            {"a change of audio track",
             [&] {
                 ASSERT_EQ(MediaPlayer_SetAudioIndex(h, at[1].index), 0u);
                 ASSERT_EQ(MediaPlayer_SetAudioIndex(h, at[0].index), 0u);
             }},
            {"the subtitles off and on",
             [&] {
                 ASSERT_EQ(MediaPlayer_SetSubtitleIndex(h, -1), 0u);
                 rowsAt(900'000);
                 ASSERT_EQ(MediaPlayer_SetSubtitleIndex(h, st.index), 0u);
             }},
            {"stop and play",
             [&] {
                 rowsAt(900'000);
                 ASSERT_EQ(MediaPlayer_Play(h), 0);
                 ASSERT_EQ(MediaPlayer_Stop(h), 0);
                 ASSERT_EQ(MediaPlayer_Play(h), 0);
                 ASSERT_EQ(MediaPlayer_Pause(h), 0);
             }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            for (int i = 0; i < 3; ++i)
                step.run();
            EXPECT_EQ(rowsAt(1'500'000), once);
        }
        rec.clearPictures();
        ASSERT_EQ(MediaPlayer_Seek(h, 500'000), 0);
        Picture before; // red, without the line
        ASSERT_TRUE(rec.pictureFrom(460'000, before));
        EXPECT_EQ(countGreen(before), 0);
    }
}

// The clock is the sound the device plays now: what a pull handed over plays from that moment for as long
// as it lasts, so right after a pull the clock is at the pull's first sample, not past its last one (the
// buffer the device asked for is still to be heard), and with no pull after it the clock stands at its end.
TEST_F(MediaPlayerTest, TheClockIsTheSoundTheDevicePlaysNow) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("tone.mka"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    constexpr int kBytes = 16384; // 93 ms of sound
    constexpr int64_t kLengthUs = int64_t(kBytes / 4) * kSecond / 44100;
    std::vector<unsigned char> buf(kBytes);
    int64_t frames = 0; // sound handed over so far (the clip's sound starts at 0)
    int checked = 0;
    bool waited = false;
    // A busy machine may hold the test up between a pull and a reading of the clock: each reading is bound
    // by the time since just before the pull, and one that took as long as the player waits for the next
    // pull before it goes on without the sound (half a second) says nothing.
    constexpr auto kFresh = 400ms;
    using Clock = std::chrono::steady_clock;
    auto microsecondsSince = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
    };
    const auto deadline = Clock::now() + 60s;
    while ((checked < 5 || !waited) && Clock::now() < deadline) {
        const auto pulled = Clock::now();
        const int n = MediaPlayer_GetAudioData(h, buf.data(), kBytes);
        const int64_t now = MediaPlayer_GetPlayTime(h);
        const int64_t sincePull = microsecondsSince(pulled);
        const int64_t startUs = frames * kSecond / 44100;
        frames += std::max(n, 0) / 4;
        const int64_t handedUs = frames * kSecond / 44100;
        if (n != kBytes) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        if (sincePull >= std::chrono::microseconds(kFresh).count()) continue;
        ++checked;
        EXPECT_GE(now, startUs - 1) << "pull " << checked;
        EXPECT_LE(now, startUs + std::min(sincePull, kLengthUs) + 2) // rounded to microseconds
            << "pull " << checked << ": the clock ran past the sound played since the pull";
        if (checked >= 3 && !waited) {
            // No pull for longer than the sound lasts: the clock waits at its end.
            std::this_thread::sleep_for(std::chrono::microseconds(kLengthUs + 60'000));
            const int64_t later = MediaPlayer_GetPlayTime(h);
            if (microsecondsSince(pulled) >= std::chrono::microseconds(kFresh).count()) continue;
            waited = true;
            EXPECT_NEAR(double(later), double(handedUs), 2.0);
        }
    }
    EXPECT_GE(checked, 5);
    EXPECT_TRUE(waited);
}

TEST_F(MediaPlayerTest, AudioOnlyPlaysAndEnds) {
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("tone.mka"), rec);
    ASSERT_NE(h, nullptr);
    MEDIA_AUDIO_INFO a{};
    MEDIA_VIDEO_INFO v{};
    ASSERT_EQ(MediaPlayer_GetMediaInfo(h, &a, &v), 0);
    EXPECT_EQ(v.exist, 0);
    EXPECT_EQ(a.exist, 1);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    EXPECT_NEAR(zeroCrossingsPerSecond(pullSound(h, 1.2), 0.1), 2000, 20);
    std::atomic<bool> done{false};
    std::thread device([&] {
        unsigned char buf[4096];
        while (!done) {
            MediaPlayer_GetAudioData(h, buf, sizeof buf);
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
    done = true;
    device.join();
    EXPECT_EQ(MediaPlayer_GetStatus(h), MEDIA_LIVE_STATUS_END);
    EXPECT_TRUE(rec.pictures.empty());
}

TEST_F(MediaPlayerTest, OpenFailuresSetTheirCodes) {
    const std::string kan = path("clip.kiv");
    struct Case {
        std::string file;
        std::string kan; // empty: a plain file
        std::string password;
        uint32_t code;
    };
    const Case cases[] = {
        {path("missing.mp4"), "", "", NDF_ERR_IO},
        {path("notmedia.bin"), "", "", NDF_ERR_MEDIA_OPEN},
        {dir_->string(), "", "", NDF_ERR_NOT_A_FILE}, // a folder
        {"\\public\\nothere.mp4", kan, "secret", NDF_ERR_NO_SUCH_ITEM},
        {"\\public\\clip.mkv", kan, "wrong", NDF_ERR_WRONG_PASSWORD},
        {"\\public\\clip.mkv", path("missing.kiv"), "", NDF_ERR_IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Recorder& rec = recorder();
        EXPECT_EQ(open(c.file, rec, c.kan.empty() ? nullptr : c.kan.c_str(), c.password), nullptr);
        EXPECT_EQ(openError_, c.code);
    }
}

TEST_F(MediaPlayerTest, DamagedClipsPlayWhatTheyHoldAndEnd) {
    std::ifstream in(path("redblue.mkv"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cut = bytes.substr(0, bytes.size() * 6 / 10);
    std::string noisy = bytes;
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 97)
        noisy[i] = char(noisy[i] ^ 0x5A);
    for (const auto& [name, content] : {std::pair{"cut.mkv", cut}, std::pair{"noisy.mkv", noisy}}) {
        SCOPED_TRACE(name);
        std::ofstream(path(name), std::ios::binary) << content;
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path(name), rec);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
        std::lock_guard l(rec.m);
        EXPECT_FALSE(rec.pictures.empty());
    }
}

// Two encodes joined byte by byte (`cat a.ts b.ts`): 320 x 240 red for a second, then 640 x 360 blue.
// The second part's timestamps go on from the first's, or start again as a second recording's do.
TEST_F(MediaPlayerTest, AStreamThatChangesItsPictureSizeShowsEachPartAtItsSize) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "timestamps start again" : "timestamps go on");
        kivfixtures::ClipOptions a;
        a.videoCodec = "libx264";
        a.width = 320;
        a.height = 240;
        a.seconds = 1.0;
        kivfixtures::ClipOptions b = a;
        b.width = 640;
        b.height = 360;
        b.startSeconds = restart ? 0.0 : 1.0;
        b.blueFrom = 0.0;
        const std::string clip = path(restart ? "sizes-restart.ts" : "sizes.ts");
        ASSERT_EQ(kivfixtures::joinClips(clip, {a, b}), "");
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(clip, rec);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
        std::lock_guard l(rec.m);
        ASSERT_FALSE(rec.pictures.empty());
        int large = 0;
        for (const Picture& p : rec.pictures) {
            SCOPED_TRACE(p.ptsUs);
            ASSERT_EQ(p.size, p.width * p.height * 4);
            ASSERT_EQ(p.pitch, p.width * 4);
            const bool second = p.width == 640;
            if (second) {
                EXPECT_EQ(p.height, 360);
                ++large;
            } else {
                EXPECT_EQ(p.width, 320);
                EXPECT_EQ(p.height, 240);
                EXPECT_EQ(large, 0) << "the first part after the second";
            }
            // The whole picture is the part's colour: the new picture, not the old one's remains.
            for (const auto& [x, y] :
                 {std::pair{2, 2}, {p.width / 2, p.height / 2}, {p.width - 3, p.height - 3}})
                EXPECT_TRUE(second ? isBlue(p.at(x, y)) : isRed(p.at(x, y))) << x << "," << y;
        }
        // Late pictures may be skipped on a busy machine, never the first or the last: the clip's first
        // picture is of the first part, its last one of the second.
        EXPECT_LT(rec.pictures.front().ptsUs, 40'000);
        EXPECT_EQ(rec.pictures.front().width, 320);
        EXPECT_EQ(rec.pictures.back().ptsUs, 1'960'000);
        EXPECT_EQ(rec.pictures.back().width, 640);
        // The pictures come in time order across the join.
        for (size_t i = 1; i < rec.pictures.size(); ++i)
            EXPECT_GT(rec.pictures[i].ptsUs, rec.pictures[i - 1].ptsUs);
        EXPECT_NEAR(double(MediaPlayer_GetPlayTime(h)), 2.0 * kSecond, 0.1 * kSecond);
    }
}

// Two recordings joined byte by byte, the second one's times starting again (each made from 0): played
// on as one, sound and pictures, 2 s long once read; then sought within either part.
TEST_F(MediaPlayerTest, JoinedRecordingsWhoseTimesStartAgainPlayOnAsOne) {
    kivfixtures::ClipOptions a;
    a.videoCodec = "libx264";
    a.width = 320;
    a.height = 240;
    a.seconds = 1.0;
    a.tones = {kivfixtures::ToneTrack{}};
    kivfixtures::ClipOptions b = a;
    b.width = 640;
    b.height = 360;
    b.blueFrom = 0.0;
    b.tones[0].frequency = 3000;
    ASSERT_EQ(kivfixtures::joinClips(path("joined.ts"), {a, b}), "");
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("joined.ts"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    const std::vector<int16_t> sound = pullSoundToTheEnd(h, rec);
    ASSERT_EQ(rec.ends(), 1u);
    EXPECT_NEAR(double(sound.size() / 2) / 44100, 2.0, 0.1);
    EXPECT_NEAR(crossingRate(sound, 0.2, 0.6), 2000, 60); // the first part's 1 kHz
    EXPECT_NEAR(crossingRate(sound, 1.2, 0.6), 6000, 60); // then the second part's 3 kHz
    EXPECT_NEAR(double(MediaPlayer_GetDuration(h)), 2.0 * kSecond, 0.1 * kSecond);
    {
        std::lock_guard l(rec.m);
        for (size_t i = 1; i < rec.pictures.size(); ++i)
            EXPECT_GT(rec.pictures[i].ptsUs, rec.pictures[i - 1].ptsUs);
    }
    ASSERT_EQ(MediaPlayer_Pause(h), 0);
    struct Case {
        int64_t target;
        int width;
        bool blue;
    };
    for (const Case c : {Case{1'500'000, 640, true}, Case{300'000, 320, false}, Case{1'100'000, 640, true}}) {
        SCOPED_TRACE(c.target);
        rec.clearPictures();
        ASSERT_EQ(MediaPlayer_Seek(h, c.target), 0);
        Picture p;
        ASSERT_TRUE(rec.pictureFrom(0, p));
        EXPECT_NEAR(double(p.ptsUs), double(c.target), 0.35 * kSecond); // sought by bytes: near it
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(c.blue ? isBlue(p.at(p.width / 2, p.height / 2)) : isRed(p.at(p.width / 2, p.height / 2)),
                  true);
    }
}

// MPEG-TS as encoders write it by default: B-frames, a key picture every 250, the streams starting at 1.4 s,
// sound muxed ahead of the pictures. Every picture shows its number, so a picture tells where it lies.
// Played from a seek to 0 (as the window starts media) it shows picture 0 on; a seek to t shows the picture
// due at t; the time the player reports agrees with the picture. Also across two recordings joined byte by
// byte, the second at another size with its times starting again, and for an item inside a package.
TEST_F(MediaPlayerTest, MpegTsShowsThePictureDueAtEverySeek) {
    struct Case {
        const char* name;
        std::string video;
        int bFrames;
        std::string audio;
        double seconds; // of each part
        bool joined;
        bool packaged;
    };
    const std::vector<Case> cases = {
        {"H.264 with B-frames, AAC, 8 s", "libx264", 3, "aac", 8, false, false},
        {"H.264 without B-frames, 8 s", "libx264", 0, "aac", 8, false, false},
        {"H.264 with B-frames, 2 s", "libx264", 3, "aac", 2, false, false},
        {"H.264 with B-frames, 20 s", "libx264", 3, "aac", 20, false, false},
        {"HEVC with B-frames, 8 s", "libx265", 3, "aac", 8, false, false},
        {"MPEG-2 with B-frames, MP2 sound, 8 s", "mpeg2video", 2, "mp2", 8, false, false},
        {"two recordings of 4 s joined, the second larger, its times starting again", "libx264", 3, "aac", 4,
         true, false},
        {"a package item", "libx264", 3, "aac", 8, false, true},
    };
    constexpr int64_t kFrame = 40'000;
    // A case that fails stops there; the next one goes on.
    auto check = [&](const Case& c) {
        kivfixtures::ClipOptions o;
        o.videoCodec = c.video;
        o.bFrames = c.bFrames;
        o.keyInterval = 250;
        o.muxDelay = 0.7;
        o.counter = true;
        o.redThenBlue = false;
        o.seconds = c.seconds;
        o.tones = {kivfixtures::ToneTrack{}};
        o.audioCodec = c.audio;
        const std::string clip = path("clip.ts");
        const int parts = c.joined ? 2 : 1;
        int64_t length = 0;
        if (c.joined) {
            kivfixtures::ClipOptions b = o;
            b.width = 320;
            b.height = 240;
            b.counterFrom = static_cast<int>(o.seconds * o.fps);
            ASSERT_EQ(kivfixtures::joinClips(clip, {o, b}), "");
        } else {
            ASSERT_EQ(kivfixtures::makeClip(clip, o), "");
        }
        length = static_cast<int64_t>(parts * c.seconds * kSecond);
        std::string kan;
        if (c.packaged) {
            kan = path("ts.kiv");
            ASSERT_EQ(kivfixtures::putInPackage(clip, kan, "clip.ts", "pw"), "");
        }
        // The number a picture shows, and the one due at its time.
        auto number = [](const Picture& p) {
            return kivfixtures::readCounter(p.bytes.data(), p.width, p.height);
        };
        // The sound may start a little before the first picture, which then lies at first.
        int64_t first = 0;
        auto due = [&](const Picture& p) {
            return static_cast<int>((p.ptsUs - first + kFrame / 2) / kFrame);
        };
        auto dueAt = [&](int64_t t) { return static_cast<int>(std::max<int64_t>(t - first, 0) / kFrame); };

        // Opened, played and sought to 0 as the window starts media, with the log on.
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = nullptr;
        std::string log;
        ::setenv("HXKERNEL_LOG", "1", 1);
        {
            StderrCapture capture;
            h = c.packaged ? open("\\public\\clip.ts", rec, kan.c_str(), "pw") : open(clip, rec);
            if (h && MediaPlayer_Play(h) == 0 && MediaPlayer_Seek(h, 0) == 0)
                rec.waitFor([&] { return rec.pictures.size() >= 10; });
            log = capture.text();
        }
        ::unsetenv("HXKERNEL_LOG");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MediaPlayer_Pause(h), 0);
        // Times start again only where two recordings were joined, and only that is told; nothing but the
        // library's log reaches the terminal.
        EXPECT_EQ(log.find("the times start again") != std::string::npos, c.joined) << log;
        for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
            EXPECT_EQ(log.compare(at, 13, "libHXKernel: "), 0) << log.substr(at, log.find('\n', at) - at);
            if (log.find('\n', at) == std::string::npos) break;
        }
        {
            std::lock_guard l(rec.m);
            ASSERT_FALSE(rec.pictures.empty());
            first = rec.pictures.front().ptsUs;
            EXPECT_LT(first, kFrame);
            EXPECT_EQ(number(rec.pictures.front()), 0);
            for (const Picture& p : rec.pictures)
                EXPECT_EQ(number(p), due(p)) << "the picture at " << p.ptsUs << " us";
        }
        // The length: to the end of the last picture, or of the sound where it runs on a little.
        const int64_t duration = MediaPlayer_GetDuration(h);
        EXPECT_NEAR(double(duration), double(first + length), double(kFrame));

        // Sought while paused: the picture due at the target, and the target as the time. A picture the
        // delivery handed over as the pause came is let arrive first: a seek to 0 and its picture, numbered
        // 0 (the one on its way has a later number), come after it.
        rec.clearPictures();
        ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
        ASSERT_TRUE(rec.waitFor([&] {
            return std::any_of(rec.pictures.begin(), rec.pictures.end(),
                               [&](const Picture& p) { return number(p) == 0; });
        }));
        std::vector<int64_t> targets = {0, kSecond, 5 * kSecond, kSecond + kFrame / 2};
        if (c.seconds < 5) targets = {0, kSecond, length - kSecond / 2, kSecond + kFrame / 2};
        for (const int64_t t : targets) {
            SCOPED_TRACE(t);
            rec.clearPictures();
            ASSERT_EQ(MediaPlayer_Seek(h, t), 0);
            Picture p;
            ASSERT_TRUE(rec.pictureFrom(0, p));
            EXPECT_EQ(number(p), dueAt(t));
            EXPECT_EQ(due(p), dueAt(t));
            EXPECT_EQ(MediaPlayer_GetPlayTime(h), t);
            EXPECT_EQ(p.width, c.joined && t >= c.seconds * kSecond ? 320 : 160);
        }
        // Played on from a seek to 0, the pictures keep their numbers to the end, which comes once. A short
        // clip plays at its own speed. Late pictures may be skipped on a busy machine, never the first or
        // the last.
        rec.clearPictures();
        const bool short_ = length <= 2 * kSecond;
        ASSERT_EQ(MediaPlayer_SetSpeed(h, short_ ? 1.0 : 4.0), 0);
        ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }, 30s));
        {
            std::lock_guard l(rec.m);
            ASSERT_FALSE(rec.pictures.empty());
            EXPECT_EQ(number(rec.pictures.front()), 0);
            int last = -1;
            for (const Picture& p : rec.pictures) {
                EXPECT_EQ(number(p), due(p)) << "the picture at " << p.ptsUs << " us";
                EXPECT_GT(number(p), last);
                last = number(p);
            }
            EXPECT_EQ(last, static_cast<int>(length / kFrame) - 1);
        }
        EXPECT_EQ(MediaPlayer_GetPlayTime(h), duration);
        // Every picture of a short clip can be shown: each sought to while paused.
        if (short_) {
            // Played to its end, no picture is on its way.
            ASSERT_EQ(MediaPlayer_Pause(h), 0);
            for (int k = 0; k < static_cast<int>(length / kFrame); ++k) {
                SCOPED_TRACE("picture " + std::to_string(k));
                const int64_t t = first + k * kFrame + kFrame / 2;
                rec.clearPictures();
                ASSERT_EQ(MediaPlayer_Seek(h, t), 0);
                Picture p;
                ASSERT_TRUE(rec.pictureFrom(0, p));
                EXPECT_EQ(number(p), k);
                EXPECT_EQ(due(p), k);
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// Raw H.264 carries no times at all: its pictures follow each other one frame apart, in order.
TEST_F(MediaPlayerTest, AStreamWithoutTimesIsTimedByItsFrameRate) {
    kivfixtures::ClipOptions o;
    o.videoCodec = "libx264";
    o.bFrames = 2;
    ASSERT_EQ(kivfixtures::makeClip(path("raw.h264"), o), "");
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("raw.h264"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_SetSpeed(h, 2.0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 1; }));
    {
        std::lock_guard l(rec.m);
        // Late pictures may be skipped on a busy machine, never the first or the last.
        ASSERT_FALSE(rec.pictures.empty());
        EXPECT_EQ(rec.pictures.front().ptsUs, 0);
        for (const Picture& p : rec.pictures) {
            EXPECT_EQ(p.ptsUs % 40'000, 0) << p.ptsUs;
            EXPECT_TRUE(p.ptsUs < kSecond ? isRed(p.at(80, 60)) : isBlue(p.at(80, 60))) << p.ptsUs;
        }
        for (size_t i = 1; i < rec.pictures.size(); ++i)
            EXPECT_GT(rec.pictures[i].ptsUs, rec.pictures[i - 1].ptsUs);
        EXPECT_EQ(rec.pictures.back().ptsUs, 49 * 40'000);
    }
    EXPECT_EQ(MediaPlayer_GetDuration(h), 2 * kSecond); // the pictures told the length
    // Played again from the start (sought by its bytes), it shows the first picture and ends again.
    rec.clearPictures();
    ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    EXPECT_TRUE(rec.waitFor([&] { return rec.picturesAtEnd.size() == 2; }));
    Picture first;
    ASSERT_TRUE(rec.pictureFrom(0, first));
    EXPECT_EQ(first.ptsUs, 0);
    EXPECT_TRUE(isRed(first.at(80, 60)));
}

// A package item with one changed byte in a block in its middle: the block fails authentication, is
// skipped (logged once), and the item plays on to its real end.
TEST_F(MediaPlayerTest, ADamagedBlockInAPackageItemIsPlayedOverToTheEnd) {
    kivfixtures::ClipOptions o;
    o.redThenBlue = false;
    o.seconds = 6.0;
    o.tones = {kivfixtures::ToneTrack{}};
    ASSERT_EQ(kivfixtures::makeClip(path("long.mkv"), o), "");
    const std::string kan = path("damaged.kiv");
    ASSERT_EQ(kivfixtures::putInPackage(path("long.mkv"), kan, "clip.mkv"), "");
    // The item's blocks of 16 KiB follow the 12652 header bytes, each with its 16-byte tag.
    const uint64_t blocks = (fs::file_size(path("long.mkv")) + 16383) / 16384;
    ASSERT_GE(blocks, 8u);
    {
        std::fstream f(kan, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(12652 + (blocks / 2) * (16384 + 16) + 5000));
        char c = 0;
        f.read(&c, 1);
        f.seekp(-1, std::ios::cur);
        c = char(c ^ 0x40);
        f.write(&c, 1);
    }
    ::setenv("HXKERNEL_LOG", "stderr", 1);
    StderrCapture capture;
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open("\\public\\clip.mkv", rec, kan.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    const bool finished = rec.waitFor([&] { return !rec.statuses.empty(); });
    const std::string log = capture.text();
    ::unsetenv("HXKERNEL_LOG");
    ASSERT_TRUE(finished);
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.statuses, (std::vector<std::pair<int, int>>{{MEDIA_LIVE_STATUS_END, 0}}));
    ASSERT_FALSE(rec.pictures.empty());
    EXPECT_GE(rec.pictures.back().ptsUs, 5'800'000); // on past the damage, to the last picture
    const std::string line = "failed its check";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged more than once:\n" << log;
}

// A file that cannot be read on (here: cut shorter while it plays) stops with status 7 and the failure's
// code, never with the end's 6, for a plain file and for a package.
TEST_F(MediaPlayerTest, AReadFailureMidFileStopsWithAnErrorNotTheEnd) {
    kivfixtures::ClipOptions o;
    o.redThenBlue = false;
    o.seconds = 12.0;
    o.tones = {kivfixtures::ToneTrack{}};
    ASSERT_EQ(kivfixtures::makeClip(path("twelve.mkv"), o), "");
    ASSERT_EQ(kivfixtures::putInPackage(path("twelve.mkv"), path("twelve.kiv"), "clip.mkv"), "");
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package ? "package item" : "plain file");
        const std::string file = path(package ? "cut.kiv" : "cut-later.mkv");
        fs::copy_file(path(package ? "twelve.kiv" : "twelve.mkv"), file,
                      fs::copy_options::overwrite_existing);
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = package ? open("\\public\\clip.mkv", rec, file.c_str()) : open(file, rec);
        ASSERT_NE(h, nullptr);
        // Opened, the demuxer reads a few seconds ahead; the rest of the file goes.
        fs::resize_file(file, fs::file_size(file) / 2);
        ASSERT_EQ(MediaPlayer_SetSpeed(h, 4.0), 0);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(rec.waitFor([&] { return !rec.statuses.empty(); }));
        std::this_thread::sleep_for(100ms);
        std::lock_guard l(rec.m);
        EXPECT_EQ(rec.statuses, (std::vector<std::pair<int, int>>{{MEDIA_LIVE_STATUS_ERROR, NDF_ERR_IO}}));
        EXPECT_EQ(MediaPlayer_GetStatus(h), MEDIA_LIVE_STATUS_ERROR);
        ASSERT_FALSE(rec.pictures.empty());
        EXPECT_GT(rec.pictures.back().ptsUs, 2 * kSecond);  // what was read played
        EXPECT_LT(rec.pictures.back().ptsUs, 10 * kSecond); // not to the end
        EXPECT_LT(MediaPlayer_GetPlayTime(h), 10 * kSecond);
    }
}

TEST_F(MediaPlayerTest, PlaylistsReachNoOtherFile) {
    const std::string target = path("redblue.mkv");
    const std::string lists[][2] = {
        {"list.ffconcat", "ffconcat version 1.0\nfile 'redblue.mkv'\n"},
        {"abs.ffconcat", "ffconcat version 1.0\nfile '" + target + "'\n"},
        {"list.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nfile://" + target + "\n#EXT-X-ENDLIST\n"},
        {"net.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l[0]);
        std::ofstream(path(l[0])) << l[1];
        Recorder& rec = recorder();
        EXPECT_EQ(open(path(l[0]), rec), nullptr);
        EXPECT_EQ(openError_, uint32_t(NDF_ERR_MEDIA_OPEN));
    }
}

TEST_F(MediaPlayerTest, BadHandlesAndArgumentsAreRefused) {
    int count = 0;
    unsigned char buf[16];
    EXPECT_EQ(MediaPlayer_Play(nullptr), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));
    EXPECT_NE(MediaPlayer_Pause(nullptr), 0);
    EXPECT_NE(MediaPlayer_Stop(nullptr), 0);
    EXPECT_NE(MediaPlayer_Seek(nullptr, 0), 0);
    EXPECT_NE(MediaPlayer_SetVolTimes(nullptr, 1), 0);
    EXPECT_NE(MediaPlayer_SetSpeed(nullptr, 1), 0);
    EXPECT_NE(MediaPlayer_SetCPUCount(nullptr, 1), 0);
    EXPECT_NE(MediaPlayer_OpenFile(nullptr, "x"), 0);
    EXPECT_NE(MediaPlayer_GetMediaInfo(nullptr, nullptr, nullptr), 0);
    EXPECT_LT(MediaPlayer_GetStatus(nullptr), 0);
    EXPECT_EQ(MediaPlayer_GetPlayTime(nullptr), 0);
    EXPECT_EQ(MediaPlayer_GetDuration(nullptr), 0);
    EXPECT_NE(MediaPlayer_GetAudioTrackInfo(nullptr, nullptr, &count), 0u);
    EXPECT_NE(MediaPlayer_GetSubtitleTrackInfo(nullptr, nullptr, &count), 0u);
    EXPECT_NE(MediaPlayer_SetAudioIndex(nullptr, 0), 0u);
    EXPECT_NE(MediaPlayer_SetSubtitleIndex(nullptr, -1), 0u);
    EXPECT_EQ(MediaPlayer_GetAudioData(nullptr, buf, sizeof buf), -1);
    EXPECT_NE(MediaPlayer_Close(nullptr), 0);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));

    // Before a file is open, and with arguments that make no sense.
    MEDIA_PLAYER_HANDLE h = MediaPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MediaPlayer_Play(h), int(NDF_ERR_MEDIA_STATE));
    EXPECT_EQ(MediaPlayer_OpenFile(h, nullptr), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(MediaPlayer_OpenFile(h, path("notmedia.bin").c_str()), int(NDF_ERR_MEDIA_OPEN));
    EXPECT_EQ(MediaPlayer_OpenFile(h, path("redblue.mkv").c_str()), int(NDF_ERR_MEDIA_STATE));
    EXPECT_EQ(MediaPlayer_SetCPUCount(h, 0), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(MediaPlayer_SetCallback(h, nullptr, &Recorder::onVideo, 1005, nullptr),
              int(NDF_ERR_UNSUPPORTED));
    EXPECT_EQ(MediaPlayer_Close(h), 0);
    EXPECT_EQ(MediaPlayer_Create("x.kiv", nullptr, 5), nullptr);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));

    Recorder& rec = recorder();
    h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MediaPlayer_SetSpeed(h, std::nan("")), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(MediaPlayer_SetVolTimes(h, std::nan("")), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(MediaPlayer_GetAudioTrackInfo(h, nullptr, nullptr), unsigned(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(MediaPlayer_SetCallback(h, nullptr, &Recorder::onVideo, PIX_FMT_RGB32, &rec),
              int(NDF_ERR_MEDIA_STATE));
    // Paused: the render thread gets silence.
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(MediaPlayer_GetAudioData(h, buf, sizeof buf), 0);
    for (unsigned char b : buf)
        EXPECT_EQ(b, 0);
}

#if defined(__SANITIZE_THREAD__)
#define KIV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIV_UNDER_TSAN 1
#endif
#endif

TEST_F(MediaPlayerTest, SoundKeepsToItsTimestampsWhenItStartsLateOrHasAGap) {
#ifdef KIV_UNDER_TSAN
    GTEST_SKIP() << "measured in real time; under ThreadSanitizer four players cannot keep up with it";
#endif
    using kivfixtures::Span;
    struct Case {
        const char* clip;
        std::vector<Span> sound; // where the audio stream has sound
        double seconds;
        bool seekFirst; // played after a seek to 0
    };
    const Case cases[] = {
        {"late028.mkv", {{0.28, 2.0}}, 2.0, false},
        {"late150.mkv", {{1.5, 3.0}}, 3.0, false},
        {"late150.mkv", {{1.5, 3.0}}, 3.0, true},
        {"gap.mkv", {{0.0, 2.0}, {3.98, 6.0}}, 6.0, false},
    };
    struct Run {
        const Case* c;
        kivfixtures::ToneTrack tone;
        Recorder* rec;
        MEDIA_PLAYER_HANDLE h;
        std::unique_ptr<Device> device;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        kivfixtures::ClipOptions opts;
        opts.seconds = c.seconds;
        kivfixtures::ToneTrack tone;
        tone.spans = c.sound;
        tone.pulseEvery = 0.25;
        opts.tones = {tone};
        if (!fs::exists(path(c.clip))) {
            ASSERT_EQ(kivfixtures::makeClip(path(c.clip), opts), "");
        }
        Recorder& rec = recorder();
        MEDIA_PLAYER_HANDLE h = open(path(c.clip), rec);
        ASSERT_NE(h, nullptr);
        if (c.seekFirst) {
            ASSERT_EQ(MediaPlayer_Seek(h, 0), 0);
        }
        runs.push_back(Run{&c, tone, &rec, h, nullptr});
    }
    // All play at once, each with its own device, as the engine plays them. Until they end, the time each
    // player tells is read again and again, with the moments just before and after each reading.
    struct Reading {
        Device::Clock::time_point before, after;
        int64_t playTime;
    };
    std::vector<std::vector<Reading>> readings(runs.size());
    for (Run& r : runs) {
        ASSERT_EQ(MediaPlayer_Play(r.h), 0);
        r.device = std::make_unique<Device>(r.h);
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (bool playing = true; playing && std::chrono::steady_clock::now() < deadline;) {
        playing = false;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].rec->ends() > 0) continue;
            playing = true;
            Reading reading;
            reading.before = Device::Clock::now();
            reading.playTime = MediaPlayer_GetPlayTime(runs[i].h);
            reading.after = Device::Clock::now();
            readings[i].push_back(reading);
        }
        std::this_thread::sleep_for(3ms);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.device->stop();
        SCOPED_TRACE(std::string(r.c->clip) + (r.c->seekFirst ? " after a seek to 0" : ""));
        EXPECT_GT(r.rec->ends(), 0u) << "the end was not reported";
        std::lock_guard l(r.rec->m);
        const auto& pictures = r.rec->pictures;
        ASSERT_FALSE(pictures.empty());
        // The muxer may move every timestamp by the same amount; the first picture shown is the clip's first.
        // Late pictures may be skipped on a busy machine, never the first or the last.
        const int64_t shift = pictures[0].ptsUs;
        EXPECT_EQ(pictures.back().ptsUs - shift, int64_t(r.c->seconds * kSecond) - 40'000);
        // Each pulse heard tells which media time the sound pulled at that point belongs to.
        const std::vector<double> times = kivfixtures::pulseTimes(r.tone, r.c->seconds);
        const std::vector<int64_t> onsets = pulseOnsets(r.device->sound());
        EXPECT_EQ(onsets.size(), times.size());
        if (onsets.size() != times.size()) continue;
        // The sound handed over keeps to its timestamps: a gap was filled with silence, so the pulses lie as
        // far apart in the sound as in the media. (Sound from before the device's first pull may have been
        // dropped: the time the player tells, below, shows where the sound starts.)
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR(double(onsets[k] - onsets[0]) / 44100, times[k] - times[0], 0.005) << "pulse " << k;
        auto soundTime = [&](int64_t frames) {
            size_t best = 0;
            for (size_t k = 1; k < onsets.size(); ++k)
                if (std::abs(onsets[k] - frames) < std::abs(onsets[best] - frames)) best = k;
            return times[best] + double(frames - onsets[best]) / 44100;
        };
        // The time the player told is that of the sound heard then, however long the reading took (a busy
        // machine may hold a reading up: the sound heard just before and just after it bound it).
        const int64_t soundFrames = int64_t(r.device->sound().size() / 2);
        size_t compared = 0;
        for (const Reading& reading : readings[i]) {
            const int64_t from = r.device->heardAt(reading.before, true),
                          to = r.device->heardAt(reading.after);
            if (from == 0 || to >= soundFrames) continue; // before the sound, or past its end
            ++compared;
            const double told = double(reading.playTime - shift) / kSecond;
            EXPECT_GE(told, soundTime(from) - 0.005) << "the player's time behind the sound heard";
            EXPECT_LE(told, soundTime(to) + 0.005) << "the player's time ahead of the sound heard";
        }
        EXPECT_GT(compared, 10u);
        // Pictures come in time order (the first one twice where the seek to 0 came after the opening's),
        // and none before its sound is heard (a picture held up by a busy machine comes late; how late
        // pictures come is measured by bench/avsync_bench).
        for (size_t k = 0; k < pictures.size(); ++k) {
            const Picture& p = pictures[k];
            if (k > 0) {
                EXPECT_GE(p.ptsUs, pictures[k - 1].ptsUs);
            }
            const double offset = double(p.ptsUs - shift) / kSecond - soundTime(r.device->heardAt(p.arrived));
            EXPECT_LE(offset, 0.045) << "the picture at " << p.ptsUs << " us came before its sound";
        }
    }
}

TEST_F(MediaPlayerTest, AnEstimatedLengthHoldsNeitherThePositionNorTheSeek) {
    // 1 s at 384 kbit/s, then 9 s at 64: a length guessed from the first bit rate is far too short.
    ASSERT_EQ(kivfixtures::makeHeaderlessMpegAudio(path("vbr.mp2"), {{1.0, 384}, {9.0, 64}}), "");
    Recorder& rec = recorder();
    MEDIA_PLAYER_HANDLE h = open(path("vbr.mp2"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_LT(MediaPlayer_GetDuration(h), 6 * kSecond); // the guess the fixture is made for
    ASSERT_EQ(MediaPlayer_Seek(h, 8 * kSecond), 0);
    EXPECT_EQ(MediaPlayer_GetPlayTime(h), 8 * kSecond);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    const std::vector<int16_t> sound = pullSoundToTheEnd(h, rec);
    ASSERT_EQ(rec.ends(), 1u);
    EXPECT_NEAR(double(sound.size() / 2) / 44100, 2.0, 0.1); // from 8 s to the real end
    EXPECT_NEAR(double(MediaPlayer_GetDuration(h)), 10.0 * kSecond, 0.05 * kSecond);
    EXPECT_EQ(MediaPlayer_GetPlayTime(h), MediaPlayer_GetDuration(h));
    // The length is known now: seeks are held to it.
    ASSERT_EQ(MediaPlayer_Seek(h, 100 * kSecond), 0);
    EXPECT_EQ(MediaPlayer_GetPlayTime(h), MediaPlayer_GetDuration(h));
}

TEST_F(MediaPlayerTest, WhilePausedARefusedPictureOfTheLatestSeekIsOfferedUntilTaken) {
    Recorder& rec = recorder();
    rec.holdOne = true;
    MEDIA_PLAYER_HANDLE h = open(path("redblue.mkv"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_Pause(h), 0);
    ASSERT_TRUE(rec.waitFor([&] { return rec.pictures.size() == 1; })); // the first picture
    rec.take();
    // Two seeks in quick succession: the second one's picture comes while the first one's waits.
    ASSERT_EQ(MediaPlayer_Seek(h, 200'000), 0);
    ASSERT_TRUE(rec.waitFor([&] { return rec.pictures.size() == 2; }));
    ASSERT_EQ(MediaPlayer_Seek(h, 1'500'000), 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (rec.refused == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(rec.refused, 0);
    rec.take(); // the first seek's picture is shown; the second's must follow
    ASSERT_TRUE(rec.waitFor([&] { return rec.pictures.size() == 3; }, 30s));
    {
        std::lock_guard l(rec.m);
        EXPECT_GE(rec.pictures[2].ptsUs, 1'460'000);
        EXPECT_TRUE(isBlue(rec.pictures[2].at(80, 60)));
    }
    rec.take();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.count(), 3u); // once taken, it is not sent again
}

// While playing, a picture refused because the one before was still waiting (a main loop held up for a
// moment) is offered again until it is taken, before the next one is due: it is shown late, not lost.
TEST_F(MediaPlayerTest, WhilePlayingARefusedPictureIsOfferedAgainUntilTaken) {
    kivfixtures::ClipOptions o;
    o.fps = 5; // 200 ms per picture: a hold of 250 ms makes the next one wait, never the one after
    o.seconds = 4.0;
    ASSERT_EQ(kivfixtures::makeClip(path("slow.mkv"), o), "");
    Recorder& rec = recorder();
    rec.holdOne = true;
    MEDIA_PLAYER_HANDLE h = open(path("slow.mkv"), rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    // The picture's taker: every third one is held for 250 ms, the others taken at once.
    for (size_t seen = 0; seen < 20;) {
        if (!rec.waitFor([&] { return rec.pictures.size() > seen || !rec.picturesAtEnd.empty(); }, 10s))
            break;
        if (rec.count() <= seen) break;
        seen = rec.count();
        if (seen % 3 == 0) std::this_thread::sleep_for(250ms);
        rec.take();
    }
    ASSERT_TRUE(rec.waitFor([&] { return !rec.picturesAtEnd.empty(); }));
    std::lock_guard l(rec.m);
    EXPECT_GT(rec.refused, 0) << "no picture came while one was held";
    std::vector<int64_t> shown;
    for (const Picture& p : rec.pictures)
        shown.push_back(p.ptsUs);
    for (int64_t pts : rec.refusedPts)
        EXPECT_NE(std::find(shown.begin(), shown.end(), pts), shown.end())
            << "picture at " << pts << " us was lost";
    EXPECT_EQ(shown.size(), 20u);
}

TEST_F(MediaPlayerTest, FfmpegMessagesGoToTheLogAndNeverToTheTerminal) {
    // The name quoted in FFmpeg's message carries a terminal escape.
    std::ofstream(path("log.ffconcat")) << "ffconcat version 1.0\nfile '/nonexistent/\x1b[2Jclip.mkv'\n";
    auto tryOpen = [&] {
        Recorder& rec = recorder();
        EXPECT_EQ(open(path("log.ffconcat"), rec), nullptr);
    };
    {
        ::unsetenv("HXKERNEL_LOG");
        StderrCapture capture;
        tryOpen();
        EXPECT_EQ(capture.text(), "");
    }
    // With HXKERNEL_LOG set (to any value) the log's lines are copied to stderr (after the second in which
    // the lines above counted towards the rate limit).
    std::this_thread::sleep_for(1100ms);
    ::setenv("HXKERNEL_LOG", "1", 1);
    StderrCapture capture;
    tryOpen();
    const std::string text = capture.text();
    ::unsetenv("HXKERNEL_LOG");
    EXPECT_NE(text.find("libHXKernel: [concat @"), std::string::npos) << text;
    EXPECT_NE(text.find("Unsafe file name '/nonexistent/?[2Jclip.mkv'"), std::string::npos) << text;
}

TEST_F(MediaPlayerTest, TheDecoderChosenIsToldOnlyWithTheLogSwitch) {
    auto openClip = [&] {
        StderrCapture capture;
        Recorder& rec = recorder();
        EXPECT_NE(open(path("redblue.mkv"), rec), nullptr);
        return capture.text();
    };
    ::unsetenv("HXKERNEL_LOG");
    EXPECT_EQ(openClip(), "");
    ::setenv("HXKERNEL_LOG", "1", 1);
    const std::string text = openClip();
    ::unsetenv("HXKERNEL_LOG");
    EXPECT_NE(text.find("libHXKernel: video: own "), std::string::npos) << text;
}

} // namespace
