/*
 * Builds a one-button message box on first use and runs it modally. window() makes a fixed 360 by
 * 170 dialog with a title label, a message label and a picture button. windowDidLoad then colours
 * these widgets, fills in the strings set beforehand and centres the window on the primary screen.
 * runModal enters the dialog's own event loop with _running set. The button, the close box and
 * Escape all go through close(), whose closeEvent asks windowShouldClose; that calls stopModal,
 * which ends the loop with Accepted.
 */
#include "frame/NSAlertWindowController.h"

#include "controls/ZYKButton.h"
#include "frame/NSBundle_Language.h"
#include "platform/geometry/Frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

const QColor kBackground(23, 26, 32);
const QColor kLabelGrey(204, 204, 204);
constexpr int kWidth = 360, kHeight = 170;

// The box's window: asks its controller before closing.
class AlertWindow : public QDialog {
  public:
    explicit AlertWindow(NSAlertWindowController* controller) : _controller(controller) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (_controller && _controller->windowShouldClose(this))
            e->accept();
        else
            e->ignore();
    }
    // QDialog sends Escape to reject(). Sending that to close() makes Escape pass through
    // closeEvent and the controller, like the close box.
    void reject() override { close(); }

  private:
    // A guarded pointer that reads null once the controller is destroyed; closeEvent then ignores
    // the close.
    QPointer<NSAlertWindowController> _controller;
};

QLabel* makeLabel(QWidget* parent, const QRectF& frame, int pixelSize, bool bold) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    kiv::setFrame(l, frame);
    return l;
}

} // namespace

NSAlertWindowController::NSAlertWindowController(const QString&, QObject* parent) : QObject(parent) {}

NSAlertWindowController::~NSAlertWindowController() {
    // _window is a QPointer, so if the dialog was already destroyed elsewhere this deletes null,
    // which does nothing.
    delete _window;
}

QDialog* NSAlertWindowController::window() {
    if (_window) return _window;
    // The window file: a fixed-size window with the two lines and the button.
    _window = new AlertWindow(this);
    _window->setFixedSize(kWidth, kHeight);
    _window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    _titleLabel = makeLabel(_window, QRectF(20, 120, kWidth - 40, 30), 15, true);
    _messageLabel = makeLabel(_window, QRectF(20, 62, kWidth - 40, 54), 13, false);
    _okBtn = new ZYKButton(QRectF((kWidth - 100) / 2.0, 18, 100, 30), _window);
    _okBtn->setText("OK");
    // Runs only after the widgets exist, since it styles them and reads the strings, so those
    // strings must be set before the first window() call.
    windowDidLoad();
    return _window;
}

void NSAlertWindowController::windowDidLoad() {
    QPalette pal = _window->palette();
    pal.setColor(QPalette::Window, kBackground);
    _window->setPalette(pal);
    _window->setAutoFillBackground(true);
    _window->setWindowTitle(QString());
    _window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    _window->setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        _window->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }

    QPalette labels;
    labels.setColor(QPalette::WindowText, kLabelGrey);
    _titleLabel->setPalette(labels);
    _messageLabel->setPalette(labels);
    _titleLabel->setText(_titleLabelString);
    _messageLabel->setText(_messageLabelString);

    _okBtn->setNormalBackgroundImage(NSBundle::imageWithfileName("images/btnCommon_Normal.png"));
    _okBtn->setOnBackgroundImage(NSBundle::imageWithfileName("images/btnCommon_On.png"));
    _okBtn->setDownBackgroundImage(NSBundle::imageWithfileName("images/btnCommon_Down.png"));
    _okBtn->setDisAbleBackgroundImage(NSBundle::imageWithfileName("images/btnCommon_Disable.png"));
    // A non-empty button title clears the "OK" text before the content title is set; an empty one
    // leaves "OK" on the button.
    if (!_okBtnTitle.isEmpty()) _okBtn->setText(QString());
    _okBtn->setContentTitle(_okBtnTitle);
    QFont f = _okBtn->font();
    f.setPixelSize(15);
    _okBtn->setFont(f);
    _okBtn->setCornerRadius(3);
    _okBtn->setBorderWidth(0);
    _okBtn->setFlat(true);
    _okBtn->setContentColor(Qt::black);
    // close() already reaches stopModal through closeEvent and windowShouldClose, so the stopModal
    // after it finds _running false and returns.
    _okBtn->setMouseDownAction([this](ZYKButton*) {
        if (_window) _window->close();
        stopModal();
    });
}

void NSAlertWindowController::runModal() {
    QDialog* w = window();
    _running = true;
    w->exec();
    _running = false;
}

void NSAlertWindowController::stopModal() {
    // Does nothing outside runModal or once the window is gone. Clearing _running before done()
    // makes any second call return at once.
    if (!_running || !_window) return;
    _running = false;
    _window->done(QDialog::Accepted);
}

void NSAlertWindowController::okAction(QObject*) {
    if (_window) _window->close();
    (void)_okAction;
    stopModal();
}

bool NSAlertWindowController::windowShouldClose(QDialog*) {
    stopModal();
    return true;
}
