/*
 * Asks for a package password and runs the tries around it. runPasswordDialog fills a
 * PasswordWindowController with the prompt's texts and the localized ones, centres its window over
 * a view, and blocks in runModal. The controller builds the window lazily, and okAction or
 * cancelAction end the modal loop, leaving a taken password in _result. PasswordTries drives the
 * tries: next() prompts, turns the text into a PasswordBuffer and hands it to tryOpen with a
 * one-shot answer callback. A wrong answer sets the error line and prompts again, while end()
 * delivers the outcome once.
 */
#include "concerns/package/PasswordDialog.h"

#include "controls/Palette.h"
#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "kit/NSAlertWindowController.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/geometry/Frame.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <utility>

namespace kiv {

// An empty string has nothing to overwrite. clear() then drops the characters in every case, so a
// text shared with another string is emptied here but not overwritten.
void wipeText(QString& text) {
    // Writing through data() would copy shared characters first and leave the shared ones as they were.
    if (text.isDetached() && !text.isEmpty()) std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    text.clear();
}

// box lives on this stack. Its destructor wipes whatever the field and _result still hold and
// deletes the window when this returns. The password leaves only through runModal's moved-out
// result.
std::optional<QString> runPasswordDialog(QWidget* over, const PasswordPrompt& prompt) {
    PasswordWindowController box;
    box.setTitleLabelString(prompt.title);
    box.setMessageLabelString(prompt.message);
    box.setErrorLabelString(prompt.error);
    box.setTooLongString(NSBundle::localizedStringForKey("strPasswordTooLong"));
    box.setOkBtnTitle(NSBundle::localizedStringForKey("btnOK"));
    box.setCancelBtnTitle(NSBundle::localizedStringForKey("Cancel"));
    QDialog* w = box.window();
    if (QWidget* top = over ? over->window() : nullptr) {
        // setParent with only a parent resets the window flags. Passing the current flags keeps
        // the box a top-level dialog that belongs to that window.
        w->setParent(top, w->windowFlags());
        // The middle of the view on the screen; of its window while the view does not show.
        const QPoint middle =
            over->isVisible() ? over->mapToGlobal(over->rect().center()) : top->frameGeometry().center();
        // The box has no frame yet: it gets one like its window's.
        const QSize size = w->size() + (top->frameGeometry().size() - top->size());
        // The box's outer size is centred on middle. E.g. 360x220 plus a frame adding 0x28 is
        // 360x248, so a middle of (800, 500) puts the box at (620, 376).
        w->move(middle.x() - size.width() / 2, middle.y() - size.height() / 2);
    }
    return box.runModal();
}

namespace {

// A typed password on its way through a try that answers later: wiped when the try is dropped unanswered.
struct TypedPassword {
    QString text;
    ~TypedPassword() { wipeText(text); }
};

// One asking: the prompt shown next and the tries made.
struct PasswordTries : std::enable_shared_from_this<PasswordTries> {
    PasswordAsk ask;
    std::function<void(const PasswordBuffer&, AnswerLater)> tryOpen;
    std::function<void(PasswordOutcome)> done;
    PasswordPrompt prompt;
    int attempt = 0;

    void end(PasswordOutcome outcome) {
        // Called once: what the asking held goes with it.
        auto finish = std::move(done);
        // A moved-from std::function is only valid, not surely empty. Setting it to null is what
        // makes a later end() find nothing to call, keeping done to one call.
        done = nullptr;
        tryOpen = nullptr;
        if (finish) finish(std::move(outcome));
    }

