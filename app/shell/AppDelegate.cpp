#include "shell/AppDelegate.h"

#include "controls/Palette.h"
#include "controls/PullDownButton.h"
#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "kit/HelpClass.h"
#include "shell/LanguageSupport.h"
#include "kit/NSBundle_Language.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "platform/workspace/WebAddress.h"
#include "window/ViewController.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

using palette::kAccentBlue;
using palette::kTitleBarHeight;

namespace {
AppDelegate* gShared = nullptr;
constexpr const char* kTag = "_kivTag";
} // namespace

void setMenuTag(QAction* item, int tag) {
    item->setProperty(kTag, tag);
}

int menuTag(const QAction* item) {
    return item ? item->property(kTag).toInt() : 0;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    gShared = this;
}

AppDelegate::~AppDelegate() {
    if (gShared == this) gShared = nullptr;
}

AppDelegate* AppDelegate::sharedAppDelegate() {
    return gShared;
}

ViewController* AppDelegate::mainView() const {
    return _mainView;
}

WindowHost AppDelegate::windowHost() {
    const QPointer<AppDelegate> self(this);
    WindowHost host;
    host.setMainView = [self](ViewController* v) {
        if (self) self->setMainView(v);
    };
    host.setScreen_Rect = [self](const QRectF& r) {
        if (self) self->setScreen_Rect(r);
    };
    host.setIsOpenFile = [self](bool v) {
        if (self) self->setIsOpenFile(v);
    };
    host.mainWindow = [self]() -> QMainWindow* { return self ? self->mainWindow() : nullptr; };
    host.openFilepath = [self] { return self ? self->openFilepath() : QString(); };
    return host;
}

void AppDelegate::setMainView(ViewController* v) {
    _mainView = v;
    // The layout keeps the title bar in place; it learns of it from here, whichever comes first.
    if (v && _customTitlebarView) v->setTitleBar(_customTitlebarView, _titleLabel);
}

void AppDelegate::retitleMainMenu() {
    QMenuBar* menu = _mainMenu;
    if (!menu) return;
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        switch (menuTag(item)) {
        case 10: {
            item->setText(NSBundle::localizedStringForKey("ProjestName"));
            // About (100) and Quit (200) are looked for among the main menu's own items, and in the
            // application menu, where they stand.
            QList<QAction*> holders = items;
            if (item->menu()) holders += item->menu()->actions();
            for (QAction* other : holders) {
                if (menuTag(other) == 100)
                    other->setText(NSBundle::localizedStringForKey("5kV-Vb-QxS.title"));
                if (menuTag(other) == 200)
                    other->setText(NSBundle::localizedStringForKey("4sb-4s-VLi.title"));
            }
            break;
        }
        case 20:
            item->setText(NSBundle::localizedStringForKey("lblMenuLang"));
            break;
        case 30:
            item->setText(NSBundle::localizedStringForKey("FKE-Sm-Kum.title"));
            break;
        default:
            break;
        }
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    QMainWindow* window = _mainWindow;
    if (!window) return;
    window->setWindowTitle(QString());
    retitleMainMenu();
    if (_helpMenuItem) {
        _helpMenuItem->setText(NSBundle::localizedStringForKey("FKE-Sm-Kum.title"));
        _helpMenuItem->setVisible(false);
        connect(_helpMenuItem, &QAction::triggered, this, &AppDelegate::showHelpAction, Qt::UniqueConnection);
    }
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, kAccentBlue);
    window->setPalette(pal);
    window->setAutoFillBackground(true);

    // The title bar lies along the top of the content view, above everything else in it.
    QWidget* container = window->centralWidget() ? window->centralWidget() : window;
    QWidget* bar = customTitlebarViewWithView(container);
    bar->show();
    bar->raise();

    if (_mainView && !_mainView->wtPlayer()) {
        QPointer<ViewController> vc = _mainView;
        kiv::performAfterDelay(vc, "refreshView", 0.25, [vc] {
            if (vc) vc->refreshView();
        });
    }
}

