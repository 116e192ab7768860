// A one-line text field that only shows its text: always plain text, elided where it does not fit,
// centred vertically. text() keeps the whole text. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class TextLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TextLabel(QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    QColor textColor() const { return _textColor; }
    void setTextColor(const QColor& color);
    // Horizontal alignment: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment alignment() const { return _alignment; }
    void setAlignment(Qt::Alignment alignment);
    Qt::TextElideMode elideMode() const { return _elideMode; }
    void setElideMode(Qt::TextElideMode mode);
    // An invalid colour draws no background.
    void setBackgroundColor(const QColor& color);

    // The text as it fits the label's width in its font.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString _text;
    QColor _textColor = Qt::black;
    QColor _backgroundColor;
    Qt::Alignment _alignment = Qt::AlignLeft;
    Qt::TextElideMode _elideMode = Qt::ElideRight;
};
