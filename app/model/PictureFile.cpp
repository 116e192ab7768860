#include "model/PictureFile.h"

#include "platform/files/NativePath.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

namespace presentation {
namespace {

QImage upright(QImageReader& reader) {
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QImage readPicture(const QString& path) {
    // Opened by the name's bytes, so a name that is not UTF-8 is reached as well; the format is told by
    // the content.
    const int fd = ::open(kiv::nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QImage();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QImage();
    }
    QImageReader reader(&file);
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
