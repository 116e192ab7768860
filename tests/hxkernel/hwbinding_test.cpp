// The media library with the engine loaded: H.264 goes through the engine's exported decoder and its
// pictures arrive as PIX_FMT_HW_BUFFER nodes, equal to what the library decodes on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "HWCoder.h"
#include "MediaPlayer.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Shot {
    int pixFmt = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> y, uv; // full range, rows of width bytes
    uint8_t centre[4] = {};     // a packed picture's middle pixel, B G R A
};

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::map<int64_t, Shot> shots; // by presentation time (microseconds of media time)
    std::vector<int64_t> order;
    int ends = 0;

    static int onVideo(PLAYER_VIDEO_FRAME* f, void* user) {
        auto* r = static_cast<Recorder*>(user);
        Shot s;
        s.pixFmt = f->pix_fmt;
        s.width = f->width;
        s.height = f->height;
        if (f->pix_fmt == PIX_FMT_HW_BUFFER) {
            auto* p = static_cast<HW_PICTURE*>(f->buff);
            for (int row = 0; row < p->height; ++row)
                s.y.insert(s.y.end(), p->planes[0] + row * p->strides[0],
                           p->planes[0] + row * p->strides[0] + p->width);
            for (int row = 0; row < (p->height + 1) / 2; ++row)
                s.uv.insert(s.uv.end(), p->planes[1] + row * p->strides[1],
                            p->planes[1] + row * p->strides[1] + 2 * ((p->width + 1) / 2));
            HWPictureRelease(p); // the node handed its reference over
        } else if (f->buff && f->width > 0 && f->height > 0) {
            const auto* px = static_cast<const uint8_t*>(f->buff) +
                             (size_t(f->height / 2) * size_t(f->width) + size_t(f->width / 2)) * 4;
            std::copy(px, px + 4, s.centre);
        }
        std::lock_guard l(r->m);
        r->order.push_back(f->resourceId);
        r->shots[f->resourceId] = std::move(s);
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
    template <typename Pred> bool waitFor(Pred pred, std::chrono::seconds limit = 20s) {
        std::unique_lock l(m);
        return cv.wait_for(l, limit, [&] { return pred(); });
    }
};

