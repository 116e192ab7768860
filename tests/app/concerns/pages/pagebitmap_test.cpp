// The page file: its headers, the round trip through the file and the flip, the private folder and
// the picture made from memory when the file fails.
#include "concerns/pages/PageBitmap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pages;

namespace {

// A BGRx bitmap whose pixel (x, y) has blue x, green y and red 200.
std::vector<unsigned char> bgrx(int w, int h, int stride = 0) {
    // A stride of 0 means tightly packed rows of w * 4 bytes. A larger stride leaves gap bytes
    // after each row, and these still hold 0xAB.
    if (stride == 0) stride = w * 4;
    // The 0xAB fill marks every byte the loop below does not set, so a reader that ignores the
    // stride picks up this value as colour.
    std::vector<unsigned char> px(size_t(stride) * h, 0xAB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel (x, y) starts at y * stride + x * 4. For example, with stride 8, pixel (1, 2)
            // is at byte 20 and holds 40, 80, 200, 255.
            unsigned char* p = px.data() + y * stride + x * 4;
            // x * 40 fits a byte only up to x = 6; the tests use at most 5 columns and 4 rows.
            p[0] = static_cast<unsigned char>(x * 40);
            p[1] = static_cast<unsigned char>(y * 40);
            p[2] = 200;
            p[3] = 0xFF;
        }
    return px;
}

// qRgb takes red, green, blue, so the blue byte x * 40 comes last and the green byte y * 40 sits
// in the middle.
QRgb expected(int x, int y) {
    return qRgb(200, y * 40, x * 40);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link reports its own mode. EXPECT_EQ records a
    // failure but still returns the masked mode.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// BMP header fields are little-endian. at is a byte offset into the header.
template <typename T> T field(const QByteArray& bytes, int at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

TEST(PageBitmap, HeaderOfATwoByThreeBitmap) {
    const QByteArray h = bmpHeader(2, 3, 32);
    // 54 bytes is the 14-byte file header plus the 40-byte info header. Adding 2 * 3 * 4 = 24
    // bytes of pixels gives the file size of 78 in the table.
    ASSERT_EQ(h.size(), 54);
    EXPECT_EQ(h.left(2), "BM");
    const struct {
        int offset;
        int width;
        int64_t value;
    } table[] = {
        {2, 4, 78},                 // file size
        {6, 2, 0},    {8, 2, 0},    // reserved
        {10, 4, 54},                // offset of the pixels
        {14, 4, 40},                // info header size
        {18, 4, 2},                 // width
        {22, 4, 3},                 // height, positive
        {26, 2, 1},                 // planes
        {28, 2, 32},                // bits per pixel
        {30, 4, 0},                 // compression
        {34, 4, 24},                // image size
        {38, 4, 100}, {42, 4, 100}, // pixels per metre
        {46, 4, 0},   {50, 4, 0},   // colours
    };
    for (const auto& f : table) {
        SCOPED_TRACE(f.offset);
        // Two-byte fields are read unsigned; four-byte fields are read signed, so a negative
        // height would show as negative.
        EXPECT_EQ(f.width == 2 ? int64_t(field<uint16_t>(h, f.offset)) : int64_t(field<int32_t>(h, f.offset)),
                  f.value);
    }
    // Refused sizes.
    EXPECT_TRUE(bmpHeader(0, 3, 32).isEmpty());
    // A negative height is refused.
    EXPECT_TRUE(bmpHeader(2, -3, 32).isEmpty());
    EXPECT_TRUE(bmpHeader(2, 3, 24).isEmpty());
    // 40000 * 40000 * 4 = 6.4e9 bytes, which is more than a 32-bit field can hold (about 4.29e9).
    EXPECT_TRUE(bmpHeader(40000, 40000, 32).isEmpty()) << "beyond the 32-bit size field";
}

TEST(PageBitmap, RoundTripKeepsTheTopRowOnTop) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Paid_pdf0.bmp");
    const auto px = bgrx(2, 3);
    // writeBmpFile returns 1 when the file is written and 0 on failure.
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, path), 1);
    EXPECT_EQ(QFileInfo(path).size(), 78);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(path), mode_t(0600));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rows go to disk in the buffer's order. With a positive height, a BMP reader takes the
    // first row stored as the bottom row.
    EXPECT_EQ(f.readAll().mid(54), QByteArray(reinterpret_cast<const char*>(px.data()), 24))
        << "pixels written unchanged";

    const QImage read = readBmpFile(path, 2, 3);
    ASSERT_EQ(read.size(), QSize(2, 3));
    // The top-left pixel read back therefore comes from source row 2, the buffer's last row.
    EXPECT_EQ(read.pixel(0, 0), expected(0, 2)) << "read back upside down";
    // After the turn, every pixel matches the source at the same x and y.
    const QImage flipped = turnUpsideDownAndMirrorSourceImage(read);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(flipped.pixel(x, y), expected(x, y)) << x << "," << y;
    EXPECT_TRUE(turnUpsideDownAndMirrorSourceImage(QImage()).isNull());
    // Reading with a width and height other than the file's gives a null image.
    EXPECT_TRUE(readBmpFile(path, 3, 2).isNull()) << "a file of another size";
}

