/*
 * Tests ArchiveExtractor end to end by building zip and 7z archives on disk, extracting them into
 * temporary folders, and checking the callbacks and the files left behind. The helpers write
 * archives with the kivfixtures zip writer, minizip or libarchive. Some tests then patch raw zip
 * bytes to forge overlapping entries or a wrong checksum. extract() wires the completion and
 * failure closures into an Outcome so each test can count how often each fired; the last test
 * wires progress itself. The cases cover plain extraction, overwriting, path escapes, links in the
 * destination, rollback after a late failure, the size cap and stopping midway.
 */
#include "platform/archive/ArchiveExtractor.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// An ASSERT that fails here returns only from this helper, so the calling test goes on and fails
// later on the missing or wrong archive.
void makeZip(const QString& path, const Entries& entries) {
    kivfixtures::ZipEntries zip;
    for (const auto& [name, data] : entries)
        zip.emplace_back(name.toStdString(), data.toStdString());
    ASSERT_EQ(kivfixtures::makeZip(QFile::encodeName(path).toStdString(), zip), "");
}

// A zip whose count entries (names "f0000.bin" ...) all point at the one local file: bytes zeros stored
// once, deflated. Written by minizip, then its central record repeated with other names.
void makeOverlappingZip(const QString& path, int count, qsizetype bytes) {
    // Starts from a real one-entry zip so the local header, the deflated data and the single
    // central record are well formed; only the central directory is rewritten after this.
    makeZip(path, {{"f0000.bin", QByteArray(bytes, '\0')}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray zip = f.readAll();
    // The central directory signature and the end-record signature bound the one central record;
    // the searches rely on the deflated zeros containing neither byte pattern.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    const qsizetype end = zip.indexOf("PK\x05\x06");
    ASSERT_GT(central, 0);
    ASSERT_GT(end, central);
    // Each copy keeps this record's local header offset, which is what makes every entry point at
    // the same stored data.
    const QByteArray record = zip.mid(central, end - central);
    QByteArray out = zip.left(central);
    for (int i = 0; i < count; ++i) {
        QByteArray r = record;
        // In a zip central record the file name starts 46 bytes in; "f0000.bin" and each
        // replacement are nine bytes, so every copy keeps the record's length while count stays
        // under 10000.
        r.replace(46, 9, QString("f%1.bin").arg(i, 4, 10, QChar('0')).toLatin1());
        out += r;
    }
    // Taking 22 bytes assumes the end record has no comment; its central directory offset stays
    // valid because everything before central is copied unchanged.
    QByteArray tail = zip.mid(end, 22);
    // Little-endian field writers; put16 keeps only the low 16 bits, so count must fit in them.
    auto put16 = [&](int at, quint32 v) {
        tail[at] = char(v & 0xFF);
        tail[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](int at, quint32 v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // In the end record, offsets 8 and 10 hold the entry counts for this disk and in total, and
    // offset 12 holds the directory size: 200 copies of an r-byte record give 200 × r.
    put16(8, quint32(count));
    put16(10, quint32(count));
    put32(12, quint32(record.size() * count));
    out += tail;
    // Truncating first means none of the earlier content survives past the new end.
    f.resize(0);
    f.seek(0);
    f.write(out);
}

// A zip of a folder and a symbolic link in it.
void makeLinkZip(const QString& path) {
    // minizip is used directly because the Unix mode must go into the external attributes, which
    // the Entries helpers cannot set.
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    struct Entry {
        const char* name;
        unsigned mode;
        QByteArray data;
    };
    for (const Entry& e : {Entry{"a/", 040755, {}}, Entry{"a/link", 0120777, "../../etc/passwd"}}) {
        zip_fileinfo info{};
        // The high 16 bits of the external attributes carry the Unix mode: 040755 marks a folder,
        // and 0120777 a symbolic link whose data is its target path.
        info.external_fa = uLong(e.mode) << 16;
        ASSERT_EQ(zipOpenNewFileInZip64(z, e.name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        if (!e.data.isEmpty()) {
            ASSERT_EQ(zipWriteInFileInZip(z, e.data.constData(), unsigned(e.data.size())), ZIP_OK);
        }
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

// The name decides the kind: a trailing '/' makes a folder of size 0 with mode 0755, and anything
// else makes a regular file whose byte count is set before its header is written.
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
        // An empty file gets a header only, which matches the size of 0 already set.
        if (!folder && !data.isEmpty()) archive_write_data(a, data.constData(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Counts rather than flags, so a test can check that exactly one closure fired, and fired once.
struct Outcome {
    int completions = 0, failures = 0;
    QStringList files;
    QString reason;
};

// The closures capture o by reference and o is returned right after extract(), so only callbacks
// made before extract() returns are counted.
Outcome extract(const QString& archive, const QString& destination) {
    Outcome o;
    ArchiveExtractor x(archive);
    x.setDestination(destination);
    x.setCompletion([&](const QStringList& files) {
        ++o.completions;
        o.files = files;
    });
    x.setFailure([&](const QString& reason) {
        ++o.failures;
        o.reason = reason;
    });
    x.extract();
    return o;
}

// A missing file reads as "<missing>", so a failed comparison shows a readable value.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One of the four entries is a folder, so a full extraction reports three files; the last name
// checks that a non-ASCII name with a space reaches the disk intact.
const Entries kSite = {{"site/", ""},
                       {"site/index.html", "<html>hi</html>"},
                       {"site/img/a.png", "PNG"},
                       {"readme 中文.txt", "text"}};

} // namespace

// The upper-case suffix and the 7z data named .zip must both extract like the plain cases, so the
// format found does not follow the suffix alone.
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
        // Three, because "site/" is a folder and is not listed.
        EXPECT_EQ(o.files.size(), 3) << c.archiveName;
        EXPECT_EQ(read(out + "/site/index.html"), "<html>hi</html>") << c.archiveName;
        EXPECT_EQ(read(out + "/site/img/a.png"), "PNG") << c.archiveName;
        EXPECT_EQ(read(out + QString::fromUtf8("/readme 中文.txt")), "text") << c.archiveName;
    }
}

// The old file is longer than the new content, so any leftover tail would change what is read
// back.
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

// Each hostile case puts a harmless ok.txt before the bad entry; because no ok.txt may remain, one
// bad entry spoils the whole archive.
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
    // None of the escaping names may land in the test folder, one level above each destination.
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.txt")));

    // A damaged entry late in the archive takes the files written before it away again.
    makeZip(dir.filePath("crc.zip"), {{"first.txt", "one"}, {"second.txt", "two two two"}});
    QFile crc(dir.filePath("crc.zip"));
    ASSERT_TRUE(crc.open(QIODevice::ReadWrite));
    QByteArray bytes = crc.readAll();
    // The search starts past the first central signature, so central is the second entry's record.
    const qsizetype central = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 4);
    ASSERT_GT(central, 0);
    bytes[central + 16] = char(bytes[central + 16] ^ 0x5A); // the second entry's checksum
    crc.seek(0);
    crc.write(bytes);
    crc.close();
    // first.txt is valid and comes before the bad checksum, so its absence shows that written
    // files are removed again.
    Outcome damaged = extract(dir.filePath("crc.zip"), dir.filePath("out-crc"));
    EXPECT_EQ(damaged.failures, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("out-crc/first.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out-crc/second.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out-crc"))); // nor the folder made for them

    QFile junk(dir.filePath("junk.zip"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an archive at all");
    junk.close();
    // Content that is no archive, a path that does not exist and a non-archive suffix each fail
    // once.
    for (const QString& name : {QString("junk.zip"), QString("missing.zip"), QString("plain.txt")})
        EXPECT_EQ(extract(dir.filePath(name), dir.filePath("out-junk")).failures, 1) << name.toStdString();
}

// A link named like an archive folder must not carry writes outside the destination; a link named
// like a file is replaced instead of written through.
TEST(ArchiveExtractor, NeverWritesThroughALinkInTheDestination) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out"), elsewhere = dir.filePath("elsewhere");
    QDir().mkpath(out);
    QDir().mkpath(elsewhere);
    // out/site leads to elsewhere, so following it would put index.html there.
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
    // This extraction succeeds: the link gives way to a regular file holding "new", and target.txt
    // keeps "keep".
    EXPECT_EQ(extract(dir.filePath("b.zip"), out2).completions, 1);
    EXPECT_EQ(read(target.fileName()), "keep");
    EXPECT_EQ(read(out2 + "/ok.txt"), "new");
}

// Rollback removes only what this extraction made: keep/new/deep and other go, while the existing
// keep folder and its old.txt stay.
TEST(ArchiveExtractor, AFailedArchiveLeavesNoFolderItMadeButKeepsThoseThatWere) {
    QTemporaryDir dir;
    // A damaged last entry; before it, files in new folders and in a folder that was there.
    makeZip(dir.filePath("crc.zip"), {{"keep/new/deep/a.txt", "one"},
                                      {"other/", ""},
                                      {"other/b.txt", "two"},
                                      {"last.txt", "three three three"}});
    QFile crc(dir.filePath("crc.zip"));
    ASSERT_TRUE(crc.open(QIODevice::ReadWrite));
    QByteArray bytes = crc.readAll();
    // lastIndexOf finds the central record of last.txt, so every other entry is written before the
    // failure.
    const qsizetype central = bytes.lastIndexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    bytes[central + 16] = char(bytes[central + 16] ^ 0x5A); // the last entry's checksum
    crc.seek(0);
    crc.write(bytes);
    crc.close();

    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out + "/keep"));
    QFile old(out + "/keep/old.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_EQ(extract(dir.filePath("crc.zip"), out).failures, 1);
    auto names = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
    };
    // Joined listings: "keep" alone at the top, and "old.txt" alone inside it.
    EXPECT_EQ(names(out), "keep");
    EXPECT_EQ(names(out + "/keep"), "old.txt");

    // A destination that was not there goes with everything below it.
    const QString fresh = dir.filePath("fresh/below");
    EXPECT_EQ(extract(dir.filePath("crc.zip"), fresh).failures, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("fresh")));
}

// Folders and a symbolic link count as no file, so both archives fail with the same reason and
// leave no destination behind.
TEST(ArchiveExtractor, AZipThatYieldsNoFileFails) {
    QTemporaryDir dir;
    makeZip(dir.filePath("folders.zip"), {{"a/", ""}, {"a/b/", ""}});
    makeLinkZip(dir.filePath("link.zip"));
    for (const char* name : {"folders.zip", "link.zip"}) {
        const QString out = dir.filePath(QString("out-") + name);
        Outcome o = extract(dir.filePath(name), out);
        EXPECT_EQ(o.completions, 0) << name;
        EXPECT_EQ(o.failures, 1) << name;
        EXPECT_EQ(o.reason.toStdString(), "no file in the archive") << name;
        EXPECT_FALSE(QFileInfo::exists(out)) << name;
    }
}

TEST(ArchiveExtractor, TheSizeWrittenIsCappedByTheArchivesSize) {
    QTemporaryDir dir;
    // 200 entries of 256 KiB zeros sharing one stored copy: about 12 KB that would write 50 MiB.
    makeOverlappingZip(dir.filePath("bomb.zip"), 200, 256 << 10);
    const qint64 archiveSize = QFileInfo(dir.filePath("bomb.zip")).size();
    // Confirms that the limit scaled from this archive's size lies below kMinSizeCap, so that
    // floor is the cap in force; 200 × 256 KiB = 50 MiB must exceed it, while the single 8 MiB
    // entry below must not.
    ASSERT_LT(archiveSize * ArchiveExtractor::kMaxExpansion, ArchiveExtractor::kMinSizeCap);
    Outcome bomb = extract(dir.filePath("bomb.zip"), dir.filePath("out-bomb"));
    EXPECT_EQ(bomb.completions, 0);
    EXPECT_EQ(bomb.failures, 1);
    // A failure over the cap also removes the destination folder it made.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out-bomb")));

    // Below the cap every archive may expand as far as it likes: one entry of the same kind passes.
    makeOverlappingZip(dir.filePath("one.zip"), 1, 8 << 20);
    // An 8 MiB entry from a small file passes, so a high ratio alone does not fail an archive that
    // stays under the floor.
    Outcome one = extract(dir.filePath("one.zip"), dir.filePath("out-one"));
    EXPECT_EQ(one.completions, 1);
    EXPECT_EQ(QFileInfo(dir.filePath("out-one/f0000.bin")).size(), 8 << 20);
}

// The progress closure is told each file written of the files the archive holds (folders not counted),
// zip and 7z alike; answering false stops the extraction, which fails and leaves nothing behind.
TEST(ArchiveExtractor, ProgressCountsFilesAndAStopLeavesNothing) {
    QTemporaryDir dir;
    struct Case {
        const char* archiveName;
        void (*make)(const QString&, const Entries&);
    } cases[] = {{"site.zip", makeZip}, {"site.7z", make7z}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archiveName);
        const QString archive = dir.filePath(c.archiveName);
        c.make(archive, kSite);
        // With -1 the closure never stops the extraction; with 0, 1 or 2 it returns false on the
        // call that reports that many files. For example, with 2 the calls (0,3) and (1,3) go on
        // and (2,3) stops.
        for (const int stopAfter : {-1, 0, 1, 2}) {
            SCOPED_TRACE(stopAfter);
            const QString out = dir.filePath(QString("out-%1-%2").arg(c.archiveName).arg(stopAfter));
            QList<std::pair<qint64, qint64>> told;
            ArchiveExtractor x(archive);
            x.setDestination(out);
            int completions = 0, failures = 0;
            x.setCompletion([&](const QStringList&) { ++completions; });
            x.setFailure([&](const QString&) { ++failures; });
            x.setProgress([&](qint64 files, qint64 total) {
                told << std::make_pair(files, total);
                return stopAfter < 0 || files < stopAfter;
            });
            x.extract();
            if (stopAfter < 0) {
                EXPECT_EQ(completions, 1);
                // The first call, (0, 3), comes before any file and the last, (3, 3), after the
                // final one, with one call per file written.
                const QList<std::pair<qint64, qint64>> all = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
                EXPECT_EQ(told, all);
            } else {
                EXPECT_EQ(failures, 1);
                // The stopping call is the last one, so nothing is reported after false is
                // returned.
                EXPECT_EQ(told.last(), std::make_pair(qint64(stopAfter), qint64(3)));
                EXPECT_FALSE(QFileInfo::exists(out)) << "the destination it made goes too";
            }
        }
    }
}
