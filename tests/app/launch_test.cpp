#include "fixtures.h"
#include "frame/AppDelegate.h"
#include "frame/InstanceChannel.h"
#include "frame/MainInterface.h"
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
#include <thread>

#include "writer.h"

namespace {

// The window restores the list of opened files from the user defaults: each test starts without one.
void forgetOpenedFiles() {
    kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
}

int g_alerts = 0;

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->controller->layoutState().canshowAlert; }));
    // The hand-over arrives once, while the first box is up.
    ui->controller->dialogs().alert = [d](const QString&, const QString&, const QString&) {
        if (++g_alerts == 1) d->application(nullptr, urls({"/data/third.kiv"}));
    };
    d->application(nullptr, urls({"/data/first.kiv", "/data/second.kiv"}));
    EXPECT_EQ(listedPaths(ui->controller), QStringList{"/data/first.kiv"});
    EXPECT_FALSE(kiv::hasPendingPerformRequest(ui->controller, "refreshView"));
    EXPECT_EQ(d->openFilepath(), "/data/third.kiv");
    EXPECT_EQ(g_alerts, 1) << "the missing file is reported once";

    // A failed open does not hold back the next one.
    EXPECT_FALSE(d->isOpenFile());
    d->application(nullptr, urls({"/data/fourth.kiv"}));
    EXPECT_EQ(listedPaths(ui->controller), (QStringList{"/data/first.kiv", "/data/fourth.kiv"}));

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

TEST(Launch, SecondLaunchHandsItsFilesToTheRunningProgram) {
    FixtureResources resources;
    forgetOpenedFiles();
    auto ui = startProgram();
    AppDelegate* d = ui->delegate.get();
    d->applicationDidFinishLaunching();

    const QString name = "kivplayer-test-" + QUuid::createUuid().toString(QUuid::Id128);
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(name));
    int handOvers = 0;
    QObject::connect(&channel, &InstanceChannel::filesReceived, d, [&](const QStringList& paths) {
        ++handOvers;
        d->application(nullptr, urls(paths));
    });

    // The second program blocks in its own thread of control; this one keeps serving events.
    bool delivered = false;
    std::thread second([&] { delivered = InstanceChannel::handOver(name, {"/data/handed over.kiv"}); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 1; }, 10000));
    second.join();
    EXPECT_TRUE(delivered);
    QTest::qWait(20);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(listedPaths(ui->controller), QStringList{"/data/handed over.kiv"});

    EXPECT_FALSE(InstanceChannel::handOver(name + "-nobody", {"/x.kiv"}));

    // A later program never takes the channel from the running one.
    InstanceChannel intruder;
    EXPECT_FALSE(intruder.listen(name));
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
    ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        if (c.fullScreen) {
            ASSERT_TRUE(w->isFullScreen());
            ASSERT_TRUE(w->menuWidget()->isHidden()) << "full screen hides the menu bar";
        }
        QTest::keySequence(w, c.keys);
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isVisible(); }, 2000));
    }
}

TEST(Launch, TheAboutItemShowsTheProgramsNameAndVersion) {
    FixtureResources resources;
    forgetOpenedFiles();
    auto ui = startProgram();
    ui->delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->controller->layoutState().canshowAlert; }));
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
