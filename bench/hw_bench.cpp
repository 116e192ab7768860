// The engine's H.264 decoder against the media library's own decoding, and the NV12 picture path against
// the BGRA one, down to a drawn picture. Clips are made once in $KIV_BENCH_DIR (default /tmp/kiv_bench).
//
// This program puts its own FileOpenHWCoder ... FileCloseHWCoder in front of the engine's: they forward to
// libHXPlayer while g_engine is set, and refuse to open a coder otherwise, so the media library decodes on
// its own (the BGRA path) in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include <dlfcn.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "GLES2View.h"
#include "HWCoder.h"
#include "HXMoviePlayer.h"
#include "fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace {

bool g_engine = true;

template <typename Fn> Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) int FileOpenHWCoder(void* a, void* b, HW_CODER** out) {
    static auto f = next<FileOpenHWCoderFn>("FileOpenHWCoder");
    if (!g_engine) return -1;
    return f(a, b, out);
}
__attribute__((visibility("default"))) uint32_t SetParamAndStart(HW_CODER* c, const HW_CODER_PARAMS* p,
                                                                 const uint8_t* e, unsigned n) {
    static auto f = next<SetParamAndStartFn>("SetParamAndStart");
    return f(c, p, e, n);
}
__attribute__((visibility("default"))) HW_DECODE_RESULT* FileDecodeVideo(HW_CODER* c,
                                                                         const HW_VIDEO_PACKET* p) {
    static auto f = next<FileDecodeVideoFn>("FileDecodeVideo");
    return f(c, p);
}
__attribute__((visibility("default"))) int FileFlushBuffer(HW_CODER* c) {
    static auto f = next<FileFlushBufferFn>("FileFlushBuffer");
    return f(c);
}
__attribute__((visibility("default"))) int FileCloseHWCoder(HW_CODER* c) {
    static auto f = next<FileCloseHWCoderFn>("FileCloseHWCoder");
    return f(c);
}
}

