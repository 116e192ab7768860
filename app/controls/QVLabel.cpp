/*
 * Draws a one-line field that is either read-only or editable. When not editing, it paints its
 * background and a vertically centred, end-truncated line of text itself. While editing, QLineEdit
 * paints the field and a 1-pixel caret in the label's own colour is overlaid, blinking on a timer,
 * while a proxy style hides the native caret. Focus-in installs a MouseDownMonitor. A click
 * outside the label tells the delegate, clears focus and deletes the monitor, so the next focus-in
 * installs a fresh one.
 */
#include "controls/QVLabel.h"

#include "controls/MouseDownMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>

namespace {

// Hides the field's own caret, which always takes the text colour; the label draws its own.
class NoCaretStyle : public QProxyStyle {
  public:
    // Reporting a zero caret width is what keeps QLineEdit from drawing its own caret under the
    // overlaid one.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// Example: a 30-high rectangle at y 0 with cellHeight 16 gives d = 14, so the text rectangle
// starts at y 7 with height 16; when the text is as tall as or taller than the rectangle, it is
// returned unchanged.
QRectF QVCenterYTextFieldCell::drawingRectForBounds(const QRectF& r, double cellHeight) {
    const double d = r.height() - cellHeight;
    if (d <= 0) return r;
    return QRectF(r.x(), d / 2, r.width(), cellHeight);
}

QVLabel::QVLabel(QWidget* parent) : QLineEdit(parent) {
    auto* style = new NoCaretStyle;
    style->setParent(this);
    setStyle(style);
    setReadOnly(true);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The caret starts white and is reset to white on every resize, so a colour from
    // customizeCursorColor lasts only until the next resize.
    _cursorColor = Qt::white;
}

void QVLabel::setEditable(bool editable) {
    setReadOnly(!editable);
    // A read-only label also refuses keyboard focus, so it never enters the editing branch of
    // paintEvent.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void QVLabel::setBordered(bool bordered) {
    setFrame(bordered);
}

void QVLabel::setBackgroundColor(const QColor& color) {
    _backgroundColor = color;
    update();
}

void QVLabel::setTextColor(const QColor& color) {
    _textColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
    update();
}

void QVLabel::customizeCursorColor(const QColor& color) {
    _cursorColor = color;
    update();
}

void QVLabel::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    customizeCursorColor(Qt::white);
}

bool QVLabel::isEditing() const {
    return !isReadOnly() && hasFocus();
}

void QVLabel::paintEvent(QPaintEvent* event) {
    // Editing needs both a writable field and focus, so a writable label without focus still draws
    // through the truncating path below.
    if (isEditing()) {
        {
            QPainter bg(this);
            if (_backgroundColor.isValid()) bg.fillRect(rect(), _backgroundColor);
        }
        QLineEdit::paintEvent(event);
        if (_caretOn) {
            QPainter p(this);
            QRect c = cursorRect();
            // The caret is drawn as a single column at the horizontal centre of QLineEdit's cursor
            // rectangle.
            const int x = c.center().x();
            p.fillRect(QRect(x, c.top(), 1, c.height()), _cursorColor);
        }
        return;
    }
    // Not editing: the cell draws the text, one line, truncated at the end.
    QPainter p(this);
    if (_backgroundColor.isValid()) p.fillRect(rect(), _backgroundColor);
    QFontMetricsF fm(font());
    QRectF r =
        QVCenterYTextFieldCell::drawingRectForBounds(QRectF(rect()).adjusted(2, 0, -2, 0), fm.height());
    QString line = text();
    // Newlines become spaces so that multi-line text still shows on one line before it is
    // truncated.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.setFont(font());
    p.setPen(_textColor);
    p.drawText(r, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(line, Qt::ElideRight, r.width()));
}

void QVLabel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _caretTimer.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    // Each tick flips the caret; with a flash time of 1000 ms the timer fires every 500 ms, giving
    // one on/off cycle per second.
    _caretOn = !_caretOn;
    update();
}

void QVLabel::focusInEvent(QFocusEvent* event) {
    addLocalMonitor();
    QLineEdit::focusInEvent(event);
    if (!isReadOnly()) {
        _caretOn = true;
        int flash = QGuiApplication::styleHints()->cursorFlashTime();
        // A flash time of 0 or less means no blinking, and the caret then stays on.
        if (flash > 0) _caretTimer.start(flash / 2, this);
    }
}

void QVLabel::focusOutEvent(QFocusEvent* event) {
    _caretTimer.stop();
    _caretOn = false;
    QLineEdit::focusOutEvent(event);
}

void QVLabel::mousePressEvent(QMouseEvent* event) {
    QVLabelDelegate* d = mDelegate();
    if (d && d->respondsTo(QVLabelDelegate::MouseDownInView)) d->labelMouseDownInView(this, event);
    QLineEdit::mousePressEvent(event);
}

void QVLabel::addLocalMonitor() {
    // The QPointer is null once the monitor is deleted, which allows a new one to be installed.
    if (_eventMonitor) return;
    _eventMonitor = new MouseDownMonitor(this, [this](QMouseEvent* event) { return outsideClick(event); });
}

bool QVLabel::outsideClick(QMouseEvent* event) {
    QWidget* key = QApplication::activeWindow();
    if (!key) return false;
    // Positions are compared in the active window's coordinates, and a label in another window is
    // never treated as clicked inside.
    const QPoint p = key->mapFromGlobal(event->globalPosition().toPoint());
    // A click on a stepper beside the label keeps the editing going.
    QRect stepperRect;
    QWidget* parent = window() == key ? parentWidget() : nullptr;
    if (parent) {
        // If the parent has several spin boxes, only the last one found sets the rectangle that
        // keeps editing alive.
        for (QObject* o : parent->children()) {
            auto* stepper = qobject_cast<QAbstractSpinBox*>(o);
            if (!stepper) continue;
            stepperRect = QRect(stepper->mapTo(key, QPoint(0, 0)), size());
        }
    }
    if (stepperRect.width() > 0 && stepperRect.contains(p)) return false;
    if (window() == key && QRect(mapTo(key, QPoint(0, 0)), size()).contains(p)) return false;
    QVLabelDelegate* d = mDelegate();
    if (d && d->respondsTo(QVLabelDelegate::MouseDownOutView)) d->labelMouseDownOutView(this, event);
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    delete _eventMonitor;
    // Returning false lets the click go on to whatever was clicked.
    return false;
}