    void next() {
        // With kPasswordTries at 3, attempts 1 to 3 each show a prompt. The call after a third
        // wrong try finds attempt at 3 and ends as Wrong without prompting.
        if (attempt >= kPasswordTries) return end({PasswordOutcome::Wrong, std::nullopt});
        ++attempt;
        std::optional<QString> typed = ask ? ask(prompt) : std::nullopt;
        if (!typed) return end({PasswordOutcome::Cancelled, std::nullopt});
        // A text that makes no buffer counts as a wrong try. It is wiped, never reaches tryOpen,
        // and the next prompt shows the wrong-password line.
        const std::optional<PasswordBuffer> buffer = PasswordBuffer::make(*typed);
        if (!buffer) {
            wipeText(*typed);
            return wrong();
        }
        // The text moves into shared storage so it outlives this call until the answer comes. It
        // is wiped if every copy of the callback is dropped unanswered.
        auto secret = std::make_shared<TypedPassword>();
        secret->text = std::move(*typed);
        // Only the first answer counts. The flag is shared by every copy of the callback, so
        // calling it twice still ends or retries once.
        auto answered = std::make_shared<bool>(false);
        // The callback holds self, keeping the tries alive while an answer is pending. buffer is a
        // local of this call, so a tryOpen that answers later must copy it before returning.
        tryOpen(*buffer, [self = shared_from_this(), secret, answered](PasswordAnswer answer) {
            if (std::exchange(*answered, true)) return;
            if (answer == PasswordAnswer::Opened)
                return self->end({PasswordOutcome::Opened, std::exchange(secret->text, QString())});
            wipeText(secret->text);
            if (answer == PasswordAnswer::Failed) return self->end({PasswordOutcome::Failed, std::nullopt});
            self->wrong();
        });
    }

    void wrong() {
        prompt.error = NSBundle::localizedStringForKey("strPasswordWrong");
        next();
    }
};

} // namespace

void askPackagePasswordLater(PasswordAsk ask, std::function<void(const PasswordBuffer&, AnswerLater)> tryOpen,
                             std::function<void(PasswordOutcome)> done) {
    // The tries are shared because each answer callback holds them. After this returns, they live
    // only as long as a pending callback does.
    auto tries = std::make_shared<PasswordTries>();
    tries->ask = std::move(ask);
    tries->tryOpen = std::move(tryOpen);
    tries->done = std::move(done);
    tries->prompt = {NSBundle::localizedStringForKey("strPasswordTitle"),
                     NSBundle::localizedStringForKey("strPasswordMessage"), QString()};
    if (!tries->ask) return tries->end({PasswordOutcome::Cancelled, std::nullopt});
    tries->next();
}

PasswordOutcome askPackagePassword(const PasswordAsk& ask,
                                   const std::function<PasswordAnswer(const PasswordBuffer&)>& tryOpen) {
    // Starts as Cancelled. ask returns at once and the wrapper answers inside tryOpen's call, so
    // done has set outcome before askPackagePasswordLater returns.
    PasswordOutcome outcome;
    askPackagePasswordLater(
        ask, [&tryOpen](const PasswordBuffer& buffer, AnswerLater answer) { answer(tryOpen(buffer)); },
        [&outcome](PasswordOutcome o) { outcome = std::move(o); });
    return outcome;
}

} // namespace kiv

namespace {

const QColor kErrorRed(235, 87, 87);
const QColor kFieldBackground(40, 44, 52);
constexpr int kWidth = 360, kHeight = 220;

// The box's window: closing it, or Escape, cancels.
class PasswordWindow : public QDialog {
  public:
    explicit PasswordWindow(PasswordWindowController* controller) : _controller(controller) {}

  protected:
    // Escape reaches reject(). Routing it to cancelAction wipes the field and ends the modal loop
    // as Rejected; once the controller is gone, the QPointer reads null.
    void reject() override {
        if (_controller)
            _controller->cancelAction();
        else
            QDialog::reject();
    }
    // The event is accepted so the window closes. cancelAction runs only while the window shows,
    // because done() has already hidden it when OK or Cancel ended the box.
    void closeEvent(QCloseEvent* e) override {
        e->accept();
        if (_controller && isVisible()) _controller->cancelAction();
    }

  private:
    QPointer<PasswordWindowController> _controller;
};

ZYKButton* makeButton(QWidget* parent, const QRectF& frame, const QString& title) {
    auto* b = new ZYKButton(frame, parent);
    setStatePictures(b, "images/btnCommon_%1.png", StateNaming::Words, PictureLayer::Background);
    b->setContentTitle(title);
    QFont f = b->font();
    f.setPixelSize(15);
    b->setFont(f);
    b->setCornerRadius(3);
    b->setBorderWidth(0);
    b->setFlat(true);
    b->setContentColor(Qt::black);
    return b;
}

} // namespace