namespace {

constexpr int kThreads = 8;

std::string clip(int width, int height, int fps, double seconds, const std::string& ext = ".mkv") {
    const char* env = std::getenv("KIV_BENCH_DIR");
    const fs::path dir = env ? env : "/tmp/kiv_bench";
    fs::create_directories(dir);
    // The 1080p clip is the one media_bench makes.
    const std::string path =
        (dir / (height == 1080 ? std::string("h264_1080p.mkv")
                               : "h264_" + std::to_string(height) + "p" + std::to_string(fps) + ext))
            .string();
    if (!fs::exists(path)) {
        kivfixtures::ClipOptions o;
        o.width = width;
        o.height = height;
        o.fps = fps;
        o.seconds = seconds;
        o.videoCodec = "libx264";
        o.redThenBlue = false;
        // 3840 x 2160 at 60 pictures a second needs level 5.2.
        if (fps > 30 && height > 1080) o.level = "5.2";
        o.tones = {kivfixtures::ToneTrack{}};
        if (!kivfixtures::makeClip(path, o).empty()) std::abort();
    }
    return path;
}

const std::string& clip1080() {
    static const std::string c = clip(1920, 1080, 25, 10);
    return c;
}

// 3840 x 2160, 8 s at 30 or 60 pictures a second: MP4, or the same encode in MPEG-TS (start-code parameter
// sets).
const std::string& clip2160(int fps = 30, bool ts = false) {
    static const std::string mp4_30 = clip(3840, 2160, 30, 8, ".mp4");
    static const std::string ts_30 = clip(3840, 2160, 30, 8, ".ts");
    if (fps == 30) return ts ? ts_30 : mp4_30;
    static const std::string mp4_60 = clip(3840, 2160, 60, 8, ".mp4");
    static const std::string ts_60 = clip(3840, 2160, 60, 8, ".ts");
    return ts ? ts_60 : mp4_60;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Demuxer {
    AVFormatContext* fmt = nullptr;
    int v = -1;
    explicit Demuxer(const std::string& path) {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(fmt, nullptr);
        v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    ~Demuxer() { avformat_close_input(&fmt); }
    const AVStream* stream() const { return fmt->streams[v]; }
    // Every video packet of the clip, in decode order.
    std::vector<AVPacket*> packets() {
        std::vector<AVPacket*> out;
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(fmt, p) >= 0) {
            if (p->stream_index == v) out.push_back(av_packet_clone(p));
            av_packet_unref(p);
        }
        av_packet_free(&p);
        return out;
    }
};

void freePackets(std::vector<AVPacket*>& packets) {
    for (AVPacket*& p : packets)
        av_packet_free(&p);
}

// The media library's own decoder as it is opened (frame and slice threads), pictures optionally
// converted to BGRA as its decode thread does.
void BM_OwnDecode1080p(benchmark::State& state) {
    const bool convert = state.range(0) == 1;
    Demuxer d(clip1080());
    std::vector<AVPacket*> packets = d.packets();
    const AVStream* st = d.stream();
    std::vector<uint8_t> bgra(size_t(st->codecpar->width) * st->codecpar->height * 4);
    int64_t frames = 0;
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, st->codecpar);
        ctx->thread_count = kThreads;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        avcodec_open2(ctx, codec, nullptr);
        SwsContext* sws = nullptr;
        AVFrame* f = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, f) == 0) {
                if (convert) {
                    sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                               f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                               nullptr);
                    uint8_t* dst[4] = {bgra.data()};
                    int stride[4] = {f->width * 4};
                    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
                }
                ++frames;
                av_frame_unref(f);
            }
        };
        for (AVPacket* p : packets) {
            avcodec_send_packet(ctx, p);
            drain();
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_frame_free(&f);
        sws_freeContext(sws);
        avcodec_free_context(&ctx);
    }
    state.counters["cpu_ms_per_picture"] = frames ? (processCpuMs() - cpu0) / double(frames) : 0;
    freePackets(packets);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetLabel(convert ? "own decoder + BGRA" : "own decoder");
}
BENCHMARK(BM_OwnDecode1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

HW_CODER* startEngine(const AVStream* st) {
    HW_CODER* coder = nullptr;
    if (FileOpenHWCoder(nullptr, nullptr, &coder) != 0) return nullptr;
    HW_CODER_PARAMS params{};
    params.refs = st->codecpar->video_delay;
    if (SetParamAndStart(coder, &params, st->codecpar->extradata, unsigned(st->codecpar->extradata_size)) !=
        0) {
        FileCloseHWCoder(coder);
        return nullptr;
    }
    return coder;
}

HW_VIDEO_PACKET packetFor(const AVPacket* p, const AVStream* st) {
    HW_VIDEO_PACKET hp{};
    hp.data = p->data;
    hp.size = p->size;
    hp.flags = HW_PACKET_FLAG_OUTPUT;
    hp.pts = av_rescale_q(p->pts, st->time_base, AVRational{1, 1000000});
    hp.dts = av_rescale_q(p->dts, st->time_base, AVRational{1, 1000000});
    return hp;
}

// The same clip through the five functions: decode and NV12 full-range pictures.
void BM_EngineDecode1080p(benchmark::State& state) {
    g_engine = true;
    Demuxer d(clip1080());
    std::vector<AVPacket*> packets = d.packets();
    int64_t frames = 0;
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        HW_CODER* coder = startEngine(d.stream());
        if (!coder) return state.SkipWithError("engine");
        auto take = [&](HW_DECODE_RESULT* r) {
            if (r && r->pixelBuffer) {
                HWPictureRelease(r->pixelBuffer);
                ++frames;
            }
        };
        for (AVPacket* p : packets) {
            const HW_VIDEO_PACKET hp = packetFor(p, d.stream());
            take(FileDecodeVideo(coder, &hp));
        }
        HW_VIDEO_PACKET end{};
        end.flags = HW_PACKET_FLAG_OUTPUT;
        while (HW_DECODE_RESULT* r = FileDecodeVideo(coder, &end))
            take(r);
        FileCloseHWCoder(coder);
    }
    state.counters["cpu_ms_per_picture"] = frames ? (processCpuMs() - cpu0) / double(frames) : 0;
    freePackets(packets);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetLabel("engine decoder (NV12)");
}
BENCHMARK(BM_EngineDecode1080p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A window (1280 x 720 unless said) holding a player of path; the player's own first picture is let
// through first.
struct Window {
    QWidget window;
    std::unique_ptr<HXMoviePlayer> player;
    explicit Window(const std::string& path, int width = 1280, int height = 720) {
        window.resize(width, height);
        player = HXMoviePlayer::initWithString(QString::fromStdString(path), QRectF(0, 0, width, height));
        if (!player) return;
        player->view()->setParent(&window);
        window.show();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        player->refreshPicture();
    }
    ~Window() {
        if (player) player->closePlayer();
    }
};

// One picture from the media library to the screen, unpaced, on this thread: BGRA (the conversion the
// library's decode thread makes, the engine's copies, the scaled drawing) or NV12 (the engine's reference
// hand-over and the conversion at the drawn size). The decoding itself is left out; the NV12 pictures'
// own conversion is in BM_EngineDecode1080p. The third argument is the pictures' angle: 90 adds the quarter
// turn a phone's upright clip is drawn with.
void BM_DrawPathAt720p(benchmark::State& state) {
    const bool nv12 = state.range(0) == 1;
    const int angle = int(state.range(2));
    const std::string& path = state.range(1) == 2160 ? clip2160() : clip1080();
    Demuxer d(path);
    std::vector<AVPacket*> packets = d.packets();
    packets.resize(std::min<size_t>(packets.size(), 40));
    const AVStream* st = d.stream();
    const int w = st->codecpar->width, h = st->codecpar->height;
    // Decoded pictures to draw, in turn.
    std::vector<AVFrame*> frames;
    std::vector<HW_PICTURE*> pictures;
    if (nv12) {
        g_engine = true;
        HW_CODER* coder = startEngine(st);
        for (AVPacket* p : packets) {
            const HW_VIDEO_PACKET hp = packetFor(p, st);
            if (HW_DECODE_RESULT* r = FileDecodeVideo(coder, &hp); r && r->pixelBuffer)
                pictures.push_back(r->pixelBuffer);
        }
        FileCloseHWCoder(coder);
    } else {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, st->codecpar);
        avcodec_open2(ctx, codec, nullptr);
        for (AVPacket* p : packets) {
            avcodec_send_packet(ctx, p);
            AVFrame* f = av_frame_alloc();
            if (avcodec_receive_frame(ctx, f) == 0)
                frames.push_back(f);
            else
                av_frame_free(&f);
        }
        avcodec_free_context(&ctx);
    }
    freePackets(packets);
    Window win(path);
    if (!win.player) return state.SkipWithError("player");
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    SwsContext* sws = nullptr;
    size_t i = 0;
    for (auto _ : state) {
        PLAYER_VIDEO_FRAME node{};
        node.width = w;
        node.height = h;
        node.rtShow = PLAYER_RECT{0, 0, float(w), float(h)};
        node.angle = angle;
        if (nv12) {
            HW_PICTURE* p = pictures[i++ % pictures.size()];
            HWPictureRetain(p); // the node's reference
            node.pix_fmt = PIX_FMT_HW_BUFFER;
            node.buff = p;
        } else {
            const AVFrame* f = frames[i++ % frames.size()];
            sws = sws_getCachedContext(sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* dst[4] = {bgra.data()};
            int stride[4] = {w * 4};
            sws_scale(sws, f->data, f->linesize, 0, h, dst, stride);
            node.pix_fmt = PIX_FMT_RGB32;
            node.pitch = w * 4;
            node.buff = bgra.data();
            node.size = int(bgra.size());
        }
        win.player->videoDecode(&node);
        win.player->refreshPicture();
        win.window.repaint();
    }
    for (HW_PICTURE* p : pictures)
        HWPictureRelease(p);
    for (AVFrame*& f : frames)
        av_frame_free(&f);
    sws_freeContext(sws);
    state.SetLabel(std::string(nv12 ? "NV12: reference hand-over, converted at 1280x720"
                                    : "BGRA: converted, copied twice, scaled while painting") +
                   (angle ? ", turned" : ""));
}
BENCHMARK(BM_DrawPathAt720p)
    ->ArgsProduct({{0, 1}, {1080, 2160}, {0, 90}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Plays a 3840 x 2160 clip of 8 s to its end through HXMoviePlayer: arguments engine decoder (1, NV12) or
// own (0, BGRA); MP4 (0) or MPEG-TS (1); 30 or 60 pictures a second; a window 1280 x 720 (720) or 1920 x 1080
// (1080). Pictures shown (painted, of all the clip's), the longest stretch the main loop did not run, process
// CPU time per shown picture.
void BM_Play4K(benchmark::State& state) {
    g_engine = state.range(0) == 1;
    const int fps = int(state.range(2));
    const int expected = fps * 8;
    const int height = int(state.range(3));
    const std::string path = clip2160(fps, state.range(1) == 1);
    int shown = 0;
    double stallMs = 0, cpuPerPicture = 0;
    for (auto _ : state) {
        Window win(path, height * 16 / 9, height);
        if (!win.player) return state.SkipWithError("player");
        // Paints, to tell how often the layer drew.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        win.player->renderView()->installEventFilter(&counter);
        QEventLoop loop;
        // The last picture is drawn after it was handed over: the count goes on for 200 ms after the end.
        win.player->setPlayerDidEndBlock([&] {
            QMetaObject::invokeMethod(&loop, [&] { QTimer::singleShot(200, &loop, &QEventLoop::quit); });
        });
        QElapsedTimer clock;
        // KIV_BENCH_STALLS=<ms>: each stall longer than that is written to stderr with its monotonic time.
        const char* stallEnv = std::getenv("KIV_BENCH_STALLS");
        const int64_t stallReport = stallEnv ? int64_t(std::atof(stallEnv) * 1e6) : 0;
        int64_t lastTick = 0, worst = 0, worstAt = 0;
        double lastCpu = 0, worstCpu = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const int64_t now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            if (stallReport > 0 && now - lastTick > stallReport) {
                timespec mono{};
                clock_gettime(CLOCK_MONOTONIC, &mono);
                std::fprintf(
                    stderr, "stall %.1f ms at %.3f s (monotonic %ld.%09ld), main thread busy %.1f ms\n",
                    (now - lastTick) / 1e6, now / 1e9, long(mono.tv_sec), long(mono.tv_nsec), cpu - lastCpu);
            }
            if (now - lastTick > worst) {
                worst = now - lastTick;
                worstAt = now;
                worstCpu = cpu - lastCpu;
            }
            lastTick = now;
            lastCpu = cpu;
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        const double cpu0 = processCpuMs();
        const int64_t taken0 = win.player->renderView()->pictureCount();
        win.player->play();
        // The main loop is watched from the moment playing runs.
        clock.start();
        lastCpu = threadCpuMs();
        tick.start();
        loop.exec();
        // Where pictures went before the layer took them (the media library's counts).
        int64_t delivered = 0, late = 0, passedOver = 0, refused = 0;
        win.player->benchPictures(delivered, late, passedOver, refused);
        state.counters["delivered"] = double(delivered);
        state.counters["late"] = double(late);
        state.counters["passed_over"] = double(passedOver);
        state.counters["refused"] = double(refused);
        state.counters["stall_cpu_ms"] = worstCpu;
        state.counters["paints"] = counter.paints;
        state.counters["taken"] = double(win.player->renderView()->pictureCount() - taken0 + (taken0 > 0));
        state.counters["stall_at_ms"] = worstAt / 1e6;
        tick.stop();
        const double cpu = processCpuMs() - cpu0;
        win.player->setPlayerDidEndBlock(nullptr);
        win.player->renderView()->removeEventFilter(&counter);
        // Pictures painted (the layer's own count; the first one, shown before playing, among them).
        shown = int(win.player->renderView()->shownCount());
        stallMs = worst / 1e6;
        cpuPerPicture = shown ? cpu / shown : 0;
    }
    state.counters["shown"] = shown;
    state.counters["dropped"] = expected - shown;
    state.counters["max_stall_ms"] = stallMs;
    state.counters["cpu_ms_per_picture"] = cpuPerPicture;
    state.SetLabel(std::string(g_engine ? "engine decoder, NV12" : "own decoder, BGRA") +
                   (state.range(1) == 1 ? ", MPEG-TS" : ", MP4") + ", " + std::to_string(fps) + " fps in " +
                   std::to_string(height * 16 / 9) + "x" + std::to_string(height));
}
// The 30 fps clip at 1280 x 720 (both decoders), then 60 fps at 1280 x 720 and 30 fps at 1920 x 1080.
BENCHMARK(BM_Play4K)
    ->ArgsProduct({{0, 1}, {0, 1}, {30}, {720}})
    ->ArgsProduct({{1}, {0, 1}, {60}, {720}})
    ->ArgsProduct({{1}, {0, 1}, {30}, {1080}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
