/*
 * Helpers for view backgrounds and effects, for use on the main thread.
 */
#include "controls/ViewExtension.h"

#include <QPalette>
#include <QWidget>

void setBackgroundColor(QWidget* view, const QColor& color) {
    if (!view) return;
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
    // The palette gets the colour in every case, but it is only painted when the colour is valid
    // and not fully transparent.
    view->setAutoFillBackground(color.isValid() && color.alpha() > 0);
}

QColor backgroundColor(const QWidget*) {
    return QColor(Qt::black);
}

QWidget* insertVibrancyViewBlendingMode(QWidget*, long) {
    return nullptr;
}
