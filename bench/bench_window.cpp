/*
 * Sets up the benchmark process to drive the program's own window. useXServer chooses the display
 * and audio driver, benchDir and makeClip1080 make the media once, and waitUntil runs the event
 * loop while it polls a condition. BenchWindow loads the main interface with the stored file list
 * cleared and alerts written to stderr. It also installs a player factory that remembers the last
 * engine player. The caller clears that record with forgetEngine before the step that opens a new
 * item, then picks up the new player with nextEngine.
 */
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "HXMoviePlayer.h"
#include "fixtures.h"
#include "model/MoviePlayer.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/MainInterface.h"
#include "window/ViewController.h"

namespace benchwindow {

bool useXServer(const char* program) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X server (DISPLAY)\n", program);
        return false;
    }
    // The platform is always forced to xcb, while the audio driver is only given a default.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    return true;
}

QString benchDir() {
    const QString dir = qEnvironmentVariable("KIV_BENCH_DIR", "/tmp/kiv_bench");
    QDir().mkpath(dir);
    return dir;
}

std::string makeClip1080(const QString& path, double seconds) {
    // An existing file counts as made, with an empty answer, and its contents are not checked.
    if (QFile::exists(path)) return {};
    kivfixtures::ClipOptions o;
    o.width = 1920;
    o.height = 1080;
    o.fps = 25;
    o.seconds = seconds;
    o.videoCodec = "libx264";
    o.redThenBlue = false;
    o.tones = {kivfixtures::ToneTrack{}};
    return kivfixtures::makeClip(path.toStdString(), o);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // A condition that already holds returns at once, without running any events.
    if (done()) return true;
    QEventLoop loop;
    QTimer poll, limit;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A 1 ms precise poll, so each wait ends close to the moment done() turns true.
    poll.start(1);
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    loop.exec();
    // done() is read again, so a condition met on the last poll still counts as success.
    return done();
}

BenchWindow::BenchWindow(QSize size) {
    // Removed before MainInterface::load, so the window starts without the stored list.
    kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
    _ui = MainInterface::load();
    vc()->dialogs().alert = [](const QString&, const QString& m, const QString&) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
    };
    // The engine's players behind the program's interface, the last one kept at hand.
    const auto keep = [this](std::unique_ptr<HXMoviePlayer> p) {
        // Only raw pointers are kept, while ownership passes on through wrapEngine; a null player
        // leaves both pointers null.
        _engine = p.get();
        _engineView = p ? p->view() : nullptr;
        return wrapEngine(std::move(p));
    };
    MoviePlayerFactory factory = MoviePlayerFactory::engine();
    factory.initKan = [keep](const QString& kan, const unsigned char* pw, int len, const QString& item,
                             const QRectF& frame) {
        return keep(HXMoviePlayer::initKan(kan, pw, len, item, frame));
    };
    factory.initWithString = [keep](const QString& path, const QRectF& frame) {
        return keep(HXMoviePlayer::initWithString(path, frame));
    };
    vc()->usePlayerFactory(factory);
    _ui->window->resize(size);
}

BenchWindow::~BenchWindow() = default;

bool BenchWindow::show() {
    _ui->window->show();
    if (!QTest::qWaitForWindowExposed(_ui->window.get())) return false;
    QTest::qWait(500);
    return true;
}

ViewController* BenchWindow::vc() const {
    return _ui->controller;
}

QMainWindow* BenchWindow::window() const {
    return _ui->window.get();
}

HXMoviePlayer* BenchWindow::engine() const {
    // _engineView is a QPointer that becomes null when the view goes. The view lives as long as
    // its player, so a player the controller dropped reads as null instead of dangling.
    return _engineView ? _engine : nullptr;
}

void BenchWindow::forgetEngine() {
    _engine = nullptr;
    _engineView = nullptr;
}

HXMoviePlayer* BenchWindow::nextEngine(int timeoutMs) {
    // The wait lasts until the new player also has its render view, not just until the player
    // exists.
    return waitUntil([this] { return engine() && engine()->renderView(); }, timeoutMs) ? engine() : nullptr;
}

} // namespace benchwindow
