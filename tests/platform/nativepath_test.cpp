// Local paths whose names are bytes that are not UTF-8.
#include "platform/files/NativePath.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kiv;

TEST(NativePath, EveryNameComesBackAsTheSameBytes) {
    const QByteArray names[] = {
        "/tmp/plain.mp4",
        "/tmp/\xe4\xb8\xad\xe6\x96\x87.kiv", // valid UTF-8
        "/tmp/a\xff\xfe"
        "b.mp4",                            // bytes that never start a sequence
        "/tmp/latin1-\xe9t\xe9.mp4",        // Latin-1
        "/tmp/cut-\xe4\xb8",                // a sequence cut short
        "/tmp/overlong-\xc0\xaf",           // an overlong form
        "/tmp/surrogate-\xed\xa0\x80",      // an encoded surrogate
        "/tmp/past-\xf4\x90\x80\x80",       // past U+10FFFF
        "/tmp/escape-looking-\xed\xb2\x80", // the encoded form of an escape itself
    };
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString path = pathFromNative(bytes);
        EXPECT_EQ(nativePath(path), bytes);
        const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
        EXPECT_EQ(holdsNativeBytes(path), !utf8);
        if (utf8) {
            EXPECT_EQ(path, QString::fromUtf8(bytes));
        }
        // Through a "file:" address and back.
        EXPECT_EQ(nativePath(localPathOfUrl(urlOfLocalPath(path))), bytes);
    }
    EXPECT_EQ(localPathOfUrl(QUrl("https://example.com/a")), QString());
    EXPECT_EQ(nativePath(localPathOfUrl(QUrl::fromEncoded("file:///tmp/a%FF%FEb.mp4"))),
              QByteArray("/tmp/a\xff\xfe"
                         "b.mp4"));
}

TEST(NativePath, FileChecksUseTheBytes) {
    QTemporaryDir dir;
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/a\xff\xfe"
                                                             "b.mp4";
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = pathFromNative(bytes);
    EXPECT_TRUE(pathExists(path));
    EXPECT_TRUE(isReadableFile(path));
    EXPECT_EQ(nativePath(canonicalPath(path)), bytes);
    EXPECT_FALSE(isReadableFile(dir.path()));
    EXPECT_FALSE(pathExists(path + "x"));
    EXPECT_EQ(canonicalPath(path + "x"), QString());
    ::unlink(bytes.constData());
}

// The name shown for a path: as a file manager shows it, each byte that is not UTF-8 a replacement
// character; a valid name as it is.
TEST(NativePath, DisplayNamesReplaceBytesThatAreNotUtf8) {
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"/films/caf\xE9 \xFF.mp4", QString::fromUtf8("caf\uFFFD \uFFFD.mp4")},
        {"/films/caf\xC3\xA9.mp4", QString::fromUtf8("caf\u00E9.mp4")},
        {"relative \xC3.png", QString::fromUtf8("relative \uFFFD.png")},
        {"/films/", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(kiv::displayName(kiv::pathFromNative(c.bytes)), c.shown);
    }
}
