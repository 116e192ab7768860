// Asking the user for a package's password: a modal box in the message box's style (title, message,
// masked field, a line for "wrong password", OK and Cancel), and the loop of up to three tries around
// it. Main thread only. Passwords are never logged or shown; the texts and buffers that held one are
// wiped when they are let go.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class PasswordBuffer;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;
class ZYKButton;

namespace kiv {

// Overwrites the characters of text when no other string shares them, then empties it.
void wipeText(QString& text);

// What one prompt shows. error is empty on the first prompt.
struct PasswordPrompt {
    QString title;
    QString message;
    QString error;
};

// One prompt: the password typed (at most PasswordBuffer::kCapacity UTF-8 bytes), or nothing when the
// user cancelled. The caller wipes the text it gets.
using PasswordAsk = std::function<std::optional<QString>(const PasswordPrompt&)>;

// The real box, centred over the view over (a window or a view in one; over its window while the view
// does not show; null: the screen), as a box of that window; runs modally.
std::optional<QString> runPasswordDialog(QWidget* over, const PasswordPrompt& prompt);

// How the library answered one password.
enum class PasswordAnswer {
    Opened,
    Wrong,  // the password does not open the package: ask again
    Failed, // any other failure: stop asking
};

inline constexpr int kPasswordTries = 3;

// How the asking ended: the password that opened, or why there is none.
struct PasswordOutcome {
    enum End {
        Opened,
        Cancelled, // the user closed the box: nothing to report
        Wrong,     // kPasswordTries passwords that did not open the package
        Failed,    // the library failed otherwise
    };
    End end = Cancelled;
    std::optional<QString> password; // set only when Opened
};

// Asks up to kPasswordTries times, handing each password to tryOpen, with the localized "wrong
// password" line on every prompt after a wrong one. A password that does not fit the buffer counts as
// a wrong try and never reaches tryOpen.
PasswordOutcome askPackagePassword(const PasswordAsk& ask,
                                   const std::function<PasswordAnswer(const PasswordBuffer&)>& tryOpen);

// The same tries with an open that answers later (off the main thread): tryOpen gets the password and
// a callback it calls once with the answer, then or from a later event; done gets the outcome once. The
// password buffer handed to tryOpen is the caller's to copy; the texts typed are wiped here unless they
// opened the package. Main thread.
using AnswerLater = std::function<void(PasswordAnswer)>;
void askPackagePasswordLater(PasswordAsk ask, std::function<void(const PasswordBuffer&, AnswerLater)> tryOpen,
                             std::function<void(PasswordOutcome)> done);

} // namespace kiv

// The box itself. Made on first access to window(); the caller owns the controller, the controller
// the window.
class PasswordWindowController : public QObject {
    Q_OBJECT
  public:
    explicit PasswordWindowController(QObject* parent = nullptr);
    ~PasswordWindowController() override;

    // Set before the window is taken.
    void setTitleLabelString(const QString& v) { _titleLabelString = v; }
    void setMessageLabelString(const QString& v) { _messageLabelString = v; }
    void setErrorLabelString(const QString& v) { _errorLabelString = v; }
    void setTooLongString(const QString& v) { _tooLongString = v; }
    void setOkBtnTitle(const QString& v) { _okBtnTitle = v; }
    void setCancelBtnTitle(const QString& v) { _cancelBtnTitle = v; }

    QDialog* window();
    QLabel* titleLabel() const { return _titleLabel; }
    QLabel* messageLabel() const { return _messageLabel; }
    QLabel* errorLabel() const { return _errorLabel; }
    QLineEdit* passwordField() const { return _passwordField; }
    ZYKButton* okBtn() const { return _okBtn; }
    ZYKButton* cancelBtn() const { return _cancelBtn; }

    // Runs the window modally: the password when OK took it, nothing when cancelled. The field is
    // emptied either way.
    std::optional<QString> runModal();
    // OK: an empty field is not taken; more than PasswordBuffer::kCapacity UTF-8 bytes shows the
    // too-long line and keeps the box open.
    void okAction();
    void cancelAction();

  private:
    void windowDidLoad();
    QString takeField();

    QString _titleLabelString, _messageLabelString, _errorLabelString, _tooLongString;
    QString _okBtnTitle, _cancelBtnTitle;
    std::optional<QString> _result;
    QPointer<QDialog> _window;
    QLabel* _titleLabel = nullptr;
    QLabel* _messageLabel = nullptr;
    QLabel* _errorLabel = nullptr;
    QLineEdit* _passwordField = nullptr;
    ZYKButton* _okBtn = nullptr;
    ZYKButton* _cancelBtn = nullptr;
};
