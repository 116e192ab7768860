// A rendered PDF page on its way to the picture view: the temporary BMP file "Paid_pdf%d.bmp" that is
// written, read back and deleted, the flip that turns the picture read back right side up, and the
// private folder the files live in. Main thread (QImage and the file system only; no widgets).
//
// The file holds a decrypted page, so it is written only into a folder of the per-user data location
// that is the user's own and closed to everyone else (0700; files 0600), deleted as soon as it is read,
// and leftovers of an earlier run are deleted at start.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace pages {

// Bytes before the pixels: the 14-byte file header and the 40-byte info header.
inline constexpr int kBmpHeaderSize = 54;

// The headers for a bitmap of width x height at bits per pixel, rows given top row first but declared
// bottom row first (a positive height). Empty when the sizes are not positive, the bits are not a
// positive multiple of 8, or the file would not fit the 32-bit size field.
QByteArray bmpHeader(int32_t width, int32_t height, int bitsPerPixel);

// Writes the headers and width x height x bits / 8 bytes of pixels to path as a new file (mode 0600; a
// file already there is replaced). 1 written, 0 failed (nothing is left behind then).
int writeBmpFile(const void* pixels, int width, int height, int bitsPerPixel, const QString& path);

// The picture in a BMP file of the expected size, as the platform reads it (so upside down for files
// written above); a null picture when the file is missing, of another size, or unreadable.
QImage readBmpFile(const QString& path, int width, int height);

// A vertical flip: pixel (x, y) goes to (x, h - 1 - y). A null picture for a null or empty source.
QImage turnUpsideDownAndMirrorSourceImage(const QImage& source);

// The per-user application folder: the data location plus the program's identifier, made with its
// parents when missing; its path is returned whether or not that succeeded.
QString getAppFolder();

// The folder of the page files inside appFolder, made when missing and closed to everyone but the user.
// Empty when it cannot be made so (for example it is a link or belongs to someone else).
QString preparePageFolder(const QString& appFolder);
// The page file of page index.
QString pageFilePath(const QString& pageFolder, int index);
// Deletes the page files an earlier run left in the page folder of appFolder.
void removeLeftoverPageFiles(const QString& appFolder);

// A page bitmap as the PDF adapter gives it: 32-bit B, G, R, x, rows top-down.
struct PageBitmapView {
    const unsigned char* buffer = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The page's picture, right side up: through the page file of index in pageFolder, which is deleted in
// any case; when the file cannot be written or read back (or there is no folder), straight from the
// bitmap. viaFile tells which way it came. A null picture for a bitmap without size or buffer.
struct PagePicture {
    QImage image;
    bool viaFile = false;
};
PagePicture pagePicture(const PageBitmapView& bitmap, const QString& pageFolder, int index);

} // namespace pages
