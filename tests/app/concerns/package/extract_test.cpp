// Copying one item of a package into a file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "NDFPackage.h"
#include "fixtures.h"
#include "qt_fixtures.h"
#include "model/ItemExtraction.h"
#include "writer.h"

namespace {

// Block size given to the item plan; the cases below size items at exactly two blocks and at one
// byte past two blocks.
constexpr uint32_t kBlock = 4096;

// Copies exactly n of the fixture's bytes for this seed into a QByteArray, so the result can be
// compared with a file's content as a whole.
QByteArray pattern(qsizetype n, uint32_t seed) {
    const std::vector<uint8_t> v = kivfixtures::randomBytes(size_t(n), seed);
    return QByteArray(reinterpret_cast<const char*>(v.data()), n);
}

// Returns an empty array when the file cannot be opened, so a missing file looks the same as an
// empty one here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Extract : public ::testing::Test {
  protected:
    // Writes a one-item package to p.kiv and returns its path. An empty message from writePackage
    // means success. Each call overwrites the same path, so every case starts from a fresh
    // package.
    QString build(const QByteArray& bytes, bool advertiseBlockSize) {
        hxk::PackagePlan package;
        package.iterations = 1000;
        hxk::ItemPlan item;
        item.name = "clip.mp4";
        item.bytes.assign(bytes.begin(), bytes.end());
        item.blockSize = kBlock;
        item.advertiseBlockSize = advertiseBlockSize;
        package.items.push_back(item);
        QString path = dir_.filePath("p.kiv");
        EXPECT_EQ(hxk::writePackage(package, path.toStdString()), "");
        return path;
    }
    // Runs after every test, so an NDF_Open whose NDF_Close was skipped, for example by a failed
    // ASSERT, fails the test here.
    void TearDown() override { EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a handle was left open"; }

    QTemporaryDir dir_;
};

struct Case {
    qsizetype size;
    bool advertise;
};

TEST_F(Extract, CopiesEveryByteAndReplacesAnOldOutput) {
    // Empty items, exactly two blocks, and two blocks plus one byte, each with the block size
    // advertised and without it.
    const Case cases[] = {{0, false},
                          {0, true},
                          {2 * kBlock, false},
                          {2 * kBlock, true},
                          {2 * kBlock + 1, false},
                          {2 * kBlock + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " block " << (c.advertise ? kBlock : 0));
        // The size doubles as the seed, so each size gets its own content.
        QByteArray bytes = pattern(c.size, static_cast<uint32_t>(c.size));
        QString package = build(bytes, c.advertise);
        QString output = dir_.filePath("out.bin");
        // The old output is three blocks long, longer than any item here. A whole-content
        // comparison then shows that no stale tail is left behind.
        ASSERT_TRUE(kivfixtures::writeFile(output, QByteArray(3 * kBlock, 'x')));

        HNDFPACKAGE h = NDF_Open(package.toUtf8().constData(), nullptr, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(kiv::extractItem("\\public\\clip.mp4", h, output));
        NDF_Close(h);

        // Checked separately because readAll gives an empty array for a missing file, which would
        // match the zero-size cases.
        ASSERT_TRUE(QFile::exists(output));
        EXPECT_EQ(readAll(output), bytes);
    }
}

TEST_F(Extract, FailureLeavesNoFile) {
    QByteArray bytes = pattern(3 * kBlock, 7);
    QString package = build(bytes, true);

    // Change one byte inside the second block of the item.
    HNDFPACKAGE h = NDF_Open(package.toUtf8().constData(), nullptr, 0);
    ASSERT_NE(h, nullptr);
    NDF_FIND_DATA data{};
    ASSERT_NE(NDF_FindFirstFile(h, "\\public\\*.*", &data), nullptr);
    NDF_Close(h);
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Position in the package file: the item's data offset from the find record, plus kBlock + 16,
    // plus another 100 bytes.
    qint64 at = data.nFileDataOffset + (kBlock + 16) + 100;
    ASSERT_TRUE(f.seek(at));
    char byte = 0;
    ASSERT_TRUE(f.getChar(&byte));
    ASSERT_TRUE(f.seek(at));
    // XOR with a non-zero value always changes the byte, whatever it held before.
    ASSERT_TRUE(f.putChar(static_cast<char>(byte ^ 0x5a)));
    f.close();

    struct Failure {
        const char* what;
        const char* item;
    };
    const Failure failures[] = {{"tampered block", "\\public\\clip.mp4"}, {"no such item", "\\public\\none"}};
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.what);
        QString output = dir_.filePath("out.bin");
        // An existing output is written first, so the check below shows that a failed extraction
        // removes it rather than keeping it.
        ASSERT_TRUE(kivfixtures::writeFile(output, "old"));
        h = NDF_Open(package.toUtf8().constData(), nullptr, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(kiv::extractItem(c.item, h, output));
        NDF_Close(h);
        // The failure removes the old three-byte file as well; it is not left untouched.
        EXPECT_FALSE(QFile::exists(output));
        // No temporary file is left beside it either.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"p.kiv"});
    }
}

TEST_F(Extract, WithoutPackageNothingIsTouched) {
    QString output = dir_.filePath("out.bin");
    ASSERT_TRUE(kivfixtures::writeFile(output, "old"));
    // With a null handle the call fails before touching anything, so the old content stays. The
    // failure cases above remove the file instead.
    EXPECT_FALSE(kiv::extractItem("\\public\\clip.mp4", nullptr, output));
    EXPECT_EQ(readAll(output), "old");
}

} // namespace
