/*
 * Decodes a picture from a file path or from in-memory bytes with QImageReader. Auto-transform is
 * on, so the stored orientation is applied. Any failure gives a null QImage.
 */
#include "presentation/PictureFile.h"

#include <QBuffer>
#include <QImageReader>

namespace presentation {
namespace {

QImage upright(QImageReader& reader) {
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QImage readPicture(const QString& path) {
    QImageReader reader(path);
    return upright(reader);
}

QImage readPicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    return upright(reader);
}

} // namespace presentation
