// Soak: open, play and close a package item through the engine many times in one process, and report
// memory, open descriptors and threads at fixed cycle counts. A watchdog aborts on a stalled cycle.
//   soak_bench [cycles=1000]      (QT_QPA_PLATFORM=offscreen and SDL_AUDIODRIVER=dummy are set here)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "HXMoviePlayer.h"
#include "fixtures.h"

namespace fs = std::filesystem;

namespace {

// One snapshot of process resource use; rssKiB and threads are -1 when their status line is not
// found.
struct Sample {
    int cycle = 0;
    long rssKiB = 0;
    long fds = 0;
    long threads = 0;
};

// Returns the integer after "name:" on the first matching line, so "VmRSS:  51234 kB" gives 51234;
// strtol skips the spaces and stops at the unit.
long fieldFromStatus(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// Descriptors are counted by listing /proc/self/fd entries.
Sample sample(int cycle) {
    Sample s;
    s.cycle = cycle;
    s.rssKiB = fieldFromStatus("VmRSS");
    s.threads = fieldFromStatus("Threads");
    s.fds = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++s.fds;
    return s;
}

// Runs a local event loop rather than sleeping, so timers, queued events and deferred deletions
// still run.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Overwrite flag 0: values already in the environment win.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
    QApplication app(argc, argv);

    const char* env = std::getenv("KIV_BENCH_DIR");
    const std::string dir = env ? env : "/tmp/kiv_bench";
    fs::create_directories(dir);
    const std::string clip = dir + "/soak_clip.mp4", kan = dir + "/soak.kiv";
    // The package is built only when absent and then reused by later runs.
    if (!fs::exists(kan)) {
        if (auto e = kivfixtures::makeRedBlueClip(clip); !e.empty()) return std::fprintf(stderr, "%s\n", e.c_str()), 1;
        if (auto e = kivfixtures::putInPackage(clip, kan, "clip.mp4", "pw"); !e.empty())
            return std::fprintf(stderr, "%s\n", e.c_str()), 1;
    }

    // Parent for every player view, so each view is shown in a real widget tree.
    QWidget window;
    window.resize(640, 360);
    window.show();

    std::atomic<int> progress{0};
    std::atomic<bool> done{false};
    // Polls every 200 ms; progress unchanged for 20 s aborts the process, so a hung cycle ends the
    // run instead of blocking forever.
    std::thread watchdog([&] {
        int last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int now = progress.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(20)) {
                std::fprintf(stderr, "soak: cycle %d stalled for 20 s (deadlock?)\n", now);
                std::abort();
            }
        }
    });

    // Only the first two bytes count (length 2 is passed below), matching the "pw" the package was
    // written with.
    const unsigned char pw[25] = {'p', 'w'};
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    int failures = 0;
    // Runs cycles + 1 passes so the last sample follows the last cycle; with 1000 cycles samples
    // land at 1, 251, 501 and 1000.
    for (int i = 0; i <= cycles; ++i) {
        // Sampled after the first cycle, then at a quarter, half and the end; ratios are against the
        // quarter mark (warmed up: the engine's lazily started threads and caches exist by then).
        if (i == 1 || i == cycles / 4 + 1 || i == cycles / 2 + 1 || i == cycles) samples.push_back(sample(i));
        if (i == cycles) break;
        // A null player is counted as a failed open, and the soak goes on.
        auto player = HXMoviePlayer::initKan(QString::fromStdString(kan), pw, 2, "\\public\\clip.mp4",
                                             QRectF(0, 0, 640, 360));
        if (!player) {
            ++failures;
        } else {
            player->view()->setParent(&window);
            player->view()->show();
            player->play();
            // 40 ms of play lets playback start before the close, so closing meets a running
            // engine.
            runFor(40);
            player->closePlayer();
            player.reset();
        }
        // Lets events posted by the close run before the next open.
        runFor(1);
        // Marks the cycle finished, restarting the watchdog's 20 s window.
        progress = i + 1;
    }
    done = true;
    watchdog.join();

    // Index 1 is the quarter-mark sample, the base of every ratio.
    const Sample& base = samples.at(1);
    std::printf("soak: %d cycles in %.1f s, %d failed opens\n", cycles, clock.elapsed() / 1000.0, failures);
    std::printf("%8s %10s %8s %6s %8s %8s %8s\n", "cycle", "RSS KiB", "xRSS", "fds", "xfds", "threads", "xthr");
    for (const Sample& s : samples)
        std::printf("%8d %10ld %8.3f %6ld %8.3f %8ld %8.3f\n", s.cycle == 1 ? 0 : s.cycle, s.rssKiB,
                    double(s.rssKiB) / base.rssKiB, s.fds, double(s.fds) / base.fds, s.threads,
                    double(s.threads) / base.threads);
    // Any failed open makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
