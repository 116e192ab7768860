#include "platform/archive/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <utility>
#include <vector>

using namespace kiv;

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>; // name, content ("" name/ = folder)

void makeZip(const QString& path, const Entries& entries) {
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        if (!data.isEmpty()) {
            ASSERT_EQ(zipWriteInFileInZip(z, data.constData(), data.size()), ZIP_OK);
        }
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

void make7z(const QString& path, const Entries& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, data] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        bool folder = name.endsWith('/');
        archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, folder ? 0755 : 0644);
        archive_entry_set_size(e, folder ? 0 : data.size());
        archive_write_header(a, e);
        if (!folder && !data.isEmpty()) archive_write_data(a, data.constData(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

struct Outcome {
    int completions = 0, failures = 0;
    QStringList files;
};

Outcome extract(const QString& archive, const QString& destination) {
    Outcome o;
    ArchiveExtractor x(archive);
    x.setDestination(destination);
    x.setCompletion([&](const QStringList& files) {
        ++o.completions;
        o.files = files;
    });
    x.setFailure([&](const QString&) { ++o.failures; });
    x.extract();
    return o;
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const Entries kSite = {{"site/", ""},
                       {"site/index.html", "<html>hi</html>"},
                       {"site/img/a.png", "PNG"},
                       {"readme 中文.txt", "text"}};

} // namespace

TEST(ArchiveExtractor, ZipAnd7zExtractEveryFile) {
    QTemporaryDir dir;
    struct Case {
        const char* archiveName;
        void (*make)(const QString&, const Entries&);
    } cases[] = {
        {"site.zip", makeZip}, {"SITE.ZIP", makeZip}, {"site.7z", make7z}, {"seven-in-disguise.zip", make7z}};
    for (const Case& c : cases) {
        const QString archive = dir.filePath(c.archiveName);
        const QString out = dir.filePath(QString("out-") + c.archiveName);
        c.make(archive, kSite);
        Outcome o = extract(archive, out);
        EXPECT_EQ(o.completions, 1) << c.archiveName;
        EXPECT_EQ(o.failures, 0) << c.archiveName;
        EXPECT_EQ(o.files.size(), 3) << c.archiveName;
        EXPECT_EQ(read(out + "/site/index.html"), "<html>hi</html>") << c.archiveName;
        EXPECT_EQ(read(out + "/site/img/a.png"), "PNG") << c.archiveName;
        EXPECT_EQ(read(out + QString::fromUtf8("/readme 中文.txt")), "text") << c.archiveName;
    }
}

TEST(ArchiveExtractor, ZipOverwritesFilesOfTheSameName) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QDir().mkpath(out + "/site");
    QFile old(out + "/site/index.html");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer page");
    old.close();
    makeZip(dir.filePath("a.zip"), kSite);
    EXPECT_EQ(extract(dir.filePath("a.zip"), out).completions, 1);
    EXPECT_EQ(read(out + "/site/index.html"), "<html>hi</html>");
}

TEST(ArchiveExtractor, HostileOrBrokenArchivesFailAndWriteNothing) {
    QTemporaryDir dir;
    struct Case {
        const char* archiveName;
        void (*make)(const QString&, const Entries&);
        Entries entries;
    } cases[] = {
        {"up.zip", makeZip, {{"ok.txt", "x"}, {"../evil.txt", "x"}}},
        {"deep.zip", makeZip, {{"ok.txt", "x"}, {"a/../../evil.txt", "x"}}},
        {"back.zip", makeZip, {{"ok.txt", "x"}, {"..\\evil.txt", "x"}}},
        {"abs.zip", makeZip, {{"ok.txt", "x"}, {"/tmp/evil.txt", "x"}}},
        {"up.7z", make7z, {{"ok.txt", "x"}, {"../evil.txt", "x"}}},
        {"empty.7z", make7z, {}},
        {"folders-only.7z", make7z, {{"a/", ""}}},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QString("out-") + c.archiveName);
        c.make(dir.filePath(c.archiveName), c.entries);
        Outcome o = extract(dir.filePath(c.archiveName), out);
        EXPECT_EQ(o.completions, 0) << c.archiveName;
        EXPECT_EQ(o.failures, 1) << c.archiveName;
        EXPECT_FALSE(QFile::exists(out + "/ok.txt")) << c.archiveName;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.txt")));

    // A damaged entry late in the archive takes the files written before it away again.
    makeZip(dir.filePath("crc.zip"), {{"first.txt", "one"}, {"second.txt", "two two two"}});
    QFile crc(dir.filePath("crc.zip"));
    ASSERT_TRUE(crc.open(QIODevice::ReadWrite));
    QByteArray bytes = crc.readAll();
    const qsizetype central = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 4);
    ASSERT_GT(central, 0);
    bytes[central + 16] = char(bytes[central + 16] ^ 0x5A); // the second entry's checksum
    crc.seek(0);
    crc.write(bytes);
    crc.close();
    Outcome damaged = extract(dir.filePath("crc.zip"), dir.filePath("out-crc"));
    EXPECT_EQ(damaged.failures, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("out-crc/first.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out-crc/second.txt")));

    QFile junk(dir.filePath("junk.zip"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an archive at all");
    junk.close();
    for (const QString& name : {QString("junk.zip"), QString("missing.zip"), QString("plain.txt")})
        EXPECT_EQ(extract(dir.filePath(name), dir.filePath("out-junk")).failures, 1) << name.toStdString();
}

TEST(ArchiveExtractor, NeverWritesThroughALinkInTheDestination) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out"), elsewhere = dir.filePath("elsewhere");
    QDir().mkpath(out);
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, out + "/site"));
    makeZip(dir.filePath("a.zip"), kSite);
    EXPECT_EQ(extract(dir.filePath("a.zip"), out).failures, 1);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    QFile target(dir.filePath("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    const QString out2 = dir.filePath("out2");
    QDir().mkpath(out2);
    ASSERT_TRUE(QFile::link(target.fileName(), out2 + "/ok.txt"));
    makeZip(dir.filePath("b.zip"), {{"ok.txt", "new"}});
    EXPECT_EQ(extract(dir.filePath("b.zip"), out2).completions, 1);
    EXPECT_EQ(read(target.fileName()), "keep");
    EXPECT_EQ(read(out2 + "/ok.txt"), "new");
}
