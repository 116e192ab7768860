// Helpers of the test programs on the test X server (their runner is tests/x11_main.cpp).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace kivtest {

// What the server shows of window, as RGB32; also saved as <name>.png into KIV_SHOT_DIR when that is set.
inline QImage windowShot(QWidget* window, const QString& name) {
    QImage img = window->screen()->grabWindow(window->winId()).toImage();
    const QByteArray folder = qgetenv("KIV_SHOT_DIR");
    if (!folder.isEmpty()) img.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace kivtest
