#include "fixtures.h"
#include "shell/AppDelegate.h"
#include "shell/InstanceChannel.h"
#include "shell/MainInterface.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "window/ViewController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QMainWindow>
#include <QUuid>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "writer.h"

namespace {

// The window restores the list of opened files from the user defaults: each test starts without one.
void forgetOpenedFiles() {
    kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
}

int g_alerts = 0;

// Bound of every wait for the program's own work (a loaded machine, a sanitizer build).
constexpr int kWaitMs = 30000;

// The program's interface, shown; message boxes are counted in g_alerts instead of shown, so no
// test waits on a modal box.
std::unique_ptr<MainInterface> startProgram() {
    auto ui = MainInterface::load();
    g_alerts = 0;
    ui->controller->dialogs().alert = [](const QString&, const QString&, const QString&) { ++g_alerts; };
    // A file that cannot be read is not asked for again.
    ui->controller->dialogs().reopenAlert = [](const QString&, const QString&, const QString&,
                                               const QString&) { return 0; };
    ui->window->show();
    return ui;
}

QStringList listedPaths(ViewController* vc) {
    QStringList out;
    for (const FileEntry& e : vc->listState().kivFiles)
        out << e.path;
    return out;
}

QList<QUrl> urls(const QStringList& paths) {
    QList<QUrl> out;
    for (const QString& p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}

} // namespace

TEST(Launch, FilesAmongTheArguments) {
    const QString cwd = QDir::currentPath();
    struct Case {
        QStringList args;
        QStringList files;
    } cases[] = {
        {{}, {}},
        {{"/a/b.kiv"}, {"/a/b.kiv"}},
        {{"rel.kiv"}, {cwd + "/rel.kiv"}},
        {{"-style", "--flag", "/x.kiv", ""}, {"/x.kiv"}},
        {{"--", "-dash.kiv"}, {cwd + "/-dash.kiv"}},
        {{"file:///tmp/a%20b.kiv"}, {"/tmp/a b.kiv"}},
        // The desktop entry's %F: every chosen file, in order.
        {{"/a.kiv", "b.png", "file:///c%20d.mp4"}, {"/a.kiv", cwd + "/b.png", "/c d.mp4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filesFromArguments(c.args), c.files) << c.args.join(' ').toStdString();

    // Names that are not UTF-8 keep their bytes, as a path or as a "file:" address.
    char program[] = "kivplayer", name[] = "/data/caf\xe9.kiv", address[] = "file:///data/a%FF.kiv";
    char* argv[] = {program, name, address};
    const QStringList files = filesFromArguments(nativeArguments(3, argv).mid(1));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(kiv::nativePath(files[0]), QByteArray("/data/caf\xe9.kiv"));
    EXPECT_EQ(kiv::nativePath(files[1]), QByteArray("/data/a\xff.kiv"));
}

// The program's memory holds package keys and passwords: it goes into no core file (also not one of a
// helper it starts, which inherits the limit) and no other process of the user may read it. Checked in a
// child, so this test program keeps its own settings.
TEST(Launch, TheProgramsMemoryGoesIntoNoCoreFileAndToNoOtherProcess) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit open{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &open);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        keepMemoryPrivate();
        rlimit core{};
        const bool noCore = ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 && core.rlim_max == 0;
        const bool private_ = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit((noCore ? 0 : 1) | (private_ ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a core file may be written; 2: the memory may be read";
}

TEST(Launch, OpenedFilesReachTheListOnceAndReplaceTheStartupRefresh) {
    FixtureResources resources;
    forgetOpenedFiles();
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    EXPECT_EQ(AppDelegate::sharedAppDelegate(), d);
    EXPECT_EQ(d->mainView(), ui->controller);
    d->applicationDidFinishLaunching();
    EXPECT_TRUE(kiv::hasPendingPerformRequest(ui->controller, "refreshView"));

    // While the first is being opened (here: while its message box is up), a further open is only
    // remembered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->controller->layoutState().canshowAlert; }, kWaitMs));
    // The hand-over arrives once, while the first box is up.
    ui->controller->dialogs().alert = [d](const QString&, const QString&, const QString&) {
        if (++g_alerts == 1) d->application(nullptr, urls({"/data/third.kiv"}));
    };
    // Both files are listed; the last becomes the current entry and is the one opened.
    d->application(nullptr, urls({"/data/first.kiv", "/data/second.kiv"}));
    EXPECT_EQ(listedPaths(ui->controller), (QStringList{"/data/first.kiv", "/data/second.kiv"}));
    EXPECT_FALSE(kiv::hasPendingPerformRequest(ui->controller, "refreshView"));
    EXPECT_EQ(d->openFilepath(), "/data/third.kiv");
    EXPECT_EQ(g_alerts, 1) << "the missing file is reported once";

    // A failed open does not hold back the next one.
    EXPECT_FALSE(d->isOpenFile());
    d->application(nullptr, urls({"/data/fourth.kiv"}));
    EXPECT_EQ(listedPaths(ui->controller),
              (QStringList{"/data/first.kiv", "/data/second.kiv", "/data/fourth.kiv"}));

    ui.reset();
    EXPECT_EQ(AppDelegate::sharedAppDelegate(), nullptr);
}

TEST(Launch, AnOpenedFileThatExistsIsTakenAsDoneSoTheNextOpenIsAddedToo) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString first = dir.filePath("first.mp4"), second = dir.filePath("second.png");
    for (const QString& p : {first, second}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();

    d->application(nullptr, urls({first}));
    EXPECT_FALSE(d->isOpenFile());
    d->application(nullptr, urls({second}));
    EXPECT_EQ(listedPaths(ui->controller), (QStringList{first, second}));
    EXPECT_EQ(g_alerts, 0);
    forgetOpenedFiles();
}

TEST(Launch, OpenBeforeTheWindowControllerIsOnlyRemembered) {
    AppDelegate d;
    d.application(nullptr, urls({"/data/early.kiv"}));
    EXPECT_EQ(d.openFilepath(), "/data/early.kiv");
    EXPECT_FALSE(d.isOpenFile());
}

TEST(Launch, WhatTheWindowAsksOfTheDelegateReachesItWhileItLives) {
    QMainWindow window;
    WindowHost host;
    {
        AppDelegate d;
        d.setMainWindow(&window);
        d.application(nullptr, urls({"/data/handed.kiv"}));
        host = d.windowHost();
        EXPECT_EQ(host.mainWindow(), &window);
        EXPECT_EQ(host.openFilepath(), "/data/handed.kiv");
        host.setIsOpenFile(true);
        EXPECT_TRUE(d.isOpenFile());
        host.setScreen_Rect(QRectF(1, 2, 300, 200));
        EXPECT_EQ(d.screen_Rect(), QRectF(1, 2, 300, 200));
    }
    // The delegate is gone: nothing is asked and nothing answered.
    host.setIsOpenFile(false);
    host.setScreen_Rect(QRectF());
    host.setMainView(nullptr);
    EXPECT_EQ(host.mainWindow(), nullptr);
    EXPECT_TRUE(host.openFilepath().isEmpty());
}

// Empty files that the program lists and shows without a message box.
QStringList makeFiles(const QTemporaryDir& dir, const QString& stem, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << dir.filePath(QString("%1 %2.png").arg(stem).arg(i));
        QFile f(out.back());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return out;
}

TEST(Launch, SecondLaunchHandsItsFilesToTheRunningProgram) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();

    InstanceChannel channel;
    ASSERT_EQ(channel.start(name, {}), InstanceChannel::Start::Running);
    EXPECT_TRUE(channel.isListening());
    EXPECT_TRUE(QFile::exists(InstanceChannel::lockPath(name)));
    int handOvers = 0;
    QObject::connect(&channel, &InstanceChannel::filesReceived, d, [&](const QStringList& paths) {
        ++handOvers;
        d->application(nullptr, urls(paths));
    });
    channel.startDelivering();

    // The second program blocks in its own thread of control; this one keeps serving events.
    InstanceChannel::Start second = InstanceChannel::Start::Running;
    std::thread start([&] {
        InstanceChannel c;
        second = c.start(name, {"/data/handed over.kiv"});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 1; }, kWaitMs));
    start.join();
    EXPECT_EQ(second, InstanceChannel::Start::HandedOver);
    QTest::qWait(20);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(listedPaths(ui->controller), QStringList{"/data/handed over.kiv"});

    EXPECT_FALSE(InstanceChannel::handOver(dir.filePath("nobody"), {"/x.kiv"}, "id"));

    // A later program never takes the channel from the running one.
    InstanceChannel intruder;
    EXPECT_FALSE(intruder.listen(name));
}

// The program's own command line and a later start each name several files: every file reaches the list,
// in the order given, once (a name given twice is listed once, where it was given last); the last file
// of each start becomes the current entry, and nothing is reported.
TEST(Launch, EveryFileOfAStartIsListedInOrderOnce) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    const QStringList own = makeFiles(dir, "own", 3), later = makeFiles(dir, "later", 2);
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();
    InstanceChannel channel;
    ASSERT_EQ(channel.start(name, own), InstanceChannel::Start::Running);
    serveHandOvers(channel, *ui);
    channel.startDelivering();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedPaths(ui->controller).size() == 3; }, kWaitMs));
    EXPECT_EQ(listedPaths(ui->controller), own);
    EXPECT_EQ(ui->controller->listState().currentPlayIndex, 2);

    InstanceChannel::Start second = InstanceChannel::Start::Running;
    std::thread start([&] {
        InstanceChannel c;
        second = c.start(name, {later[0], own[0], later[1], later[0]}, kWaitMs);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedPaths(ui->controller).size() == 5; }, kWaitMs));
    start.join();
    EXPECT_EQ(second, InstanceChannel::Start::HandedOver);
    QTest::qWait(50);
    EXPECT_EQ(listedPaths(ui->controller), (QStringList{own[1], own[2], own[0], later[1], later[0]}));
    EXPECT_EQ(ui->controller->listState().currentPlayIndex, 4);
    EXPECT_EQ(d->openFilepath(), later[0]);
    EXPECT_EQ(g_alerts, 0);
    forgetOpenedFiles();
}

