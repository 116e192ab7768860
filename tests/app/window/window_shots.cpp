// Screenshots of the main window to look at (not a test):
//   window_shots <folder> [--size WxH] [--language N] [--alert TEXT] [files...]
// Saves normal.png, menus.png, list-hidden.png, full-screen.png and back.png of the whole screen, and
// alert.png of a message box with TEXT. --language sets "AppLanguage" (0..8) in the user defaults
// first; run it with a configuration folder of its own (XDG_CONFIG_HOME).
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include "shell/AppDelegate.h"
#include "shell/LanguageSupport.h"
#include "shell/MainInterface.h"
#include "kit/NSAlertWindowController.h"
#include "kit/NSBundle_Language.h"
#include "platform/defaults/UserDefaults.h"
#include "window/ViewController.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("kivplayer");
    QCoreApplication::setApplicationName("kivplayer");
    QStringList args = app.arguments().mid(1);
    const QString folder = args.isEmpty() ? "." : args.takeFirst();
    QSize size;
    QString alert;
    QStringList files;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == "--size" && !args.isEmpty()) {
            const QStringList wh = args.takeFirst().split('x');
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (arg == "--language" && !args.isEmpty()) {
            kiv::UserDefaults::standard().setInteger(args.takeFirst().toInt(), "AppLanguage");
        } else if (arg == "--alert" && !args.isEmpty()) {
            alert = args.takeFirst();
        } else {
            files << arg;
        }
    }
    NSBundle::setLanguage();
    installQtTranslations(preferredPlatformLanguage(kiv::UserDefaults::standard()));
    applyLanguageFont(NSBundle::currentLanguageIndex());

    auto ui = MainInterface::load();
    if (size.isValid()) ui->window->resize(size);
    ui->window->show();
    ui->delegate->applicationDidFinishLaunching();
    ViewController* vc = ui->controller;
    if (!files.isEmpty()) vc->addfileWithFilelist(files);

    auto shot = [folder](const char* name) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
    };
    QTimer::singleShot(1500, [&] {
        shot("normal.png");
        // The row menu on the last row and the hover label of the first.
        const auto& cells = vc->tableCells();
        if (!cells.isEmpty()) {
            cells.first()->delegate()->actionMouseEnteredForFileTableCellViewBlock(cells.first(), 0, nullptr);
            vc->showRowMenu(cells.last());
        }
    });
    QTimer::singleShot(2000, [&] {
        shot("menus.png");
        vc->refreshPlayListView();
        vc->menumAction();
    });
    QTimer::singleShot(2500, [&] {
        shot("list-hidden.png");
        vc->menumAction();
        vc->zoomInOrOutAction();
    });
    QTimer::singleShot(4000, [&] {
        shot("full-screen.png");
        vc->zoomInOrOutAction();
    });
    QTimer::singleShot(5500, [&] {
        shot("back.png");
        if (alert.isEmpty()) {
            app.quit();
            return;
        }
        NSAlertWindowController box;
        box.setTitleLabelString(NSBundle::localizedStringForKey("MessageTip"));
        box.setMessageLabelString(alert);
        box.setOkBtnTitle(NSBundle::localizedStringForKey("btnOK"));
        QTimer::singleShot(800, [&box, folder] {
            box.window()->grab().save(QDir(folder).filePath("alert.png"));
            box.okAction(nullptr);
        });
        box.runModal();
        app.quit();
    });
    const int status = app.exec();
    ui.reset();
    return status;
}
