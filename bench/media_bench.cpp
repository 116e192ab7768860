// Media player benchmarks. The clips are made once in $KIV_BENCH_DIR (default /tmp/kiv_bench):
// 1920x1080 H.264, 25 fps, 10 s, moving picture, 1 kHz tone; and the same 30 s long as FFmpeg's command
// line encodes it by default (B-frames, a key picture every 250), in MPEG-TS and in Matroska.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "MediaPlayer.h"
#include "fixtures.h"
#include "package.h"
#include "source.h"
#include "video.h"

namespace fs = std::filesystem;

namespace {

struct Clips {
    std::string dir, clip, kan;
    std::string defaultsTs, defaultsMkv;
};

const Clips& clips() {
    static const Clips c = [] {
        Clips c;
        const char* env = std::getenv("KIV_BENCH_DIR");
        c.dir = env ? env : "/tmp/kiv_bench";
        fs::create_directories(c.dir);
        c.clip = c.dir + "/h264_1080p.mkv";
        c.kan = c.dir + "/h264_1080p.kiv";
        if (!fs::exists(c.clip)) {
            kivfixtures::ClipOptions opts;
            opts.width = 1920;
            opts.height = 1080;
            opts.seconds = 10;
            opts.videoCodec = "libx264";
            opts.redThenBlue = false;
            opts.tones = {kivfixtures::ToneTrack{}};
            if (std::string e = kivfixtures::makeClip(c.clip, opts); !e.empty()) std::abort();
        }
        if (!fs::exists(c.kan) && !kivfixtures::putInPackage(c.clip, c.kan, "clip.mkv", "pw").empty())
            std::abort();
        c.defaultsTs = c.dir + "/h264_1080p_defaults.ts";
        c.defaultsMkv = c.dir + "/h264_1080p_defaults.mkv";
        for (const std::string& path : {c.defaultsTs, c.defaultsMkv}) {
            if (fs::exists(path)) continue;
            kivfixtures::ClipOptions opts;
            opts.width = 1920;
            opts.height = 1080;
            opts.seconds = 30;
            opts.videoCodec = "libx264";
            opts.bFrames = 3;
            opts.keyInterval = 250;
            opts.muxDelay = 0.7;
            opts.redThenBlue = false;
            opts.tones = {kivfixtures::ToneTrack{}};
            if (std::string e = kivfixtures::makeClip(path, opts); !e.empty()) std::abort();
        }
        return c;
    }();
    return c;
}

using hxk::media::AvPtr;

// Demux, decode and convert to BGRA every picture of the clip, unpaced: the media player's own path.
void BM_DecodeConvert1080p(benchmark::State& state) {
    const std::string clip = clips().clip;
    const int threads = static_cast<int>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0) return state.SkipWithError("open");
        AvPtr<AVFormatContext> fmt(raw);
        avformat_find_stream_info(raw, nullptr);
        const int v = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        hxk::media::VideoDecoder dec;
        if (v < 0 || dec.open(raw->streams[v], threads) != 0) return state.SkipWithError("decoder");
        std::vector<uint8_t> out(size_t(dec.width()) * size_t(dec.height()) * 4);
        AvPtr<AVPacket> pkt(av_packet_alloc());
        AvPtr<AVFrame> frame(av_frame_alloc());
        auto drain = [&] {
            while (dec.receive(frame.get()) == 0) {
                dec.convert(frame.get(), out.data());
                ++frames;
                av_frame_unref(frame.get());
            }
        };
        while (av_read_frame(raw, pkt.get()) >= 0) {
            if (pkt->stream_index == v) {
                dec.send(pkt.get());
                drain();
            }
            av_packet_unref(pkt.get());
        }
        dec.send(nullptr);
        drain();
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeConvert1080p)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

struct FirstPicture {
    std::mutex m;
    std::condition_variable cv;
    bool got = false;
    static int onVideo(PLAYER_VIDEO_FRAME*, void* user) {
        auto* f = static_cast<FirstPicture*>(user);
        std::lock_guard l(f->m);
        f->got = true;
        f->cv.notify_all();
        return 0;
    }
};