// The paths kept under "kOPENFILEPATHS", sorted.
QStringList historyPaths() {
    QStringList out;
    for (const QVariant& v : kiv::UserDefaults::standard().dictionaryForKey("kOPENFILEPATHS"))
        out << v.toString();
    out.sort();
    return out;
}

// The user quits while starts were answered but their files not taken yet (the main thread was busy), and
// while one of those hand-overs still reaches the main thread after the window closed: none is opened (no
// box comes up at quit, also not a package's password box), and every file is in the history, so the
// next start lists them.
TEST(Launch, FilesHandedOverButNotTakenWhenTheProgramEndsAreListedAtTheNextStart) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    const QStringList files = makeFiles(dir, "handed", 3);
    hxk::PackagePlan plan;
    plan.password = "secret";
    plan.iterations = 1000;
    hxk::ItemPlan clip;
    clip.name = "film.mp4";
    clip.bytes.assign(100, 'x');
    plan.items.push_back(clip);
    const QString package = dir.filePath("locked.kiv");
    ASSERT_EQ(hxk::writePackage(plan, package.toStdString()), "");

    auto ui = startProgram();
    int boxes = 0;
    ui->controller->dialogs().password = [&](const kiv::PasswordPrompt&) {
        ++boxes;
        return std::optional<QString>();
    };
    ui->delegate->applicationDidFinishLaunching();
    InstanceChannel channel;
    ASSERT_EQ(channel.start(name, {}), InstanceChannel::Start::Running);
    serveHandOvers(channel, *ui);
    channel.startDelivering();
    QCoreApplication::processEvents();

    // Answered by the channel's thread while the main thread serves no events.
    EXPECT_TRUE(InstanceChannel::handOver(name, {package, files[0]}, "a"));
    EXPECT_EQ(channel.pending(), 1);
    // The window closes (the user quits) and the hand-over still reaches the main thread before the
    // event loop ends.
    ui->window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(channel.pending(), 0);
    // Two more are answered, but the event loop has ended.
    EXPECT_TRUE(InstanceChannel::handOver(name, {files[1]}, "b"));
    EXPECT_TRUE(InstanceChannel::handOver(name, {files[2]}, "c"));
    EXPECT_EQ(channel.pending(), 2);
    keepUntakenHandOvers(channel, *ui);
    EXPECT_FALSE(channel.isListening());
    EXPECT_EQ(channel.pending(), 0);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(g_alerts, 0);
    QStringList expected = files;
    expected << package;
    expected.sort();
    EXPECT_EQ(historyPaths(), expected);

    ui.reset();
    auto next = startProgram();
    QStringList listed = listedPaths(next->controller);
    listed.sort();
    EXPECT_EQ(listed, expected);
    next.reset();
    forgetOpenedFiles();
}