QWidget* AppDelegate::customTitlebarViewWithView(QWidget* view) {
    if (_customTitlebarView) return _customTitlebarView;
    QRectF f = view ? kiv::frame(view) : QRectF();
    const double W = f.width(), H = f.height();

    auto* bar = new QWidget(view);
    _customTitlebarView = bar;
    bar->setObjectName("customTitlebarView");
    kiv::setFrame(bar, QRectF(0, H - kTitleBarHeight, W, kTitleBarHeight));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QString("#customTitlebarView { background-color: %1; }").arg(kAccentBlue.name()));
    // Pinned to the top edge: its container grows and shrinks with the menu bar (full screen hides it),
    // and a share of that change in the top margin would move the bar down or up.
    kiv::setAutoresizingMask(bar, kiv::ViewWidthSizable | kiv::ViewMinYMargin);

    const QRectF buttonFrame(W - 100, 10, 100, 20);
    _homepageBtn = new ZYKButton(buttonFrame, bar);
    setStatePictures(_homepageBtn,
                     StatePictureNames{"images/h1.png", "images/h3.png", "images/h4.png", "images/h2.png"});
    _homepageBtn->setFlat(true);
    _homepageBtn->setContentColor(Qt::white);
    _homepageBtn->setContentTitle(NSBundle::localizedStringForKey("lbHomePage"));
    // Pinned to the bar's right edge at their size, whatever the window's width.
    kiv::setAutoresizingMask(_homepageBtn, kiv::ViewMinXMargin);
    _homepageBtn->setMouseDownAction([](ZYKButton*) { kiv::postToMain(&AppDelegate::openHomepage); });
    _homepageBtn->hide();

    _languageBtn = new ZYKButton(buttonFrame, bar);
    _languageBtn->setFlat(true);
    const QImage clear = HelpClass::imagewithColor(Qt::transparent);
    _languageBtn->setNormalBackgroundImage(clear);
    _languageBtn->setOnBackgroundImage(clear);
    _languageBtn->setDownBackgroundImage(clear);
    _languageBtn->setDisAbleBackgroundImage(clear);
    _languageBtn->setSelectedBackgroundImage(clear);
    _languageBtn->setContentColor(Qt::white);
    QFont buttonFont = _languageBtn->font();
    buttonFont.setPixelSize(13);
    _languageBtn->setFont(buttonFont);
    _languageBtn->setContentTitle(NSBundle::localizedStringForKey("lblMenuLang"));
    kiv::setAutoresizingMask(_languageBtn, kiv::ViewMinXMargin);

    _langeuagePopBtn = new PullDownButton(_languageBtn);
    kiv::setFrame(_langeuagePopBtn, QRectF(0, 0, buttonFrame.width(), buttonFrame.height()));
    _langeuagePopBtn->removeAllItems();
    _langeuagePopBtn->addItemWithTitle(NSBundle::localizedStringForKey("lblMenuLang"));
    _langeuagePopBtn->addItemWithTitle(NSBundle::localizedStringForKey("LangeuageItem0"));
    _langeuagePopBtn->addItemWithTitle(NSBundle::localizedStringForKey("LangeuageItem1"));
    QFont itemFont = _langeuagePopBtn->font();
    itemFont.setPixelSize(14);
    _langeuagePopBtn->setItemFont(itemFont, kAccentBlue);
    _langeuagePopBtn->action = [this](PullDownButton* sender) { langeuageAction(sender); };
    // Languages past the pull-down's two items select nothing there.
    _langeuagePopBtn->selectItemAtIndex(NSBundle::currentLanguageIndex() + 1);
    auto* invisible = new QGraphicsOpacityEffect(_langeuagePopBtn);
    invisible->setOpacity(0);
    _langeuagePopBtn->setGraphicsEffect(invisible);

    _titleLabel = new QLabel(bar);
    kiv::setFrame(_titleLabel, QRectF((W - 300) * 0.5, 10, 300, 20));
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setAlignment(Qt::AlignCenter);
    QPalette white;
    white.setColor(QPalette::WindowText, Qt::white);
    _titleLabel->setPalette(white);
    QFont titleFont = _titleLabel->font();
    titleFont.setPixelSize(16);
    _titleLabel->setFont(titleFont);
    _titleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));
    if (_mainView) _mainView->setTitleBar(bar, _titleLabel);
    return bar;
}

void AppDelegate::openHomepage() {
    kiv::openWebAddress(NSBundle::localizedStringForKey("HomepageUrl"));
}

void AppDelegate::application(QApplication*, const QList<QUrl>& urls) {
    // Every local file, in order; every byte of a name is kept, UTF-8 or not. Something that is not a
    // local file is never opened, so it must not hold back later opens.
    QStringList paths;
    for (const QUrl& url : urls)
        if (QString path = kiv::localPathOfUrl(url); !path.isEmpty()) paths << path;
    if (paths.isEmpty()) return;
    // The last becomes the current entry.
    _openFilepath = paths.last();
    // Once the window has closed nothing is opened (no box at quit): the files wait for the next start.
    if (_mainView && _mainView->layoutState().closed) {
        _mainView->keepForNextStart(paths);
        return;
    }
    if (_mainView && !_isOpenFile) {
        _isOpenFile = true;
        kiv::cancelPreviousPerformRequests(_mainView, "refreshView");
        _mainView->addfileWithFilelist(paths);
        // The open has ended here, whether it succeeded or failed (a message box was shown): a failure
        // must not hold back every later open.
        _isOpenFile = false;
    }
}

void AppDelegate::applicationWillTerminate() {}

void AppDelegate::showAboutAction() {
    if (!_mainView) return;
    _mainView->showAlertView(
        NSBundle::localizedStringForKey("ProjestName"),
        NSBundle::localizedStringForKey("strAboutVersion").arg(NSBundle::getCurrentVersion()),
        NSBundle::localizedStringForKey("btnOK"));
}

void AppDelegate::langeuageAction(PullDownButton*) {
    if (_langeuagePopBtn) setLange(_langeuagePopBtn->indexOfSelectedItem() - 1);
}

void AppDelegate::changeLangeuage(QAction* item) {
    setLange(menuTag(item) - 100);
}

void AppDelegate::setLange(qint64 index) {
    auto& defaults = kiv::UserDefaults::standard();
    defaults.setInteger(index, "AppLanguage");
    // The preferred language of the program, kept in its own defaults (no shell command).
    defaults.setObject(QStringList{kiv::Bundle::preferredLanguage(index)}, "AppleLanguages");
    NSBundle::setLanguage();
    applyLanguageFont(NSBundle::currentLanguageIndex());

    retitleMainMenu();
    if (_helpMenuItem) _helpMenuItem->setText(NSBundle::localizedStringForKey("FKE-Sm-Kum.title"));
    if (_languageBtn) _languageBtn->setContentTitle(NSBundle::localizedStringForKey("lblMenuLang"));
    if (_homepageBtn) _homepageBtn->setContentTitle(NSBundle::localizedStringForKey("lbHomePage"));
    if (_langeuagePopBtn && _languageBtn) {
        _langeuagePopBtn->setItemTitle(0, _languageBtn->contentTitle());
        _langeuagePopBtn->selectItemAtIndex(NSBundle::currentLanguageIndex() + 1);
    }
    if (_titleLabel) _titleLabel->setText(NSBundle::localizedStringForKey("ProjestName"));
    if (_mainView) _mainView->langeuageAction();
}
