// The audio-video offset while playing (a benchmark build: the engine's AvSyncProbe): for each picture the
// video layer takes, its media time against the media time of the sound being played then. Three clips
// made once in $KIV_BENCH_DIR (1920x1080 H.264, 25 fps, AAC stereo 44100 Hz, MP4), each played for
// `seconds` (default 30) in a 1280x720 window through HXMoviePlayer; pictures taken in the first second
// are left out. Prints a table that can be pasted into bench/README.md.
//
//   avsync_bench [seconds]     (QT_QPA_PLATFORM offscreen and SDL_AUDIODRIVER dummy unless set)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "AvSyncProbe.h"
#include "HXMoviePlayer.h"
#include "fixtures.h"

namespace fs = std::filesystem;

namespace {

struct Clip {
    const char* what;
    const char* file;
    std::vector<kivfixtures::Span> sound; // empty: the whole clip
};

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

struct Stats {
    size_t count = 0;
    double mean = 0, meanAbs = 0, p95Abs = 0, maxAbs = 0, lo = 0, hi = 0;
};

Stats stats(const std::vector<double>& ms) {
    Stats s;
    s.count = ms.size();
    if (ms.empty()) return s;
    std::vector<double> abs;
    for (double v : ms) {
        s.mean += v;
        s.meanAbs += std::fabs(v);
        abs.push_back(std::fabs(v));
    }
    s.mean /= double(ms.size());
    s.meanAbs /= double(ms.size());
    std::sort(abs.begin(), abs.end());
    s.p95Abs = abs[std::min(abs.size() - 1, size_t(std::ceil(0.95 * double(abs.size()))) - 1)];
    s.maxAbs = abs.back();
    s.lo = *std::min_element(ms.begin(), ms.end());
    s.hi = *std::max_element(ms.begin(), ms.end());
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    const char* env = std::getenv("KIV_BENCH_DIR");
    const fs::path dir = env && *env ? env : "/tmp/kiv_bench";
    fs::create_directories(dir);
    const double length = seconds + 5;
    // The first clip is the one present_bench plays (made the same way).
    const std::vector<Clip> clips = {
        {"1080p25 with AAC", "present_1080p.mp4", {}},
        {"sound starts 1.5 s after the picture", "avsync_late.mp4", {{1.5, length}}},
        {"2 s without sound (10 to 12 s)", "avsync_gap.mp4", {{0, 10}, {12, length}}},
    };
    for (const Clip& c : clips) {
        const fs::path path = dir / c.file;
        if (fs::exists(path)) continue;
        kivfixtures::ClipOptions o;
        o.width = 1920;
        o.height = 1080;
        o.fps = 25;
        o.seconds = length;
        o.videoCodec = "libx264";
        o.redThenBlue = false;
        kivfixtures::ToneTrack tone;
        tone.spans = c.sound;
        o.tones = {tone};
        if (std::string e = kivfixtures::makeClip(path.string(), o); !e.empty()) {
            std::fprintf(stderr, "clip %s: %s\n", c.file, e.c_str());
            return 1;
        }
    }

    QApplication app(argc, argv);
    std::printf(
        "\nAudio-video offset (picture time - time of the sound played then; positive: the sound lags), "
        "%d s each, the first second left out; SDL_AUDIODRIVER=%s\n\n",
        seconds, qgetenv("SDL_AUDIODRIVER").constData());
    std::printf(
        "| clip | pictures | mean | mean \\|offset\\| | 95th percentile \\|offset\\| | max \\|offset\\| | "
        "range | targets (mean \\|offset\\| < 20 ms, p95 < 45 ms) | load (1 min) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool allMet = true;
    std::vector<std::string> notes;
    for (const Clip& c : clips) {
        const std::string before = load();
        QWidget window;
        window.resize(1280, 720);
        auto player = HXMoviePlayer::initWithString(QString::fromStdString((dir / c.file).string()),
                                                    QRectF(0, 0, 1280, 720));
        if (!player) {
            std::fprintf(stderr, "%s: the engine did not start\n", c.file);
            return 1;
        }
        player->view()->setParent(&window);
        window.show();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        const int64_t start = AvSyncProbe::monoNowUs();
        player->play();
        // A precise timer: a coarse one may end a 30 s wait 1.5 s early or late.
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        player->stop();
        int64_t delivered = 0, late = 0, passedOver = 0, refused = 0;
        player->benchPictures(delivered, late, passedOver, refused);
        const std::vector<AvSyncSample> samples = player->avSyncProbe().samples();
        const int buffer = player->avSyncProbe().bufferBytes();
        player->closePlayer();
        player.reset();
        std::vector<double> ms;
        for (const AvSyncSample& s : samples)
            if (s.monoUs >= start + 1'000'000) ms.push_back(double(s.pictureUs - s.soundUs) / 1000.0);
        const Stats s = stats(ms);
        const bool met = s.count > 0 && s.meanAbs < 20 && s.p95Abs < 45;
        allMet = allMet && met;
        std::printf(
            "| %s | %zu | %+.1f ms | %.1f ms | %.1f ms | %.1f ms | %+.1f to %+.1f ms | %s | %s to %s |\n",
            c.what, s.count, s.mean, s.meanAbs, s.p95Abs, s.maxAbs, s.lo, s.hi, met ? "met" : "missed",
            before.c_str(), load().c_str());
        notes.push_back(std::string(c.what) + ": " + std::to_string(delivered) + " pictures handed over, " +
                        std::to_string(late) + " skipped as late, " + std::to_string(passedOver) +
                        " passed over, " + std::to_string(refused) + " refused by a busy engine");
        std::fflush(stdout);
        if (c.file == clips.back().file)
            std::printf("\nSDL buffer: %d bytes (%.1f ms), counted as the output's delay.\n", buffer,
                        buffer / 4 * 1000.0 / 44100);
    }
    for (const std::string& n : notes)
        std::printf("%s\n", n.c_str());
    return allMet ? 0 : 3;
}
