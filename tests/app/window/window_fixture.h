// A main window with its controller, user defaults in a file of its own and dialogs that never block.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "shell/AppDelegate.h"
#include "platform/defaults/UserDefaults.h"
#include "window/ViewController.h"

struct Alert {
    QString title, message, button;
};

class WindowFixture {
  public:
    // withDelegate: an application delegate with its custom title bar, as the program has.
    explicit WindowFixture(bool withDelegate = false, QSize size = QSize(1100, 720));
    ~WindowFixture();

    // Destroys the window and its controller, and makes new ones on the same user defaults.
    void restart();
    // Runs the event loop until the controller prepares nothing more (no work off the main thread, no
    // document being checked) and what followed has run; false when that takes more than timeoutMs.
    bool settle(int timeoutMs = 30000) const;
    // What showing a PDF item does once its bytes are read: the bytes checked, the document loaded and
    // its first page shown; false when that did not happen within timeoutMs.
    bool showPdf(const QByteArray& bytes, int timeoutMs = 30000);
    // chooseKiv on the current entry, waited for: its answer, or nothing when it gave none.
    std::optional<bool> chooseKiv();
    // An existing small file in the fixture's folder.
    QString touch(const QString& name);
    QStringList listedPaths() const;

    QTemporaryDir dir;
    std::unique_ptr<kiv::UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    ViewController* vc = nullptr;
    // The open panel answers these, one list per panel, and records what it was asked.
    QList<QStringList> panelAnswers;
    QList<ViewController::OpenPanelRequest> panelRequests;
    QList<Alert> alerts;
    // The controller's own dialogs, before the fixture replaced them.
    ViewController::Dialogs original;
    int reopenAnswer = 0;
    // The paths the question for a file that can no longer be read was asked about.
    QStringList reopenQuestions;
    // The password box answers these in order (nothing: cancelled) and records what it showed.
    QList<std::optional<QString>> passwordAnswers;
    QList<kiv::PasswordPrompt> passwordPrompts;

  private:
    void make();
    bool _withDelegate;
    QSize _size;
};