TEST(PageBitmap, WriterFailuresLeaveNothing) {
    QTemporaryDir dir;
    const auto px = bgrx(2, 3);
    const QString path = dir.filePath("Paid_pdf1.bmp");
    // Each refused call returns before any file appears at path, which the check below confirms.
    EXPECT_EQ(writeBmpFile(nullptr, 2, 3, 32, path), 0);
    EXPECT_EQ(writeBmpFile(px.data(), 0, 3, 32, path), 0);
    EXPECT_EQ(writeBmpFile(px.data(), 2, 3, 24, path), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The writer creates no folders, so a missing parent folder makes the write fail.
    EXPECT_EQ(writeBmpFile(px.data(), 2, 3, 32, dir.filePath("missing/Paid_pdf1.bmp")), 0);
}

TEST(PageBitmap, WriterReplacesAndNeverFollowsALink) {
    QTemporaryDir dir;
    const auto px = bgrx(2, 3);
    const QString outside = dir.filePath("outside.txt");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString path = dir.filePath("Paid_pdf2.bmp");
    // Before writing, path is a link pointing at outside.txt.
    ASSERT_TRUE(QFile::link(outside, path));
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, path), 1);
    // The link is replaced by a regular file of 78 bytes, and the link's target keeps its "keep".
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).size(), 78);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
    // A file already there (with other permissions) is replaced by a private one.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, path), 1);
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST(PageBitmap, PageFolderIsPrivateAndLeftoversGo) {
    // The real data folder of the running application is used, under GenericDataLocation.
    const QString app = getAppFolder();
    EXPECT_EQ(app, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                       QCoreApplication::applicationName());
    EXPECT_TRUE(QFileInfo(app).isDir());
    const QString folder = preparePageFolder(app);
    ASSERT_FALSE(folder.isEmpty());
    // The page folder is made owner-only.
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(pageFilePath(folder, 7), folder + "/Paid_pdf7.bmp");

    const auto px = bgrx(2, 3);
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, pageFilePath(folder, 0)), 1);
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, pageFilePath(folder, 12)), 1);
    QFile other(folder + "/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // removeLeftoverPageFiles takes the application folder, not the page folder. It removes the
    // two Paid_pdf files and leaves notes.txt, which is not a page file.
    removeLeftoverPageFiles(app);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"notes.txt"});
    QFile::remove(folder + "/notes.txt");

    // A folder that is a link elsewhere is refused (and its files are not touched).
    QTemporaryDir elsewhere;
    QTemporaryDir otherApp;
    // otherApp/pages is a link to elsewhere, so the page folder resolves outside otherApp.
    ASSERT_TRUE(QFile::link(elsewhere.path(), otherApp.filePath("pages")));
    ASSERT_EQ(writeBmpFile(px.data(), 2, 3, 32, elsewhere.filePath("Paid_pdf0.bmp")), 1);
    // A page folder that is a link gives an empty path.
    EXPECT_TRUE(preparePageFolder(otherApp.path()).isEmpty());
    removeLeftoverPageFiles(otherApp.path());
    // Cleaning up leftovers through the linked folder leaves the page file in elsewhere alone.
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("Paid_pdf0.bmp")));
}

TEST(PageBitmap, PagePictureThroughTheFileOrFromMemory) {
    QTemporaryDir dir;
    const QString folder = preparePageFolder(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    struct Case {
        const char* what;
        int stride;
        QString folder;
        bool viaFile;
    } cases[] = {
        {"through the file", 0, folder, true},
        {"rows with a gap", 5 * 4 + 8, folder, true},
        {"no folder: from memory", 0, QString(), false},
        {"the file cannot be written: from memory", 0, dir.filePath("gone"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The "rows with a gap" case uses a stride of 5 * 4 + 8 = 28, leaving 8 gap bytes after
        // each 20-byte row.
        const int stride = c.stride ? c.stride : 5 * 4;
        const auto px = bgrx(5, 4, stride);
        // The frame is {pixels, width, height, stride}, followed by the page folder and the page
        // number. viaFile reports whether the picture was read back from a file or built from
        // memory.
        const PagePicture picture = pagePicture({px.data(), 5, 4, stride}, c.folder, 3);
        EXPECT_EQ(picture.viaFile, c.viaFile);
        ASSERT_EQ(picture.image.size(), QSize(5, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(picture.image.pixel(x, y), expected(x, y)) << x << "," << y;
        // The prepared folder is empty after every case, including those built from memory.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the file is deleted after loading";
    }
    const auto px = bgrx(5, 4);
    // Null pixels, zero width, and a stride of 16 (less than 5 * 4 = 20) each give a null image.
    EXPECT_TRUE(pagePicture({nullptr, 5, 4, 20}, folder, 0).image.isNull());
    EXPECT_TRUE(pagePicture({px.data(), 0, 4, 20}, folder, 0).image.isNull());
    EXPECT_TRUE(pagePicture({px.data(), 5, 4, 16}, folder, 0).image.isNull())
        << "rows shorter than the width";
}

} // namespace
