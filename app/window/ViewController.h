// The main window's controller: the list of opened files and of a package's items, the packages, the
// layout, and the presentation of the item on show. One instance, living as long as the application;
// main thread only. Its operations are defined in one source file per concern
// (ViewController_<concern>.cpp in the folder of the subsystem).
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <memory>

class QMainWindow;
class QWidget;
class HXMoviePlayer;

class ViewController : public QObject {
    Q_OBJECT
  public:
    // The controller's view becomes the window's content.
    explicit ViewController(QMainWindow* window);
    ~ViewController() override;

    // --- window (ViewController_frame.cpp) ---
    QMainWindow* window() const { return _window; }
    QWidget* view() const { return _view; }
    // Registers the controller with the application delegate and clears the old log file.
    void viewDidLoad();
    // Re-titles the window's own controls after a language switch.
    void langeuageAction();

    // --- list ---
    // Files handed over (open panel, drop, command line, a second launch). For now the list keeps them.
    void addfileWithFilelist(const QStringList& paths);
    // Selects the current list row again.
    void refreshView();
    // FileEntry dictionaries: "path", later "items", "password", "passwordLength".
    const QVariantList& kivFiles() const { return _kivFiles; }

    // --- presentation ---
    // The player of the media item on show; null when none.
    HXMoviePlayer* wtPlayer() const { return _wtPlayer.get(); }

  private:
    // window
    QPointer<QMainWindow> _window;
    QWidget* _view = nullptr;
    // list
    QVariantList _kivFiles;
    // presentation
    std::shared_ptr<HXMoviePlayer> _wtPlayer;
};
