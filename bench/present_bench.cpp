// The whole program playing a 1080p H.264 package item in a 1280 x 720 window on an X server: time from
// the row's double click to the first picture drawn, pictures drawn against those the clip has, and the
// CPU time (user + system) of the process over the play. Run by bench/run.sh present (needs DISPLAY).
//   present_bench [seconds]
// The CPU time counts every thread of the process from the click on: decoding, sound, drawing.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "fixtures.h"
#include "shell/MainInterface.h"
#include "platform/defaults/UserDefaults.h"
#include "model/MoviePlayer.h"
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
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "present_bench needs an X server (DISPLAY)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const QString dir = qEnvironmentVariable("KIV_BENCH_DIR", "/tmp/kiv_bench");
    QDir().mkpath(dir);
    const QString clip = dir + "/present_1080p.mp4", package = dir + "/present_1080p.kiv";
    if (!QFile::exists(clip)) {
        kivfixtures::ClipOptions o;
        o.width = 1920;
        o.height = 1080;
        o.fps = 25;
        o.seconds = seconds + 5;
        o.videoCodec = "libx264";
        o.redThenBlue = false;
        o.tones = {kivfixtures::ToneTrack{}};
        if (std::string e = kivfixtures::makeClip(clip.toStdString(), o); !e.empty()) {
            fprintf(stderr, "clip: %s\n", e.c_str());
            return 1;
        }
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
    kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
    auto ui = MainInterface::load();
    ViewController* vc = ui->controller;
    vc->dialogs().alert = [](const QString&, const QString& m, const QString&) {
        fprintf(stderr, "message: %s\n", qPrintable(m));
    };
    // The engine's player behind the program's interface, kept at hand for its picture count.
    HXMoviePlayer* engine = nullptr;
    MoviePlayerFactory factory = MoviePlayerFactory::engine();
    factory.initKan = [&engine](const QString& kan, const unsigned char* pw, int len, const QString& item,
                                const QRectF& frame) {
        std::unique_ptr<HXMoviePlayer> p = HXMoviePlayer::initKan(kan, pw, len, item, frame);
        engine = p.get();
        return wrapEngine(std::move(p));
    };
    vc->usePlayerFactory(factory);
    ui->window->resize(1280, 720);
    ui->window->show();
    if (!QTest::qWaitForWindowExposed(ui->window.get())) return 1;
    QTest::qWait(500);

    // Opening the package shows (and plays) its first item; pause it, then time a double click on the
    // second.
    vc->addfileWithFilelist({package});
    if (!QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, 10000)) return 1;
    QTest::qWait(500);
    vc->playPausePlayer();
    QTest::qWait(300);

    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 1);
    // The click closed the paused player and made a new one.
    if (!engine || !engine->renderView()) return 1;
    FirstPicture first(engine->renderView());
    if (!QTest::qWaitFor([&] { return first.seen; }, 10000)) return 1;
    const double firstMs = clock.nsecsElapsed() / 1e6;
    const int64_t taken0 = engine->renderView()->pictureCount();
    const double at0 = CMTimeGetSeconds(engine->currentTime());
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;
    const double played = CMTimeGetSeconds(engine->currentTime()) - at0;
    const int64_t taken = engine->renderView()->pictureCount() - taken0;
    const double expected = played * engine->fps();
    printf("kivplayer: first picture %.0f ms after the click; %.1f s played in %.1f s; CPU %.2f s "
           "(%.0f%% of one core); pictures %lld of %.0f (%.0f dropped)\n",
           firstMs, played, wall, cpu, 100 * cpu / wall, static_cast<long long>(taken), expected,
           std::max(0.0, expected - double(taken)));
    ui.reset();
    return 0;
}
