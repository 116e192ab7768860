/*
 * Turns a rendered page into a picture through a short-lived 32-bit BMP file. bmpHeader lays out
 * the 54 header bytes, and pixelBytes bounds the sizes. writeBmpFile creates the file with raw
 * POSIX calls, and readBmpFile reads it back through Qt's BMP reader only at the exact expected
 * length. pagePicture packs the rows, then writes, reads back, deletes and flips the file, falling
 * back to a copy of the bitmap on failure. The folder helpers keep the page folder a real
 * directory of the current user with mode 0700.
 */
#include "concerns/pages/PageBitmap.h"

#include "kit/NSBundle_Language.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPages, "kiv.presentation.pages", QtWarningMsg)

namespace pages {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelsPerMetre = 100;

template <typename T> void put(QByteArray& out, int at, T value) {
    qToLittleEndian<T>(value, out.data() + at);
}

// Bytes of pixels for the sizes, or -1 when they are refused.
int64_t pixelBytes(int64_t width, int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || bitsPerPixel != 32) return -1;
    const int64_t n = width * height * bitsPerPixel / 8;
    if (n > int64_t(UINT32_MAX) - kBmpHeaderSize) return -1;
    return n;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. It writes in
// chunks of at most 1 GiB, retries on EINTR, and fails on an error or a zero write.
bool writeAll(int fd, const char* data, int64_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<int64_t>(size, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// A folder that is a real folder (not a link) of this user.
bool isOwnFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

const QString kPageFolderName = QStringLiteral("pages");

} // namespace

// The fields sit at their BMP offsets, little-endian: file size at 2, pixel offset 54 at 10, info
// size 40 at 14, width and height at 18 and 22. Then come one plane, the bits, no compression, the
// image size at 34 and the resolution at 38 and 42. E.g. 2 x 2 gives 16 pixel bytes and a file
// size of 70.
QByteArray bmpHeader(int32_t width, int32_t height, int bitsPerPixel) {
    const int64_t n = pixelBytes(width, height, bitsPerPixel);
    if (n < 0) return {};
    QByteArray h(kBmpHeaderSize, '\0');
    h[0] = 'B';
    h[1] = 'M';
    put<uint32_t>(h, 2, static_cast<uint32_t>(n + kBmpHeaderSize));
    put<uint32_t>(h, 10, kBmpHeaderSize);
    put<uint32_t>(h, 14, kInfoHeaderSize);
    put<int32_t>(h, 18, width);
    put<int32_t>(h, 22, height);
    put<uint16_t>(h, 26, 1);
    put<uint16_t>(h, 28, static_cast<uint16_t>(bitsPerPixel));
    put<uint32_t>(h, 30, 0);
    put<uint32_t>(h, 34, static_cast<uint32_t>(n));
    put<int32_t>(h, 38, kPixelsPerMetre);
    put<int32_t>(h, 42, kPixelsPerMetre);
    return h;
}

int writeBmpFile(const void* pixels, int width, int height, int bitsPerPixel, const QString& path) {
    const QByteArray header = bmpHeader(width, height, bitsPerPixel);
    if (header.isEmpty() || !pixels) return 0;
    const QByteArray name = QFile::encodeName(path);
    // A new file of our own, never through a link: whatever lies at the path goes first.
    ::unlink(name.constData());
    // O_EXCL with O_NOFOLLOW fails when anything is at the path again or the path is a link, so
    // the write lands only in a file this call created.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool ok = writeAll(fd, header.constData(), kFileHeaderSize) &&
                    writeAll(fd, header.constData() + kFileHeaderSize, kInfoHeaderSize) &&
                    writeAll(fd, static_cast<const char*>(pixels), pixelBytes(width, height, bitsPerPixel));
    // A failed close counts as a failed write, and the partial file is removed.
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        return 0;
    }
    return 1;
}

QImage readBmpFile(const QString& path, int width, int height) {
    const int64_t n = pixelBytes(width, height, 32);
    if (n < 0) return {};
    QFile f(path);
    // The size is checked before reading and again after, so a file of any other length is not
    // decoded.
    if (!f.open(QIODevice::ReadOnly) || f.size() != n + kBmpHeaderSize) return {};
    const QByteArray bytes = f.readAll();
    if (bytes.size() != n + kBmpHeaderSize) return {};
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.size() != QSize(width, height)) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage turnUpsideDownAndMirrorSourceImage(const QImage& source) {
    if (source.isNull() || source.width() == 0 || source.height() == 0) return {};
    return source.mirrored(false, true);
}

QString getAppFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' +
                           NSBundle::getCurrentBundleIdentifier();
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    return folder;
}

QString preparePageFolder(const QString& appFolder) {
    const QString folder = appFolder + '/' + kPageFolderName;
    // No folder is made through a link. Whatever is there must then be a real folder of this user,
    // and it is closed to others with 0700.
    if (!QFileInfo(folder).isSymLink()) QDir().mkpath(folder);
    if (!isOwnFolder(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        qCWarning(lcPages).noquote() << "page folder refused:" << folder;
        return {};
    }
    return folder;
}

QString pageFilePath(const QString& pageFolder, int index) {
    // E.g. index 3 gives Paid_pdf3.bmp inside the page folder.
    return pageFolder + '/' + QString::asprintf("Paid_pdf%d.bmp", index);
}

void removeLeftoverPageFiles(const QString& appFolder) {
    const QString folder = appFolder + '/' + kPageFolderName;
    if (!isOwnFolder(folder)) return;
    // Hidden and system entries are listed too, so every entry matching the pattern is unlinked.
    // unlink removes a link itself, not what it points to.
    QDirIterator it(folder, {QStringLiteral("Paid_pdf*.bmp")}, QDir::Files | QDir::System | QDir::Hidden);
    while (it.hasNext())
        ::unlink(QFile::encodeName(it.next()).constData());
}

PagePicture pagePicture(const PageBitmapView& b, const QString& pageFolder, int index) {
    // Rows must hold at least 4 bytes per pixel. When the stride is wider (say 448 for a width of
    // 100), the rows are copied into packed without the padding.
    if (!b.buffer || b.width <= 0 || b.height <= 0 || b.stride < int64_t(b.width) * 4) return {};
    // The file takes rows without gaps.
    QByteArray packed;
    const unsigned char* rows = b.buffer;
    if (b.stride != b.width * 4) {
        packed.resize(qsizetype(b.width) * 4 * b.height);
        for (int y = 0; y < b.height; ++y)
            memcpy(packed.data() + qsizetype(y) * b.width * 4, b.buffer + qsizetype(y) * b.stride,
                   size_t(b.width) * 4);
        rows = reinterpret_cast<const unsigned char*>(packed.constData());
    }
    if (!pageFolder.isEmpty()) {
        const QString path = pageFilePath(pageFolder, index);
        QImage read;
        if (writeBmpFile(rows, b.width, b.height, 32, path)) read = readBmpFile(path, b.width, b.height);
        // The page file is deleted whether reading it back worked or not.
        QFile::remove(path);
        if (!read.isNull()) return {turnUpsideDownAndMirrorSourceImage(read), true};
        qCWarning(lcPages) << "page file failed, page" << index << "shown from memory";
    }
    // The fallback reads the bitmap with its own stride and copies it, so the picture keeps no
    // reference to the adapter's buffer. Its rows are already top-down, so it needs no flip.
    return {QImage(b.buffer, b.width, b.height, b.stride, QImage::Format_RGB32).copy(), false};
}

} // namespace pages
