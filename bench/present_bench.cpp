// The whole program playing a 1080p H.264 package item in a 1280 x 720 window on an X server: time from
// the row's double click to the first picture drawn, pictures drawn against those the clip has, and the
// CPU time (user + system) of the process over the play. Run by bench/run.sh present (needs DISPLAY).
//   present_bench [seconds]
// The CPU time counts every thread of the process from the click on: decoding, sound, drawing.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "bench_window.h"
#include "window/ViewController.h"
#include "writer.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The first paint of the video layer that has a picture.
class FirstPicture : public QObject {
  public:
    explicit FirstPicture(GLES2View* view) : _view(view) { view->installEventFilter(this); }
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && _view->pictureCount() > 0) seen = true;
        return false;
    }

  private:
    GLES2View* _view;
};

} // namespace

int main(int argc, char** argv) {
    if (!benchwindow::useXServer("present_bench")) return 2;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QString dir = benchwindow::benchDir();
    const QString clip = dir + "/present_1080p.mp4", package = dir + "/present_1080p.kiv";
    if (std::string e = benchwindow::makeClip1080(clip, seconds + 5); !e.empty()) {
        fprintf(stderr, "clip: %s\n", e.c_str());
        return 1;
    }
    if (!QFile::exists(package)) {
        // The clip twice, as items "a.mp4" and "b.mp4".
        hxk::PackagePlan plan;
        plan.iterations = 1000;
        for (const char* name : {"a.mp4", "b.mp4"}) {
            hxk::ItemPlan item;
            item.name = name;
            item.sourcePath = clip.toStdString();
            plan.items.push_back(item);
        }
        if (std::string e = hxk::writePackage(plan, package.toStdString()); !e.empty()) {
            fprintf(stderr, "package: %s\n", e.c_str());
            return 1;
        }
    }

    QApplication app(argc, argv);
    benchwindow::BenchWindow bench(QSize(1280, 720));
    ViewController* vc = bench.vc();
    if (!bench.show()) return 1;

    // Opening the package shows (and plays) its first item; pause it, then time a double click on the
    // second.
    vc->addfileWithFilelist({package});
    if (!QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, 10000)) {
        fprintf(stderr, "present_bench: the first item did not play\n");
        return 1;
    }
    QTest::qWait(500);
    vc->playPausePlayer();
    QTest::qWait(300);

    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    bench.forgetEngine();
    vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 1);
    // The click closed the paused player; the new one is made once the item is read.
    HXMoviePlayer* engine = bench.nextEngine(10000);
    if (!engine) {
        fprintf(stderr, "present_bench: no player for the second item\n");
        return 1;
    }
    FirstPicture first(engine->renderView());
    if (!QTest::qWaitFor([&] { return first.seen; }, 10000)) {
        fprintf(stderr, "present_bench: the second item showed no picture\n");
        return 1;
    }
    const double firstMs = clock.nsecsElapsed() / 1e6;
    const int64_t taken0 = engine->renderView()->pictureCount();
    const double at0 = CMTimeGetSeconds(engine->currentTime());
    QTest::qWait(seconds * 1000);
    if (bench.engine() != engine) {
        fprintf(stderr, "present_bench: the player went while it played\n");
        return 1;
    }
    const double cpu = cpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;
    const double played = CMTimeGetSeconds(engine->currentTime()) - at0;
    const int64_t taken = engine->renderView()->pictureCount() - taken0;
    const double expected = played * engine->fps();
    printf("kivplayer: first picture %.0f ms after the click; %.1f s played in %.1f s; CPU %.2f s "
           "(%.0f%% of one core); pictures %lld of %.0f (%.0f dropped)\n",
           firstMs, played, wall, cpu, 100 * cpu / wall, static_cast<long long>(taken), expected,
           std::max(0.0, expected - double(taken)));
    return 0;
}
