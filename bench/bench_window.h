// The program's own window for the benchmarks that drive it on an X server (present_bench, window_bench):
// its main window, controller and the engine's players in the benchmark's process, with the list of
// opened files cleared and messages written to stderr instead of shown. Main thread only.
#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class HXMoviePlayer;
struct MainInterface;
class QMainWindow;
class QWidget;
class ViewController;

namespace benchwindow {

// Draws on the X server in DISPLAY (xcb) and sends sound to SDL's dummy driver unless another is chosen;
// false, with a message naming program, when there is no X server.
bool useXServer(const char* program);
// $KIV_BENCH_DIR (default /tmp/kiv_bench), made when missing.
QString benchDir();
// A 1920 x 1080 H.264 clip (libx264, 25 fps, a moving gradient) with an AAC tone, seconds long, made at
// path unless it exists; empty, or what went wrong.
std::string makeClip1080(const QString& path, double seconds);
// Runs the event loop until done() holds or timeoutMs passed (QTest::qWaitFor sleeps 10 ms between its
// rounds, which would add to every step that waits for an event); whether done() held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

class BenchWindow {
  public:
    // Before the window is shown, its size.
    explicit BenchWindow(QSize size);
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Shows the window, waits until it is on the screen and lets it settle; false when it never was.
    bool show();
    ViewController* vc() const;
    QMainWindow* window() const;

    // The engine's player the controller made last while it lives; null before the first, after
    // forgetEngine() until the next is made, and once the controller dropped it.
    HXMoviePlayer* engine() const;
    // Forgets the player made last: call it before the step that makes a new one.
    void forgetEngine();
    // Waits for a player made after forgetEngine() (the controller makes it once the item is read, off the
    // main thread) with its video layer; it, or null when none came within timeoutMs.
    HXMoviePlayer* nextEngine(int timeoutMs);

  private:
    std::unique_ptr<MainInterface> _ui;
    HXMoviePlayer* _engine = nullptr;
    // The player's view lives as long as the player.
    QPointer<QWidget> _engineView;
};

} // namespace benchwindow
