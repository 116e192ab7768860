// Reading a picture (a plain picture file or a picture item's bytes) the way it is meant to be seen:
// its orientation tag (EXIF in JPEG, TIFF, WebP and PNG) applied, mirrors included, so a photo taken upright
// on a phone stands upright. Every picture the window shows is read here. Any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace presentation {

// Null when the file cannot be read or is no picture.
QImage readPicture(const QString& path);
QImage readPicture(const QByteArray& bytes);

} // namespace presentation