// The clip decoded by libavcodec alone, stretched to full range as the engine's pictures are.
std::map<int64_t, Shot> reference(const std::string& path) {
    std::map<int64_t, Shot> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fmt, nullptr);
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* st = fmt->streams[v];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, codec, nullptr);
    const int64_t start = fmt->start_time != AV_NOPTS_VALUE && fmt->start_time > 0 ? fmt->start_time : 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto luma = [](int v) {
        return uint8_t(std::clamp<long>(std::lround((v - 16) * 255.0 / 219.0), 0, 255));
    };
    auto chroma = [](int v) {
        return uint8_t(std::clamp<long>(std::lround((v - 128) * 255.0 / 224.0 + 128), 0, 255));
    };
    int64_t next = 0; // a stream without times (raw H.264): pictures one frame apart, as the player has them
    auto drain = [&] {
        while (avcodec_receive_frame(dec, f) == 0) {
            Shot s;
            s.width = f->width;
            s.height = f->height;
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x)
                    s.y.push_back(luma(f->data[0][y * f->linesize[0] + x]));
            for (int y = 0; y < (f->height + 1) / 2; ++y)
                for (int x = 0; x < (f->width + 1) / 2; ++x) {
                    s.uv.push_back(chroma(f->data[1][y * f->linesize[1] + x]));
                    s.uv.push_back(chroma(f->data[2][y * f->linesize[2] + x]));
                }
            const int64_t t =
                f->best_effort_timestamp != AV_NOPTS_VALUE
                    ? av_rescale_q(f->best_effort_timestamp, st->time_base, AVRational{1, 1000000}) - start
                    : next;
            next = t + 40'000;
            out[t] = std::move(s);
            av_frame_unref(f);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v && avcodec_send_packet(dec, pkt) == 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

class EngineBindingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("HXKERNEL_LOG", "1", 1);
        dir = fs::temp_directory_path() / ("kiv-binding-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = (dir / "h264.mkv").string();
        kivfixtures::ClipOptions o;
        o.videoCodec = "libx264";
        o.redThenBlue = false;
        o.bFrames = 2;
        o.seconds = 2;
        o.tones = {kivfixtures::ToneTrack{}};
        ASSERT_EQ(kivfixtures::makeClip(clip, o), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void TearDown() override { EXPECT_EQ(HWPicture_DebugLiveCount(), 0) << "a picture was not released"; }

    // Opens the clip (by default the suite's) with callbacks into r; the log of the opening into log.
    MEDIA_PLAYER_HANDLE open(Recorder& r, std::string& log, const std::string& file = clip) {
        MEDIA_PLAYER_HANDLE h = MediaPlayer_Create(nullptr, nullptr, 0);
        EXPECT_TRUE(h);
        MediaPlayer_SetStatusCallback(h, Recorder::onStatus, &r);
        MediaPlayer_SetCallback(h, nullptr, Recorder::onVideo, PIX_FMT_RGB32, &r);
        MediaPlayer_SetCPUCount(h, 4);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MediaPlayer_OpenFile(h, file.c_str()), 0);
        log = testing::internal::GetCapturedStderr();
        return h;
    }

    // Plays file to its end; every picture must be the engine's and equal libavcodec's own at its time.
    void playsThroughTheEngine(const std::string& file, size_t pictures) {
        Recorder r;
        std::string log;
        MEDIA_PLAYER_HANDLE h = open(r, log, file);
        EXPECT_NE(log.find("the engine's H.264 decoder is bound"), std::string::npos) << log;
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        ASSERT_TRUE(r.waitFor([&] { return r.ends == 1; }));
        MediaPlayer_Close(h);
        // Containers without presentation times (AVI, raw H.264) are timed differently by libavcodec's
        // guess: the pictures are compared in their order.
        std::vector<const Shot*> ref;
        const auto decoded = reference(file);
        for (const auto& [pts, shot] : decoded)
            ref.push_back(&shot);
        EXPECT_GE(ref.size(), pictures - 1);
        std::lock_guard l(r.m);
        ASSERT_FALSE(r.shots.empty());
        EXPECT_TRUE(std::is_sorted(r.order.begin(), r.order.end()));
        // Each picture shown is one of libavcodec's, in the same order. Late ones may be skipped on a
        // busy machine, never the first or the last.
        size_t next = 0;
        for (const auto& [pts, shot] : r.shots) {
            SCOPED_TRACE(pts);
            ASSERT_EQ(shot.pixFmt, PIX_FMT_HW_BUFFER);
            while (next < ref.size() &&
                   (ref[next]->width != shot.width || ref[next]->height != shot.height ||
                    maxDifference(shot.y, ref[next]->y) > 2 || maxDifference(shot.uv, ref[next]->uv) > 2))
                ++next;
            ASSERT_LT(next, ref.size()) << "not among libavcodec's pictures, or out of order";
            if (pts == r.shots.begin()->first) {
                EXPECT_EQ(next, 0u) << "the first picture was not shown first";
            }
            ++next;
        }
        EXPECT_EQ(next, ref.size()) << "the last picture was not shown";
    }

    static fs::path dir;
    static std::string clip;
};

fs::path EngineBindingTest::dir;
std::string EngineBindingTest::clip;

TEST_F(EngineBindingTest, AClipPlaysToTheEndThroughTheEnginesDecoder) {
    Recorder r;
    std::string log;
    MEDIA_PLAYER_HANDLE h = open(r, log);
    EXPECT_NE(log.find("the engine's H.264 decoder is bound"), std::string::npos) << log;
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(r.waitFor([&] { return r.ends == 1; }));
    MediaPlayer_Close(h);

    const auto ref = reference(clip);
    ASSERT_EQ(ref.size(), 50u);
    std::lock_guard l(r.m);
    // Late pictures may be skipped on a busy machine; those shown come in display order, the first
    // and the last among them.
    ASSERT_FALSE(r.order.empty());
    EXPECT_TRUE(std::is_sorted(r.order.begin(), r.order.end()));
    EXPECT_EQ(r.order.front(), ref.begin()->first);
    EXPECT_EQ(r.order.back(), ref.rbegin()->first);
    for (const auto& [pts, shot] : r.shots) {
        SCOPED_TRACE(pts);
        ASSERT_EQ(shot.pixFmt, PIX_FMT_HW_BUFFER);
        const auto it = ref.find(pts);
        ASSERT_NE(it, ref.end());
        EXPECT_EQ(shot.width, 160);
        EXPECT_LE(maxDifference(shot.y, it->second.y), 2);
        EXPECT_LE(maxDifference(shot.uv, it->second.uv), 2);
    }
}

// Whatever the container carries its parameter sets in: avcC, or start codes of 3 or 4 bytes.
TEST_F(EngineBindingTest, H264InEveryContainerGoesToTheEnginesDecoder) {
    for (const char* ext : {".ts", ".h264", ".avi", ".flv"}) {
        SCOPED_TRACE(ext);
        kivfixtures::ClipOptions o;
        o.videoCodec = "libx264";
        o.redThenBlue = false;
        o.bFrames = 2;
        if (std::string(ext) != ".h264") o.tones = {kivfixtures::ToneTrack{}};
        const std::string file = (dir / (std::string("clip") + ext)).string();
        ASSERT_EQ(kivfixtures::makeClip(file, o), "");
        playsThroughTheEngine(file, 50);
    }
}

// Two encodes joined byte by byte (`cat a.ts b.ts`): 320 x 240 for a second, then 640 x 360.
TEST_F(EngineBindingTest, APictureSizeChangeMidStreamIsFollowed) {
    kivfixtures::ClipOptions a;
    a.videoCodec = "libx264";
    a.width = 320;
    a.height = 240;
    a.seconds = 1.0;
    a.redThenBlue = false;
    kivfixtures::ClipOptions b = a;
    b.width = 640;
    b.height = 360;
    b.startSeconds = 1.0;
    const std::string file = (dir / "sizes.ts").string();
    ASSERT_EQ(kivfixtures::joinClips(file, {a, b}), "");
    playsThroughTheEngine(file, 50);
}

// The second recording is 4:4:4, which the engine's decoder cannot take: the library's own decoding takes
// over from that part's key picture, at the new size and with the right picture.
TEST_F(EngineBindingTest, WhereTheEngineCannotFollowTheOwnDecodingTakesOver) {
    kivfixtures::ClipOptions a;
    a.videoCodec = "libx264";
    a.width = 320;
    a.height = 240;
    a.seconds = 1.0;
    kivfixtures::ClipOptions b = a;
    b.width = 640;
    b.height = 360;
    b.startSeconds = 1.0;
    b.chroma444 = true;
    const std::string file = (dir / "sizes444.ts").string();
    ASSERT_EQ(kivfixtures::joinClips(file, {a, b}), "");
    Recorder r;
    std::string log;
    MEDIA_PLAYER_HANDLE h = open(r, log, file);
    testing::internal::CaptureStderr();
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(r.waitFor([&] { return r.ends == 1; }));
    MediaPlayer_Close(h);
    log += testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("own h264 decoder from here"), std::string::npos) << log;
    std::lock_guard l(r.m);
    // Late pictures may be skipped on a busy machine, never the first or the last: the first part's first
    // picture came through the engine, the second part's last one through the own decoding.
    ASSERT_FALSE(r.order.empty());
    EXPECT_LT(r.order.front(), 40'000);
    EXPECT_EQ(r.order.back(), 1'960'000);
    EXPECT_TRUE(std::is_sorted(r.order.begin(), r.order.end()));
    for (const auto& [pts, shot] : r.shots) {
        SCOPED_TRACE(pts);
        if (pts < 1'000'000) {
            EXPECT_EQ(shot.pixFmt, PIX_FMT_HW_BUFFER);
            EXPECT_EQ(shot.width, 320);
        } else {
            ASSERT_EQ(shot.pixFmt, PIX_FMT_RGB32);
            EXPECT_EQ(shot.width, 640);
            EXPECT_EQ(shot.height, 360);
            EXPECT_GT(shot.centre[0], 200); // blue
            EXPECT_LT(shot.centre[2], 50);
        }
    }
}

TEST_F(EngineBindingTest, ASeekFlushesTheDecoder) {
    Recorder r;
    std::string log;
    MEDIA_PLAYER_HANDLE h = open(r, log);
    ASSERT_EQ(MediaPlayer_Pause(h), 0);
    ASSERT_TRUE(r.waitFor([&] { return !r.order.empty(); }));
    const int64_t first = r.order.front(); // the muxer may start the video a little after 0
    EXPECT_LT(first, 40'000);
    ASSERT_EQ(MediaPlayer_Seek(h, 1'500'000), 0);
    ASSERT_TRUE(r.waitFor([&] { return r.order.size() >= 2; }));
    {
        std::lock_guard l(r.m);
        // The picture covering the target, nothing decoded before the seek.
        EXPECT_GE(r.order[1], 1'460'000);
        EXPECT_LE(r.order[1], 1'500'000);
    }
    ASSERT_EQ(MediaPlayer_Play(h), 0);
    ASSERT_TRUE(r.waitFor([&] { return r.ends == 1; }));
    MediaPlayer_Close(h);
    std::lock_guard l(r.m);
    EXPECT_TRUE(std::is_sorted(r.order.begin() + 1, r.order.end()));
    EXPECT_EQ(r.order.back(), first + 49 * 40'000);
}

TEST_F(EngineBindingTest, ClosingWhilePicturesWaitReleasesThem) {
    for (int i = 0; i < 3; ++i) {
        Recorder r;
        std::string log;
        MEDIA_PLAYER_HANDLE h = open(r, log);
        ASSERT_EQ(MediaPlayer_Play(h), 0);
        // Closed further on each round: from the picture of 120, 320 and 520 ms on (late ones may be skipped
        // on a busy machine).
        ASSERT_TRUE(r.waitFor([&] { return !r.order.empty() && r.order.back() >= (3 + i * 5) * 40'000; }));
        MediaPlayer_Close(h);
    }
}

} // namespace
