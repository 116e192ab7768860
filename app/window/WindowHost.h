// What the window asks of the application around it (the delegate): it is handed to the controller by
// whoever makes it, so the window never reaches for the delegate itself. Any callback may be empty (a
// window without a delegate, as in tests); then nothing is asked, and nothing is answered.
#pragma once

#include <QRectF>
#include <QString>
#include <functional>

class QMainWindow;
class ViewController;

struct WindowHost {
    // The controller registers itself as the delegate's window controller (viewDidLoad).
    std::function<void(ViewController*)> setMainView;
    // The window's frame as last seen (start-up: each screen's visible area; later on mouse moves).
    std::function<void(const QRectF&)> setScreen_Rect;
    // A file handed over from outside is no longer being opened (false) once its open ends.
    std::function<void(bool)> setIsOpenFile;
    // The application's main window; null or empty: the controller's own window.
    std::function<QMainWindow*()> mainWindow;
    // The path of the last file handed over from outside; empty when none.
    std::function<QString()> openFilepath;
};
