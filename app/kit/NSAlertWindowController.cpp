/*
 * Builds the one-button message box and runs it modally, with the window sized to its message.
 * window() makes the dialog and a scroll area holding a MessageLabel. layOut then measures the
 * message, picks the window height and places the title and button. windowDidLoad styles
 * everything and centres the window at that final size. The button, Return or Enter, Escape and
 * the close box all reach close(); its closeEvent asks windowShouldClose, whose stopModal ends
 * runModal's loop.
 */
#include "kit/NSAlertWindowController.h"

#include "controls/Palette.h"
#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "platform/geometry/Frame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr int kWidth = 360, kHeight = 170;
// The message area of the window file; a longer message makes the window taller, up to this share of
// the screen's height, and then scrolls.
constexpr double kMessageY = 62, kMessageHeight = 54, kMessageMargin = 20;
constexpr double kMaxScreenShare = 2.0 / 3.0;

// Lines break between words, or inside a word longer than a line (paths, codes).
QTextOption wrapping(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The message: plain text wrapped as above, centred, as high as its lines.
class MessageLabel : public QLabel {
  public:
    explicit MessageLabel(QWidget* parent) : QLabel(parent) {}

    // Lays the text out line by line at the given width and sums the line heights, rounded up;
    // empty text or a non-positive width measures 0. layOut and paintEvent both use it, so
    // measuring and drawing break lines alike.
    int textHeight(int width) const {
        if (text().isEmpty() || width <= 0) return 0;
        // Line breaks of the text count as the painter draws them.
        QTextLayout layout(QString(text()).replace('\n', QChar::LineSeparator), font());
        layout.setTextOption(wrapping(Qt::AlignHCenter));
        layout.beginLayout();
        double height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
        return int(std::ceil(height));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return textHeight(width); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Centres the text vertically in the label: a 54-high label with 32 pixels of text starts
        // at y = 11, and a label shorter than its text starts at 0.
        const int h = textHeight(width());
        p.drawText(QRectF(0, std::max(0, (height() - h) / 2), width(), h), text(),
                   wrapping(Qt::AlignHCenter));
    }
};

// The box's window: asks its controller before closing. Return and Enter press OK, Escape closes it,
// as in every dialog of the desktop (the OK button is a picture button, which takes no focus).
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
    // QDialog sends Escape to reject(); sending it to close() makes it ask the controller, as the
    // close box does.
    void reject() override { close(); }
    void keyPressEvent(QKeyEvent* e) override {
        // Keypad Enter carries KeypadModifier, which is masked off; Return with Shift, Ctrl or
        // another modifier goes to QDialog instead.
        const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                           (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && _controller) {
            _controller->okAction(this);
            return;
        }
        QDialog::keyPressEvent(e);
    }

  private:
    // Reads null once the controller is destroyed; closes are then ignored and Return is passed to
    // QDialog.
    QPointer<NSAlertWindowController> _controller;
};

} // namespace

QLabel* makeBoxLabel(QWidget* parent, int pixelSize, bool bold, const QColor& colour) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    // Starts from the label's own palette, so only the text colour changes.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

NSAlertWindowController::NSAlertWindowController(const QString&, QObject* parent) : QObject(parent) {}

NSAlertWindowController::~NSAlertWindowController() {
    // A QPointer, so a dialog already destroyed elsewhere leaves null here and the delete does
    // nothing.
    delete _window;
}

QDialog* NSAlertWindowController::window() {
    if (_window) return _window;
    // The window file: the two lines and the button in a window of fixed width, as tall as the message
    // needs (see layOut).
    _window = new AlertWindow(this);
    _window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    _messageArea = new QScrollArea(_window);
    _messageArea->setFrameShape(QFrame::NoFrame);
    _messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable, so the label keeps the size layOut gives it, and a label taller than the area
    // scrolls.
    _messageArea->setWidgetResizable(false);
    _messageArea->setAutoFillBackground(false);
    _messageArea->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget hands it to the scroll area, which owns it from then on.
    auto* message = new MessageLabel(nullptr);
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignCenter);
    QFont f = message->font();
    f.setPixelSize(13);
    message->setFont(f);
    message->setAutoFillBackground(false);
    _messageArea->setWidget(message);
    _messageLabel = message;
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the share counts as 0, so the window stays at 170 and a longer
    // message scrolls.
    layOut(screen ? screen->availableGeometry().height() : 0);
    // Must follow layOut: dressBoxWindow centres at the current size, and windowDidLoad styles the
    // title and button that layOut creates.
    windowDidLoad();
    return _window;
}