// The running program's main thread is held (here: blocked joining the starts, serving no events at all)
// while eight starts run at once, and a ninth start sends its message twice (a retry after a lost
// answer): every start is answered by the channel's own thread and ends, and once the main thread is
// free every file reaches the list, once.
TEST(Launch, StartsWhileTheMainThreadIsBusyAreAnsweredAndEachFileIsListedOnce) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    const QStringList files = makeFiles(dir, "handed", 9);
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();
    InstanceChannel channel;
    ASSERT_EQ(channel.start(name, {}), InstanceChannel::Start::Running);
    QStringList received;
    QObject::connect(&channel, &InstanceChannel::filesReceived, d, [&](const QStringList& paths) {
        received += paths;
        d->application(nullptr, urls(paths));
    });
    channel.startDelivering();

    std::vector<InstanceChannel::Start> results(8, InstanceChannel::Start::Running);
    std::vector<std::thread> starts;
    for (size_t i = 0; i < results.size(); ++i)
        starts.emplace_back([&, i] {
            InstanceChannel c;
            results[i] = c.start(name, {files[static_cast<int>(i)]}, kWaitMs);
        });
    for (auto& t : starts)
        t.join();
    EXPECT_TRUE(InstanceChannel::handOver(name, {files[8]}, "retried"));
    EXPECT_TRUE(InstanceChannel::handOver(name, {files[8]}, "retried"));
    for (auto r : results)
        EXPECT_EQ(r, InstanceChannel::Start::HandedOver);
    EXPECT_EQ(channel.pending(), 9) << "queued, waiting for the main thread";
    EXPECT_TRUE(received.isEmpty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return listedPaths(ui->controller).size() == 9; }, kWaitMs));
    QTest::qWait(50);
    QStringList listed = listedPaths(ui->controller), expected = files;
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(received.size(), 9) << "the retried message is delivered once";
    EXPECT_EQ(g_alerts, 0);
    forgetOpenedFiles();
}

