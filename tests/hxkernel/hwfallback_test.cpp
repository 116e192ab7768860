// The media library decodes H.264 on its own when the engine's decoder functions are missing, when the
// decoder does not start, and after the decoder failed repeatedly. Built twice: without the functions,
// and (KIV_FAKE_ENGINE) with a failing stand-in for them exported by the test program itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include <unistd.h>

#include "HWCoder.h"
#include "MediaPlayer.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef KIV_FAKE_ENGINE
namespace fake {
std::atomic<bool> startFails{false};
std::atomic<int> opened{0}, closed{0}, decodes{0};
} // namespace fake

extern "C" {
__attribute__((visibility("default"))) int FileOpenHWCoder(void*, void*, HW_CODER** out) {
    *out = static_cast<HW_CODER*>(std::calloc(1, sizeof(HW_CODER)));
    ++fake::opened;
    return 0;
}
__attribute__((visibility("default"))) uint32_t SetParamAndStart(HW_CODER*, const HW_CODER_PARAMS*,
                                                                 const uint8_t*, unsigned) {
    return fake::startFails ? uint32_t(HW_ERR_INIT_FAILED) : 0u;
}
__attribute__((visibility("default"))) HW_DECODE_RESULT* FileDecodeVideo(HW_CODER* c,
                                                                         const HW_VIDEO_PACKET* p) {
    ++fake::decodes;
    if (p->size > 0) c->errorCode = HW_ERR_DECODE_FAILED;
    return nullptr;
}
__attribute__((visibility("default"))) int FileFlushBuffer(HW_CODER*) {
    return 0;
}
__attribute__((visibility("default"))) int FileCloseHWCoder(HW_CODER* c) {
    std::free(c);
    ++fake::closed;
    return 0;
}
}
#endif

namespace {

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::set<int> formats;
    std::set<int64_t> times;
    int ends = 0;

    static int onVideo(PLAYER_VIDEO_FRAME* f, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard l(r->m);
        r->formats.insert(f->pix_fmt);
        r->times.insert(f->resourceId);
        r->cv.notify_all();
        return 0;
    }
    static int onStatus(int status, int, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard l(r->m);
        if (status == MEDIA_LIVE_STATUS_END) ++r->ends;
        r->cv.notify_all();
        return 1;
    }
};

class OwnDecodingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("HXKERNEL_LOG", "1", 1);
        dir = fs::temp_directory_path() / ("kiv-fallback-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = (dir / "h264.mp4").string();
        kivfixtures::ClipOptions o;
        o.videoCodec = "libx264";
        o.bFrames = 2;
        ASSERT_EQ(kivfixtures::makeClip(clip, o), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Plays the clip to its end; the log of the whole run.
    std::string play(Recorder& r) {
        MEDIA_PLAYER_HANDLE h = MediaPlayer_Create(nullptr, nullptr, 0);
        EXPECT_TRUE(h);
        MediaPlayer_SetStatusCallback(h, Recorder::onStatus, &r);
        MediaPlayer_SetCallback(h, nullptr, Recorder::onVideo, PIX_FMT_RGB32, &r);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MediaPlayer_OpenFile(h, clip.c_str()), 0);
        EXPECT_EQ(MediaPlayer_Play(h), 0);
        {
            std::unique_lock l(r.m);
            EXPECT_TRUE(r.cv.wait_for(l, 20s, [&] { return r.ends == 1; }));
        }
        MediaPlayer_Close(h);
        return testing::internal::GetCapturedStderr();
    }
    void expectOwnPictures(Recorder& r) {
        std::lock_guard l(r.m);
        EXPECT_EQ(r.formats, std::set<int>{PIX_FMT_RGB32});
        // Pictures late on a busy machine are skipped, but the first and the last are always shown:
        // decoding went from the start to the end.
        ASSERT_FALSE(r.times.empty());
        EXPECT_LT(*r.times.begin(), 40'000);
        EXPECT_EQ(*r.times.rbegin(), 1'920'000); // the clip's last picture
    }

    static fs::path dir;
    static std::string clip;
};

fs::path OwnDecodingTest::dir;
std::string OwnDecodingTest::clip;

#ifndef KIV_FAKE_ENGINE

TEST_F(OwnDecodingTest, WithoutTheEnginesFunctions) {
    Recorder r;
    const std::string log = play(r);
    EXPECT_NE(log.find("the engine's decoder functions are missing"), std::string::npos) << log;
    EXPECT_NE(log.find("video: own h264 decoder"), std::string::npos) << log;
    expectOwnPictures(r);
}

#else

TEST_F(OwnDecodingTest, WhenTheEnginesDecoderDoesNotStart) {
    fake::startFails = true;
    Recorder r;
    const std::string log = play(r);
    fake::startFails = false;
    EXPECT_NE(log.find("SetParamAndStart failed (0x80000003)"), std::string::npos) << log;
    EXPECT_NE(log.find("video: own h264 decoder"), std::string::npos) << log;
    EXPECT_EQ(fake::decodes, 0);
    EXPECT_EQ(fake::opened, fake::closed);
    expectOwnPictures(r);
}

TEST_F(OwnDecodingTest, AfterTheEnginesDecoderFailedRepeatedly) {
    fake::decodes = 0;
    Recorder r;
    const std::string log = play(r);
    EXPECT_NE(log.find("the engine's H.264 decoder is bound"), std::string::npos) << log;
    EXPECT_NE(log.find("failed 3 times in a row; own h264 decoder from here"), std::string::npos) << log;
    EXPECT_EQ(fake::decodes, 3);
    EXPECT_EQ(fake::opened, fake::closed);
    expectOwnPictures(r); // decoding started again at the first key picture: the first was not lost
}

#endif

} // namespace