// Create, open, seek to 0 while paused, until the first picture arrives.
void BM_TimeToFirstPicture(benchmark::State& state) {
    const bool packaged = state.range(0) == 1;
    const Clips& c = clips();
    for (auto _ : state) {
        FirstPicture fp;
        MEDIA_PLAYER_HANDLE h = packaged ? MediaPlayer_Create(c.kan.c_str(), (const unsigned char*)"pw", 2)
                                         : MediaPlayer_Create(nullptr, nullptr, 0);
        MediaPlayer_SetCallback(h, nullptr, &FirstPicture::onVideo, PIX_FMT_RGB32, &fp);
        MediaPlayer_SetCPUCount(h, 8);
        if (MediaPlayer_OpenFile(h, packaged ? "\\public\\clip.mkv" : c.clip.c_str()) != 0) {
            MediaPlayer_Close(h);
            return state.SkipWithError("open");
        }
        MediaPlayer_Pause(h);
        MediaPlayer_Seek(h, 0);
        {
            std::unique_lock l(fp.m);
            fp.cv.wait(l, [&] { return fp.got; });
        }
        state.PauseTiming();
        MediaPlayer_Close(h);
        state.ResumeTiming();
    }
    state.SetLabel(packaged ? "package item" : "plain file");
}
BENCHMARK(BM_TimeToFirstPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seeks while paused in the 30 s clip encoded with FFmpeg's defaults, each until its picture arrives: the
// Matroska file (0), whose index names the key pictures, and the MPEG-TS one (1), whose key picture before
// the target is searched for in the file. Targets step by 7.3 s around the clip. Opening (with the search for
// joined recordings in MPEG-TS) is timed apart, as `open_ms`.
void BM_SeekWhilePaused(benchmark::State& state) {
    const bool ts = state.range(0) == 1;
    const Clips& c = clips();
    FirstPicture fp;
    MEDIA_PLAYER_HANDLE h = MediaPlayer_Create(nullptr, nullptr, 0);
    MediaPlayer_SetCallback(h, nullptr, &FirstPicture::onVideo, PIX_FMT_RGB32, &fp);
    MediaPlayer_SetCPUCount(h, 8);
    const auto opening = std::chrono::steady_clock::now();
    if (MediaPlayer_OpenFile(h, ts ? c.defaultsTs.c_str() : c.defaultsMkv.c_str()) != 0) {
        MediaPlayer_Close(h);
        return state.SkipWithError("open");
    }
    const double openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
    MediaPlayer_Pause(h);
    int64_t target = 0;
    for (auto _ : state) {
        {
            std::lock_guard l(fp.m);
            fp.got = false;
        }
        target = (target + 7'300'000) % 30'000'000;
        MediaPlayer_Seek(h, target);
        std::unique_lock l(fp.m);
        fp.cv.wait(l, [&] { return fp.got; });
    }
    MediaPlayer_Close(h);
    state.counters["open_ms"] = openMs;
    state.SetLabel(ts ? "MPEG-TS" : "Matroska");
}
BENCHMARK(BM_SeekWhilePaused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the whole clip through the AVIOContext of each source, 64 KiB at a time.
void BM_ReadSource(benchmark::State& state) {
    const bool packaged = state.range(0) == 1;
    const Clips& c = clips();
    uint32_t err = 0;
    std::unique_ptr<hxk::Package> pkg;
    if (packaged) {
        const uint8_t pw[] = {'p', 'w'};
        pkg = hxk::Package::open(c.kan, pw, hxk::kMaxIterations, err);
        if (!pkg) return state.SkipWithError("package");
    }
    int64_t bytes = 0;
    std::vector<uint8_t> buf(64 * 1024);
    for (auto _ : state) {
        auto src = packaged ? hxk::media::openItemSource(*pkg, "\\public\\clip.mkv", err)
                            : hxk::media::openFileSource(c.clip, err);
        if (!src) return state.SkipWithError("source");
        auto avio = hxk::media::makeAvio(*src);
        int n;
        while ((n = avio_read(avio.get(), buf.data(), int(buf.size()))) > 0)
            bytes += n;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(packaged ? "package item" : "plain file");
}
BENCHMARK(BM_ReadSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