// A hand-over that arrives while the previous one is still being opened (here its message box is up, in
// a nested event loop) waits until that open has ended, instead of being only remembered.
TEST(Launch, AHandOverDuringTheOpenOfTheLastOneIsListedAfterIt) {
    FixtureResources resources;
    forgetOpenedFiles();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    const QString later = makeFiles(dir, "later", 1).front();
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();
    // The program's own file: missing, so its open shows a message box.
    InstanceChannel channel;
    ASSERT_EQ(channel.start(name, {dir.filePath("missing.kiv")}), InstanceChannel::Start::Running);
    QObject::connect(&channel, &InstanceChannel::filesReceived, d,
                     [&](const QStringList& paths) { d->application(nullptr, urls(paths)); });

    std::thread start;
    ui->controller->dialogs().alert = [&](const QString&, const QString&, const QString&) {
        if (++g_alerts > 1) return;
        // The box is up: another start hands a file over and the loop runs on until it is answered.
        std::atomic<InstanceChannel::Start> result = InstanceChannel::Start::Running;
        start = std::thread([&] {
            InstanceChannel c;
            result = c.start(name, {later}, kWaitMs);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result != InstanceChannel::Start::Running; }, kWaitMs));
        QTest::qWait(100);
        EXPECT_EQ(result, InstanceChannel::Start::HandedOver);
    };
    channel.startDelivering();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedPaths(ui->controller).size() == 2; }, kWaitMs));
    start.join();
    EXPECT_EQ(listedPaths(ui->controller), (QStringList{dir.filePath("missing.kiv"), later}));
    EXPECT_EQ(g_alerts, 1);
    forgetOpenedFiles();
}

