// The one-button message box: a small dark window with a title line, a message line and an OK button,
// run modally. A long message makes the window taller, up to a share of the screen, and then scrolls.
// Main thread only. The caller owns the controller; the window belongs to it.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QColor;
class QLabel;
class QScrollArea;
class ZYKButton;

// The look shared by the message box and the password box: the menu colour, no title, centred on the
// primary screen at its present size. Call once its size is set.
void dressBoxWindow(QWidget* window, bool minimizable);
// A line of text of either box: plain text, wrapped and centred, in letters of pixelSize, in colour.
QLabel* makeBoxLabel(QWidget* parent, int pixelSize, bool bold, const QColor& colour);

class NSAlertWindowController : public QObject {
    Q_OBJECT
  public:
    // The window is made on first access to window().
    explicit NSAlertWindowController(const QString& windowNibName = QStringLiteral("NSAlertWindowController"),
                                     QObject* parent = nullptr);
    ~NSAlertWindowController() override;

    // Set before the window is taken.
    const QString& okBtnTitle() const { return _okBtnTitle; }
    void setOkBtnTitle(const QString& v) { _okBtnTitle = v; }
    const QString& messageLabelString() const { return _messageLabelString; }
    void setMessageLabelString(const QString& v) { _messageLabelString = v; }
    const QString& titleLabelString() const { return _titleLabelString; }
    void setTitleLabelString(const QString& v) { _titleLabelString = v; }
    // Kept for the caller; never performed.
    const char* okAction() const { return _okAction; }
    void setOkAction(const char* v) { _okAction = v; }

    QLabel* titleLabel() const { return _titleLabel; }
    QLabel* messageLabel() const { return _messageLabel; }
    ZYKButton* okBtn() const { return _okBtn; }

    // Loads the window (windowDidLoad runs once).
    QDialog* window();
    // Runs the window modally; returns once, when the box stopped the modal run.
    void runModal();
    // Closes the window and ends the modal run.
    void okAction(QObject* sender);
    // Ends the modal run; the window closes.
    bool windowShouldClose(QDialog* window);

  protected:
    void windowDidLoad();

  private:
    void stopModal();
    // The window's height and the places of the message and the title for the message's length.
    void layOut(int screenHeight);
    QString _okBtnTitle;
    QString _messageLabelString;
    QString _titleLabelString;
    const char* _okAction = nullptr;
    QPointer<QDialog> _window;
    QLabel* _titleLabel = nullptr;
    QLabel* _messageLabel = nullptr;
    QScrollArea* _messageArea = nullptr;
    ZYKButton* _okBtn = nullptr;
    bool _running = false;
};
