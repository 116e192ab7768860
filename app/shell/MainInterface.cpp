#include "shell/MainInterface.h"

#include "shell/AppDelegate.h"
#include "shell/InstanceChannel.h"
#include "shell/LanguageSupport.h"
#include "kit/NSBundle_Language.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/NativePath.h"
#include "window/ViewController.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// The language menu's items carry each language's own name, in the order of the language table.
const char* const kLanguageNames[] = {"English", "简体中文", "繁體中文",  "Français", "Deutsch",
                                      "日本語",  "Español",  "Português", "العربية"};

QList<QUrl> toUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << kiv::urlOfLocalPath(p);
    return urls;
}

} // namespace

MainInterface::~MainInterface() {
    window.reset();
    delegate.reset();
}

std::unique_ptr<MainInterface> MainInterface::load() {
    auto ui = std::make_unique<MainInterface>();
    ui->delegate = std::make_unique<AppDelegate>();
    AppDelegate* d = ui->delegate.get();
    ui->window = std::make_unique<QMainWindow>();
    QMainWindow* w = ui->window.get();
    w->resize(1100, 720);
    w->setMinimumSize(800, 500);

    QMenuBar* bar = w->menuBar();
    QMenu* appMenu = bar->addMenu("kivplayer");
    setMenuTag(appMenu->menuAction(), 10);
    QAction* about = appMenu->addAction("About");
    setMenuTag(about, 100);
    QObject::connect(about, &QAction::triggered, d, &AppDelegate::showAboutAction);
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction("Quit");
    setMenuTag(quit, 200);
    // Closing the one window ends the program: the quit and close keys both do it (Ctrl+Q and Ctrl+W,
    // whatever the platform's theme binds).
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (QKeySequence::StandardKey standard : {QKeySequence::Quit, QKeySequence::Close})
        for (const QKeySequence& k : QKeySequence::keyBindings(standard))
            if (!keys.contains(k)) keys << k;
    quit->setShortcuts(keys);
    QObject::connect(quit, &QAction::triggered, w, &QWidget::close);
    // The window carries the shortcuts as well: full screen hides the menu bar, and with it its keys.
    w->addAction(quit);

    QMenu* languageMenu = bar->addMenu("Language");
    setMenuTag(languageMenu->menuAction(), 20);
    for (int i = 0; i < 9; ++i) {
        QAction* item = languageMenu->addAction(QString::fromUtf8(kLanguageNames[i]));
        setMenuTag(item, 100 + i);
        QObject::connect(item, &QAction::triggered, d, [d, item] { d->changeLangeuage(item); });
    }

    QMenu* helpMenu = bar->addMenu("Help");
    setMenuTag(helpMenu->menuAction(), 30);
    QAction* help = helpMenu->addAction("Help");

    d->setMainWindow(w);
    d->setMainMenu(bar);
    d->setHelpMenuItem(help);

    ui->controller = new ViewController(w, nullptr, d->windowHost());
    ui->controller->viewDidLoad();
    return ui;
}

QStringList nativeArguments(int argc, char** argv) {
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << kiv::pathFromNative(QByteArray(argv[i]));
    return out;
}

QStringList filesFromArguments(const QStringList& arguments) {
    QStringList files;
    bool options = true;
    for (const QString& arg : arguments) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (arg.isEmpty() || (options && arg.startsWith('-'))) continue;
        const QString path =
            arg.startsWith("file://") ? kiv::localPathOfUrl(QUrl::fromEncoded(kiv::nativePath(arg))) : arg;
        if (!path.isEmpty()) files << QDir::cleanPath(QDir::current().absoluteFilePath(path));
    }
    return files;
}

void serveHandOvers(InstanceChannel& channel, MainInterface& ui) {
    AppDelegate* d = ui.delegate.get();
    QMainWindow* w = ui.window.get();
    QObject::connect(&channel, &InstanceChannel::filesReceived, d, [d, w](const QStringList& paths) {
        w->raise();
        w->activateWindow();
        d->application(qApp, toUrls(paths));
    });
}

void keepUntakenHandOvers(InstanceChannel& channel, MainInterface& ui) {
    for (const QStringList& paths : channel.takeUndelivered())
        if (ui.controller) ui.controller->keepForNextStart(paths);
}

void keepMemoryPrivate() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

int runApplication(int argc, char** argv) {
    keepMemoryPrivate();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("kivplayer");
    QCoreApplication::setApplicationName("kivplayer");
    QCoreApplication::setApplicationVersion(NSBundle::getCurrentVersion());
    // Every language, Arabic included, keeps the fixed left-to-right layout.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    const QStringList files = filesFromArguments(nativeArguments(argc, argv).mid(1));
    // Either this is the program, or the running one takes the files and this start ends.
    InstanceChannel channel;
    switch (channel.start(InstanceChannel::defaultName(), files)) {
    case InstanceChannel::Start::Running:
        break;
    case InstanceChannel::Start::HandedOver:
        return 0;
    case InstanceChannel::Start::NoAnswer:
        fprintf(stderr, "kivplayer: the running program does not answer; the files were not handed over\n");
        return 1;
    }

    // Qt's own texts follow the preferred language stored for the platform; the faces follow the chosen one.
    installQtTranslations(preferredPlatformLanguage(kiv::UserDefaults::standard()));
    applyLanguageFont(NSBundle::currentLanguageIndex());

    std::unique_ptr<MainInterface> ui = MainInterface::load();
    AppDelegate* d = ui->delegate.get();
    QMainWindow* w = ui->window.get();
    w->show();
    d->applicationDidFinishLaunching();

    serveHandOvers(channel, *ui);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, d, &AppDelegate::applicationWillTerminate);
    // A start made from now on waits for this program to end, then runs itself.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &channel, &InstanceChannel::close);
    // The program's own files first, then what later starts handed over, one after the other.
    channel.startDelivering();

    const int status = app.exec();
    // Files of starts that were answered but not taken before the end wait for the next start.
    keepUntakenHandOvers(channel, *ui);
    ui.reset();
    return status;
}