// With no program running, starts made at the same moment end as one program that has every file.
TEST(Launch, StartsAtTheSameMomentWithNoProgramEndAsOne) {
    QTemporaryDir dir;
    for (int round = 0; round < 10; ++round) {
        const QString name = dir.filePath(QString("channel%1").arg(round));
        std::vector<std::unique_ptr<InstanceChannel>> channels;
        for (int i = 0; i < 3; ++i)
            channels.push_back(std::make_unique<InstanceChannel>());
        std::vector<InstanceChannel::Start> results(channels.size());
        std::atomic<int> ready{0};
        std::vector<std::thread> starts;
        for (size_t i = 0; i < channels.size(); ++i)
            starts.emplace_back([&, i] {
                ++ready;
                while (ready < static_cast<int>(channels.size())) {
                }
                results[i] = channels[i]->start(name, {QString("/data/%1.kiv").arg(i)}, kWaitMs);
            });
        for (auto& t : starts)
            t.join();
        const auto running = std::count(results.begin(), results.end(), InstanceChannel::Start::Running);
        ASSERT_EQ(running, 1) << "round " << round;
        const auto first = std::find(results.begin(), results.end(), InstanceChannel::Start::Running);
        const auto winner = first - results.begin();
        InstanceChannel& program = *channels[static_cast<size_t>(winner)];
        EXPECT_EQ(std::count(results.begin(), results.end(), InstanceChannel::Start::HandedOver), 2);
        QStringList received;
        QObject::connect(&program, &InstanceChannel::filesReceived,
                         [&](const QStringList& p) { received += p; });
        program.startDelivering();
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, kWaitMs)) << "round " << round;
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.front(), QString("/data/%1.kiv").arg(winner)) << "the program's own file first";
        received.sort();
        EXPECT_EQ(received, (QStringList{"/data/0.kiv", "/data/1.kiv", "/data/2.kiv"}));
    }
}

// A lock is the program's for its life: one left by a program that is gone is taken over (with its
// socket file), and a program that holds it but does not answer is waited for, never replaced.
TEST(Launch, ALockIsTakenOverOnlyFromAProgramThatIsGone) {
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    auto gone = std::make_unique<InstanceChannel>();
    ASSERT_TRUE(gone->listen(name));
    gone.reset();
    QFile leftover(name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly)); // a stale socket file
    leftover.close();

    InstanceChannel program;
    ASSERT_EQ(program.start(name, {}), InstanceChannel::Start::Running);
    EXPECT_TRUE(program.isListening());
    EXPECT_TRUE(InstanceChannel::handOver(name, {"/data/a.kiv"}, "a"));
    EXPECT_EQ(program.pending(), 1);

    // The program stops answering (it is ending) but lives: later starts give up, they do not run.
    program.close();
    InstanceChannel late;
    EXPECT_EQ(late.start(name, {"/data/b.kiv"}, 300), InstanceChannel::Start::NoAnswer);
    EXPECT_FALSE(late.isListening());
}

