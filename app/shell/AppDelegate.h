// The application delegate: the window's start-up look (custom title bar, main menu titles), language
// switching, files handed over from outside, and termination. One instance; main thread only.
#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include "window/WindowHost.h"

class QApplication;
class QLabel;
class QMenu;
class QWidget;
class PullDownButton;
class ZYKButton;
class ViewController;

// Menu items carry an integer tag, as the main interface gives them.
void setMenuTag(QAction* item, int tag);
int menuTag(const QAction* item);

class AppDelegate : public QObject {
    Q_OBJECT
  public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate, or null before it is made (never cached while null).
    static AppDelegate* sharedAppDelegate();

    // Outlets, connected by the main interface.
    void setMainWindow(QMainWindow* window) { _mainWindow = window; }
    QMainWindow* mainWindow() const { return _mainWindow; }
    QMenuBar* mainMenu() const { return _mainMenu; }
    void setMainMenu(QMenuBar* menu) { _mainMenu = menu; }
    QAction* helpMenuItem() const { return _helpMenuItem; }
    void setHelpMenuItem(QAction* item) { _helpMenuItem = item; }

    // The window controller; set by its viewDidLoad.
    ViewController* mainView() const;
    void setMainView(ViewController* v);
    QWidget* customTitlebarView() const { return _customTitlebarView; }
    QLabel* titleLabel() const { return _titleLabel; }
    ZYKButton* languageBtn() const { return _languageBtn; }
    ZYKButton* homepageBtn() const { return _homepageBtn; }
    PullDownButton* langeuagePopBtn() const { return _langeuagePopBtn; }
    bool isOpenFile() const { return _isOpenFile; }
    void setIsOpenFile(bool v) { _isOpenFile = v; }
    const QString& openFilepath() const { return _openFilepath; }
    void setOpenFilepath(const QString& v) { _openFilepath = v; }
    QRectF screen_Rect() const { return _screen_Rect; }
    void setScreen_Rect(const QRectF& r) { _screen_Rect = r; }
    // What the window controller may ask of the delegate, handed to it when it is made; the callbacks
    // ask nothing once the delegate is gone.
    WindowHost windowHost();

    // Start-up look of the window and the menu; the window is shown and laid out.
    void applicationDidFinishLaunching();
    // Makes the custom title bar once, sized from view; later calls return the same view.
    QWidget* customTitlebarViewWithView(QWidget* view);
    // Files opened from outside (command line, a second launch, the desktop entry): all are added, in
    // order, and the last becomes the current entry. After the window closed they are only kept for the
    // next start.
    void application(QApplication* app, const QList<QUrl>& urls);
    // Closing the main window ends the application.
    bool applicationShouldTerminateAfterLastWindowClosed(QApplication*) const { return true; }
    // The event loop ends by itself; teardown happens in order after it.
    void applicationWillTerminate();
    void showHelpAction() {}
    // The application menu's About item: the program's name and version in the program's message box.
    void showAboutAction();

    // Language switching.
    void langeuageAction(PullDownButton* sender);
    void changeLangeuage(QAction* item);
    void setLange(qint64 index);

  private:
    void retitleMainMenu();
    static void openHomepage();

    ZYKButton* _homepageBtn = nullptr;
    ZYKButton* _languageBtn = nullptr;
    PullDownButton* _langeuagePopBtn = nullptr;
    QPointer<QAction> _helpMenuItem;
    bool _isOpenFile = false;
    QPointer<ViewController> _mainView;
    QPointer<QWidget> _customTitlebarView;
    QLabel* _titleLabel = nullptr;
    QPointer<QMenuBar> _mainMenu;
    QString _openFilepath;
    QRectF _screen_Rect;
    QPointer<QMainWindow> _mainWindow;
};
