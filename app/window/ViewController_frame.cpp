/*
 * Makes the root content view and sets it as the window's central widget, registers the controller
 * with the application delegate on load, and appends each non-empty path to the file list as a map
 * under "path".
 */
#include "window/ViewController.h"

#include "frame/AppDelegate.h"
#include "frame/HelpClass.h"

#include <QMainWindow>
#include <QVariantMap>
#include <QWidget>

ViewController::ViewController(QMainWindow* window) : QObject(window), _window(window) {
    _view = new QWidget;
    _view->setObjectName("contentView");
    if (window) window->setCentralWidget(_view);
}

ViewController::~ViewController() = default;

void ViewController::viewDidLoad() {
    if (AppDelegate* d = AppDelegate::sharedAppDelegate()) d->setMainView(this);
    HelpClass::clearlogMessage();
}

void ViewController::langeuageAction() {}

void ViewController::addfileWithFilelist(const QStringList& paths) {
    for (const QString& path : paths) {
        // Empty paths are skipped; a repeated path is appended again, since nothing here checks
        // for duplicates.
        if (path.isEmpty()) continue;
        _kivFiles.append(QVariantMap{{"path", path}});
    }
}

void ViewController::refreshView() {}