TEST(Launch, APackageInTheHistoryWhoseFirstItemIsDamagedIsReportedOnce) {
    FixtureResources resources;
    QTemporaryDir dir;
    // The first item is no media at all: the player cannot be made.
    hxk::PackagePlan plan;
    plan.iterations = 1000;
    hxk::ItemPlan clip;
    clip.name = "film.mp4";
    clip.bytes.assign(4000, 'x');
    clip.type = 1;
    plan.items.push_back(clip);
    const QString package = dir.filePath("damaged.kiv");
    ASSERT_EQ(hxk::writePackage(plan, package.toStdString()), "");
    const std::optional<QString> digest = ViewController::md5Text(package);
    ASSERT_TRUE(digest);
    kiv::UserDefaults::standard().setObject(QVariantMap{{*digest, package}}, "kOPENFILEPATHS");

    auto ui = startProgram();
    QStringList messages;
    ui->controller->dialogs().alert = [&](const QString&, const QString& message, const QString&) {
        ++g_alerts;
        messages << message;
    };
    ui->delegate->applicationDidFinishLaunching();
    const auto listed = [&] {
        const QList<FileEntry>& files = ui->controller->listState().kivFiles;
        return !files.isEmpty() && files.first().hasItems();
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, kWaitMs));
    // The first item is read and tried off the main thread after the listing: its report comes when
    // that work is done, and no second one after it.
    const kiv::BackgroundWork& work = *ui->controller->workState().jobs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return g_alerts > 0 && work.running() == 0; }, kWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(g_alerts, 1) << messages.join(" | ").toStdString();
    EXPECT_EQ(ui->controller->wtPlayer(), nullptr);
    ui.reset();
    forgetOpenedFiles();
}

TEST(Launch, TheQuitAndCloseKeysEndTheProgramInEveryWindowState) {
    FixtureResources resources;
    forgetOpenedFiles();
    struct Case {
        const char* name;
        bool fullScreen;
        QKeySequence keys;
    } cases[] = {
        {"Ctrl+Q", false, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Ctrl+Q in full screen", true, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Ctrl+W", false, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"Ctrl+W in full screen", true, QKeySequence(Qt::CTRL | Qt::Key_W)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ui = startProgram();
        QMainWindow* w = ui->window.get();
        ui->delegate->applicationDidFinishLaunching();
        if (c.fullScreen) ui->controller->zoomInOrOutAction();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, kWaitMs));
        if (c.fullScreen) {
            ASSERT_TRUE(w->isFullScreen());
            ASSERT_TRUE(w->menuWidget()->isHidden()) << "full screen hides the menu bar";
        }
        QTest::keySequence(w, c.keys);
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isVisible(); }, kWaitMs));
    }
}

TEST(Launch, TheAboutItemShowsTheProgramsNameAndVersion) {
    FixtureResources resources;
    forgetOpenedFiles();
    auto ui = startProgram();
    ui->delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->controller->layoutState().canshowAlert; }, kWaitMs));
    QStringList shown;
    ui->controller->dialogs().alert = [&](const QString& title, const QString& message,
                                          const QString& button) { shown << title << message << button; };
    QAction* about = nullptr;
    for (QAction* top : ui->delegate->mainMenu()->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (menuTag(item) == 100 && menuTag(top) == 10) about = item;
    ASSERT_NE(about, nullptr);
    about->trigger();
    EXPECT_EQ(shown, (QStringList{"KIV Player", "Version " + QString(KIV_VERSION), "OK"}));
}

// Besides the order: the controller still sees the window's last events while the window is destroyed,
// which only AddressSanitizer/UndefinedBehaviorSanitizer (scripts/test.sh) can catch going wrong.
TEST(Launch, ClosingTheWindowEndsTheLoopThenTearsDownInOrder) {
    FixtureResources resources;
    forgetOpenedFiles();
    auto ui = startProgram();
    QStringList gone;
    QObject::connect(ui->controller, &QObject::destroyed, [&] { gone << "controller"; });
    QObject::connect(ui->delegate.get(), &QObject::destroyed, [&] { gone << "delegate"; });
    ui->window->show();
    ui->delegate->applicationDidFinishLaunching();
    QTimer::singleShot(0, ui->window.get(), [&] { ui->window->close(); });
    EXPECT_EQ(qApp->exec(), 0); // the loop ends by itself: nothing exits the process inside it
    EXPECT_TRUE(gone.isEmpty());
    ui.reset();
    EXPECT_EQ(gone, QStringList({"controller", "delegate"}));
}
