// The main interface: the application delegate, the main window with its controller, and the main menu
// (application menu tag 10 with About 100 and Quit 200, language menu tag 20 with items 100..108,
// help menu tag 30). Main thread only.
#pragma once

#include <QStringList>
#include <memory>

class AppDelegate;
class InstanceChannel;
class QMainWindow;
class ViewController;

struct MainInterface {
    // Torn down in reverse order: the window (with its controller) before the delegate.
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    ViewController* controller = nullptr; // owned by the window

    static std::unique_ptr<MainInterface> load();
    ~MainInterface();
};

// The arguments with every byte kept (kiv::pathFromNative); Qt's own options are already taken out.
QStringList nativeArguments(int argc, char** argv);
// The program's files among its arguments, as absolute paths ("--" ends the options).
QStringList filesFromArguments(const QStringList& arguments);

// Hand-overs of later starts (and the program's own files) reach the delegate as files opened from outside,
// one after the other; the window comes forward for each.
void serveHandOvers(InstanceChannel& channel, MainInterface& ui);
// At the end of the event loop: the channel stops answering, and the files it acknowledged but never
// delivered are kept for the next start, unopened.
void keepUntakenHandOvers(InstanceChannel& channel, MainInterface& ui);

// Keeps the program's memory, package keys and passwords among it, out of core files and away from the
// user's other processes: no core file (limit 0, also for the helpers it starts) and not dumpable (no
// debugger attaches and no /proc/<pid>/mem reads by the same user). System calls only, any thread.
void keepMemoryPrivate();

// The program: start-up, a hand-over to a running program, the event loop, teardown. Returns the exit status.
int runApplication(int argc, char** argv);
