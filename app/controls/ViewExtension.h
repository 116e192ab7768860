// Operations available on every view. Main thread only.
#pragma once

#include <QColor>

class QWidget;

// Fills the view's background with the colour beneath everything it draws.
void setBackgroundColor(QWidget* view, const QColor& color);
// Nothing is stored: always black.
QColor backgroundColor(const QWidget* view);
// Inserts a visual-effect view below the view's subviews; there is no visual-effect view on this
// platform, so it returns null and changes nothing.
QWidget* insertVibrancyViewBlendingMode(QWidget* view, long blendingMode);
