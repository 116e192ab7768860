// Screenshots of the main window to look at (not a test): window_shots <folder> [files...]
// Saves normal.png, menus.png, list-hidden.png, full-screen.png and back.png of the whole screen.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include "frame/AppDelegate.h"
#include "frame/MainInterface.h"
#include "window/ViewController.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("kivplayer");
    QCoreApplication::setApplicationName("kivplayer");
    const QStringList args = app.arguments();
    const QString folder = args.value(1, ".");
    const QStringList files = args.mid(2);

    auto ui = MainInterface::load();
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
            vc->actionMouseEnteredForFileTableCellViewBlock(cells.first(), 0, nullptr);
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
        app.quit();
    });
    const int status = app.exec();
    ui.reset();
    return status;
}
