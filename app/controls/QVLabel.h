// QVLabel: a one-line text field whose text is centred vertically by its cell (QVCenterYTextFieldCell),
// truncated at the end when it does not fit, with a caret colour of its own; it reports mouse-downs to
// a delegate and, while it is edited, watches for clicks elsewhere. Text is always plain text.
// Main thread only.
#pragma once

#include "controls/MouseDownMonitor.h"
#include "controls/WeakDelegate.h"

#include <QBasicTimer>
#include <QLineEdit>
#include <QPointer>
#include <QRectF>

class QMouseEvent;

class QVLabel;

// Both operations are optional: the label sends one only when respondsTo answers true for it.
class QVLabelDelegate {
  public:
    enum Operation { MouseDownInView, MouseDownOutView };
    virtual ~QVLabelDelegate() = default;
    virtual bool respondsTo(Operation) const { return false; }
    virtual void labelMouseDownInView(QVLabel* label, QMouseEvent* event) {}
    virtual void labelMouseDownOutView(QVLabel* label, QMouseEvent* event) {}
};

// Places the text of a field: the rectangle shrunk to the text's height and centred vertically.
class QVCenterYTextFieldCell {
  public:
    // baseRect: the drawing rectangle for the bounds; cellHeight: the height the text needs.
    static QRectF drawingRectForBounds(const QRectF& baseRect, double cellHeight);
};

class QVLabel : public QLineEdit {
    Q_OBJECT
  public:
    explicit QVLabel(QWidget* parent = nullptr);

    QVLabelDelegate* mDelegate() const { return _mDelegate.get(); }
    void setMDelegate(QVLabelDelegate* delegate) { _mDelegate.set(delegate); }
    MouseDownMonitor* eventMonitor() const { return _eventMonitor; }

    // Field look, as the owner styles it.
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    void setBordered(bool bordered);
    // An invalid colour draws no background.
    void setBackgroundColor(const QColor& color);
    QColor textColor() const { return _textColor; }
    void setTextColor(const QColor& color);
    int maximumNumberOfLines() const { return 1; }

    // The caret colour of this label only.
    QColor cursorColor() const { return _cursorColor; }
    void customizeCursorColor(const QColor& color);
    // Installs the outside-click monitor unless one is installed.
    void addLocalMonitor();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    bool isEditing() const;
    bool outsideClick(QMouseEvent* event);

    WeakDelegate<QVLabelDelegate> _mDelegate;
    QPointer<MouseDownMonitor> _eventMonitor;
    QColor _textColor = Qt::black;
    QColor _backgroundColor;
    QColor _cursorColor;
    QBasicTimer _caretTimer;
    bool _caretOn = false;
};