PasswordWindowController::PasswordWindowController(QObject* parent) : QObject(parent) {}

PasswordWindowController::~PasswordWindowController() {
    if (_passwordField) {
        QString left = takeField();
        kiv::wipeText(left);
    }
    if (_result) kiv::wipeText(*_result);
    delete _window;
}

// Built once: later calls return the same window. The labels read their strings in windowDidLoad,
// so setters called after the first call change nothing shown.
QDialog* PasswordWindowController::window() {
    if (_window) return _window;
    _window = new PasswordWindow(this);
    _window->setFixedSize(kWidth, kHeight);
    _window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    _titleLabel = makeBoxLabel(_window, 15, true, palette::kBoxTextGrey);
    kiv::setFrame(_titleLabel, QRectF(20, 178, kWidth - 40, 28));
    _messageLabel = makeBoxLabel(_window, 13, false, palette::kBoxTextGrey);
    kiv::setFrame(_messageLabel, QRectF(20, 128, kWidth - 40, 46));
    _passwordField = new QLineEdit(_window);
    kiv::setFrame(_passwordField, QRectF(40, 92, kWidth - 80, 28));
    _errorLabel = makeBoxLabel(_window, 12, false, kErrorRed);
    kiv::setFrame(_errorLabel, QRectF(20, 60, kWidth - 40, 28));
    // With kWidth 360 the middle is 180, so Cancel spans 70 to 170 and OK spans 190 to 290.
    _cancelBtn = makeButton(_window, QRectF(kWidth / 2.0 - 110, 16, 100, 30), _cancelBtnTitle);
    _okBtn = makeButton(_window, QRectF(kWidth / 2.0 + 10, 16, 100, 30), _okBtnTitle);
    windowDidLoad();
    return _window;
}

void PasswordWindowController::windowDidLoad() {
    dressBoxWindow(_window, false);
    _titleLabel->setText(_titleLabelString);
    _messageLabel->setText(_messageLabelString);
    _errorLabel->setText(_errorLabelString);

    _passwordField->setEchoMode(QLineEdit::Password);
    _passwordField->setContextMenuPolicy(Qt::NoContextMenu);
    _passwordField->setAlignment(Qt::AlignCenter);
    QPalette field = _passwordField->palette();
    field.setColor(QPalette::Base, kFieldBackground);
    field.setColor(QPalette::Text, Qt::white);
    _passwordField->setPalette(field);
    QFont f = _passwordField->font();
    f.setPixelSize(14);
    _passwordField->setFont(f);
    _passwordField->setFocus();
    connect(_passwordField, &QLineEdit::returnPressed, this, [this] { okAction(); });

    _okBtn->setMouseDownAction([this](ZYKButton*) { okAction(); });
    _cancelBtn->setMouseDownAction([this](ZYKButton*) { cancelAction(); });
}

QString PasswordWindowController::takeField() {
    QString text = _passwordField->text();
    // The field lets its copy go, so the one returned is the only one left to wipe.
    _passwordField->clear();
    return text;
}

std::optional<QString> PasswordWindowController::runModal() {
    QDialog* w = window();
    if (_result) kiv::wipeText(*_result);
    _result.reset();
    w->exec();
    std::optional<QString> out = std::move(_result);
    _result.reset();
    return out;
}

void PasswordWindowController::okAction() {
    if (!_window || _passwordField->text().isEmpty()) return;
    QString text = takeField();
    // takeField has already emptied the field. A text too long for the buffer is wiped, and the
    // too-long line replaces the error line so the user types again.
    if (!PasswordBuffer::make(text)) {
        kiv::wipeText(text);
        _errorLabel->setText(_tooLongString);
        _passwordField->setFocus();
        return;
    }
    _result = std::move(text);
    _window->done(QDialog::Accepted);
}

void PasswordWindowController::cancelAction() {
    if (!_window) return;
    QString left = takeField();
    kiv::wipeText(left);
    if (_result) kiv::wipeText(*_result);
    _result.reset();
    _window->done(QDialog::Rejected);
}