// Once, when the window is made.
void NSAlertWindowController::layOut(int screenHeight) {
    auto* message = static_cast<MessageLabel*>(_messageLabel);
    message->setText(_messageLabelString);
    // Example: the text is 320 wide and the fixed part 116 high; on a 1080-high screen the area
    // can reach 720 - 116 = 604.
    const int width = kWidth - 2 * int(kMessageMargin);
    const int fixedPart = kHeight - int(kMessageHeight);
    const int most = std::max(kHeight, int(screenHeight * kMaxScreenShare)) - fixedPart;
    int textHeight = message->textHeight(width);
    // At least the window file's 54. For example, 30 pixels of text give a 170 window, 200 give
    // 316, and 900 stop at 604 and scroll.
    const int areaHeight = std::clamp(textHeight, int(kMessageHeight), most);
    int labelWidth = width;
    if (textHeight > areaHeight) {
        // Too long for the screen: the message scrolls, beside its scroll bar.
        _messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The scroll bar takes width from the label, so the text is measured again at the narrower
        // width, where it may need more lines.
        labelWidth = width - _messageArea->verticalScrollBar()->sizeHint().width();
        textHeight = message->textHeight(labelWidth);
    } else {
        _messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The size first: frames are placed from the window's bottom.
    _window->setFixedSize(kWidth, fixedPart + areaHeight);
    _titleLabel = makeBoxLabel(_window, 15, true, palette::kBoxTextGrey);
    _okBtn = new ZYKButton(QRectF((kWidth - 100) / 2.0, 18, 100, 30), _window);
    _okBtn->setText("OK");
    kiv::setFrame(_messageArea, QRectF(kMessageMargin, kMessageY, width, areaHeight));
    // At least the area's height, so short text is centred in the area and taller text scrolls
    // inside it.
    message->resize(labelWidth, std::max(textHeight, areaHeight));
    // The title sits 4 pixels past the message area, so its place moves with the area's height.
    kiv::setFrame(_titleLabel, QRectF(20, kMessageY + areaHeight + 4, kWidth - 40, 30));
}

void dressBoxWindow(QWidget* window, bool minimizable) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, palette::kMenuColour);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->setWindowTitle(QString());
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window->setWindowFlag(Qt::WindowMinimizeButtonHint, minimizable);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Uses the window's current size, so that size must be final before this call.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

void NSAlertWindowController::windowDidLoad() {
    dressBoxWindow(_window, true);

    QPalette labels;
    labels.setColor(QPalette::WindowText, palette::kBoxTextGrey);
    _titleLabel->setPalette(labels);
    // A fresh palette with only the text colour replaces each label's whole palette.
    _messageLabel->setPalette(labels);
    _titleLabel->setText(_titleLabelString);

    setStatePictures(_okBtn, "images/btnCommon_%1.png", StateNaming::Words, PictureLayer::Background);
    // A non-empty title clears the "OK" text before the content title is set; an empty one leaves
    // "OK".
    if (!_okBtnTitle.isEmpty()) _okBtn->setText(QString());
    _okBtn->setContentTitle(_okBtnTitle);
    QFont f = _okBtn->font();
    f.setPixelSize(15);
    _okBtn->setFont(f);
    _okBtn->setCornerRadius(3);
    _okBtn->setBorderWidth(0);
    _okBtn->setFlat(true);
    _okBtn->setContentColor(Qt::black);
    // close() reaches stopModal through closeEvent and windowShouldClose, so the stopModal after
    // it returns at once.
    _okBtn->setMouseDownAction([this](ZYKButton*) {
        if (_window) _window->close();
        stopModal();
    });
}

void NSAlertWindowController::runModal() {
    QDialog* w = window();
    _running = true;
    // exec() blocks in the dialog's own event loop until done() is called; _running marks that
    // span for stopModal.
    w->exec();
    _running = false;
}

void NSAlertWindowController::stopModal() {
    // Does nothing outside runModal or once the window is gone; clearing _running before done()
    // makes any second call return at once.
    if (!_running || !_window) return;
    _running = false;
    _window->done(QDialog::Accepted);
}

void NSAlertWindowController::okAction(QObject*) {
    // close() already stops the run through windowShouldClose, so the stopModal below then finds
    // _running false.
    if (_window) _window->close();
    (void)_okAction;
    stopModal();
}

bool NSAlertWindowController::windowShouldClose(QDialog*) {
    // Always allows the close, after ending any modal run.
    stopModal();
    return true;
}
