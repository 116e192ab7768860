/*
 * Draws its stored text on one line, with an optional background fill. Each setter stores its
 * value and calls update(), so the change is drawn at the next paint, and shownText() supplies the
 * fitted line.
 */
#include "controls/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>

TextLabel::TextLabel(QWidget* parent) : QWidget(parent) {}

void TextLabel::setText(const QString& text) {
    _text = text;
    update();
}

void TextLabel::setTextColor(const QColor& color) {
    _textColor = color;
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void TextLabel::setElideMode(Qt::TextElideMode mode) {
    _elideMode = mode;
    update();
}

void TextLabel::setBackgroundColor(const QColor& color) {
    _backgroundColor = color;
    update();
}

QString TextLabel::shownText() const {
    // One line: line breaks show as spaces.
    QString line = _text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The text is elided to the widget's current width in its own font. With Qt::ElideNone it
    // comes back whole and may be clipped.
    return QFontMetricsF(font()).elidedText(line, _elideMode, width());
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_backgroundColor.isValid()) p.fillRect(rect(), _backgroundColor);
    p.setPen(_textColor);
    p.setFont(font());
    // Vertical centring is always added to the chosen horizontal alignment.
    p.drawText(QRectF(rect()), int(_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shownText());
}
