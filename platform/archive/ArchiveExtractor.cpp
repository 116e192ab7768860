#include "platform/archive/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <minizip/unzip.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace kiv {
namespace {

// The entry's name as a path inside the destination; nullopt when it would leave it.
// "\" counts as a separator too. An empty result stands for the destination itself.
std::optional<QString> safeRelative(const QString& name) {
    QString n = name;
    n.replace('\\', '/');
    if (n.startsWith('/') || n.contains(QChar(0))) return std::nullopt;
    QStringList parts;
    for (const QString& p : n.split('/', Qt::SkipEmptyParts)) {
        if (p == "..") return std::nullopt;
        if (p != ".") parts << p;
    }
    return parts.join('/');
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The most one archive may write: kMaxExpansion times its size (at least kMinSizeCap), and no more than
// the file system of the destination (or of its nearest existing parent) has free.
qint64 sizeCap(const QString& archive, const QString& destination) {
    const qint64 size = std::max<qint64>(QFileInfo(archive).size(), 0);
    qint64 cap = size > INT64_MAX / ArchiveExtractor::kMaxExpansion ? INT64_MAX
                                                                    : size * ArchiveExtractor::kMaxExpansion;
    cap = std::max(cap, ArchiveExtractor::kMinSizeCap);
    QString folder = absolute(destination);
    while (!present(folder) && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    struct statvfs fs {};
    if (statvfs(QFile::encodeName(folder).constData(), &fs) == 0) {
        const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
        if (free < static_cast<unsigned long long>(cap)) cap = static_cast<qint64>(free);
    }
    return cap;
}

// Writes the entries of one archive below the destination, never through a link, at most cap bytes.
// Unless the extraction is kept, the files it wrote and the folders it made (the destination too, when it
// made it) are removed again, so a failed archive leaves no part behind.
class Sink {
  public:
    Sink(const QString& destination, qint64 cap, const ArchiveExtractor::Progress& progress, qint64 files)
        : _root(absolute(destination)), _cap(cap), _progress(progress), _files(files) {}
    ~Sink() {
        if (_kept) return;
        for (const QString& path : _written)
            QFile::remove(path);
        // Innermost first; a folder that is not empty (something else wrote into it) stays.
        for (auto it = _made.crbegin(); it != _made.crend(); ++it)
            QDir().rmdir(*it);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // The archive's end: what it wrote is kept (and listed in files) when every entry went well and one
    // was a file; otherwise reason says why (failure, when an entry failed) and it is removed again.
    bool finish(bool ok, const char* failure, QStringList& files, QString& reason) {
        if (!ok) {
            reason = failure;
            return false;
        }
        if (_written.isEmpty()) {
            reason = "no file in the archive";
            return false;
        }
        files = _written;
        _kept = true;
        return true;
    }

    bool prepare() {
        QStringList missing; // outermost first
        for (QString path = _root; !present(path) && QFileInfo(path).path() != path;
             path = QFileInfo(path).path())
            missing.prepend(path);
        for (const QString& path : missing) {
            if (!QDir().mkdir(path)) return false;
            _made << path;
        }
        return QFileInfo(_root).isDir() && !QFileInfo(_root).isSymLink();
    }

    bool makeFolder(const QString& rel) {
        QString path = _root;
        for (const QString& part : rel.split('/', Qt::SkipEmptyParts)) {
            path += "/" + part;
            QFileInfo info(path);
            if (info.isSymLink()) return false;
            if (!info.exists()) {
                if (!QDir().mkdir(path)) return false;
                _made << path;
            }
            if (!QFileInfo(path).isDir()) return false;
        }
        return true;
    }

    // read(buffer, size) returns the bytes read, 0 at the end, negative on error.
    bool writeFile(const QString& rel, const std::function<qint64(char*, qint64)>& read) {
        if (rel.isEmpty() || ++_entries > ArchiveExtractor::kMaxEntries) return false;
        const qsizetype slash = rel.lastIndexOf('/');
        if (slash > 0 && !makeFolder(rel.left(slash))) return false;
        const QString path = _root + "/" + rel;
        QFileInfo info(path);
        if (info.isSymLink() && !QFile::remove(path)) return false;
        if (info.isDir() && !info.isSymLink()) return false;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        _written << path; // from here on the file is removed with the others on failure
        std::unique_ptr<char[]> buffer(new char[1 << 16]);
        for (;;) {
            qint64 n = read(buffer.get(), 1 << 16);
            if (n < 0) return false;
            if (n == 0) break;
            _total += n;
            if (_total > _cap || out.write(buffer.get(), n) != n) return false;
        }
        // A stop asked for fails the archive like any failure: what it wrote goes.
        return !_progress || _progress(_written.size(), _files);
    }

    // Whether to go on before the first file.
    bool start() const { return !_progress || _progress(0, _files); }

  private:
    QString _root;
    qint64 _cap;
    QStringList _written;
    QStringList _made; // folders, in the order they were made
    bool _kept = false;
    qint64 _total = 0;
    int _entries = 0;
    const ArchiveExtractor::Progress& _progress;
    qint64 _files = 0;
};

struct UnzCloser {
    void operator()(void* z) const { unzClose(z); }
};

bool isZipFolder(const QString& name, const unz_file_info64& info) {
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & S_IFMT;
    return name.endsWith('/') || name.endsWith('\\') || mode == S_IFDIR;
}

bool isZipFile(const QString& name, const unz_file_info64& info) {
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & S_IFMT;
    return !isZipFolder(name, info) && (mode == 0 || mode == S_IFREG);
}

bool extractZip(const QString& archive, const QString& destination, qint64 cap,
                const ArchiveExtractor::Progress& progress, QStringList& files, QString& reason) {
    std::unique_ptr<void, UnzCloser> zip(unzOpen64(QFile::encodeName(archive).constData()));
    if (!zip) {
        reason = "not a zip archive";
        return false;
    }
    auto forEach = [&](const std::function<bool(const QString&, const unz_file_info64&)>& visit) {
        int rc = unzGoToFirstFile(zip.get());
        for (int count = 0; rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
            if (++count > ArchiveExtractor::kMaxEntries) return false;
            unz_file_info64 info;
            char name[4096];
            if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                return false;
            if (info.size_filename >= sizeof name) return false;
            if (!visit(QString::fromUtf8(name, static_cast<qsizetype>(info.size_filename)), info))
                return false;
        }
        return rc == UNZ_END_OF_LIST_OF_FILE;
    };
    // First every name, so a hostile archive writes nothing; the files are counted for the progress.
    qint64 fileCount = 0;
    if (!forEach([&fileCount](const QString& name, const unz_file_info64& info) {
            fileCount += isZipFile(name, info) ? 1 : 0;
            return safeRelative(name).has_value();
        })) {
        reason = "unsafe or unreadable entry";
        return false;
    }
    Sink sink(destination, cap, progress, fileCount);
    if (!sink.prepare()) {
        reason = "destination not writable";
        return false;
    }
    if (!sink.start()) {
        reason = "stopped";
        return false;
    }
    bool ok = forEach([&](const QString& name, const unz_file_info64& info) {
        const QString rel = *safeRelative(name);
        if (isZipFolder(name, info)) return sink.makeFolder(rel);
        if (!isZipFile(name, info)) return true; // links and special files are skipped
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return false;
        bool written = sink.writeFile(rel, [&](char* buf, qint64 size) -> qint64 {
            return unzReadCurrentFile(zip.get(), buf, static_cast<unsigned>(size));
        });
        // A CRC mismatch shows only when closing.
        return unzCloseCurrentFile(zip.get()) == UNZ_OK && written;
    });
    return sink.finish(ok, "zip extraction failed", files, reason);
}

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

std::unique_ptr<struct archive, ArchiveFree> open7z(const QString& archive, const QByteArray& password) {
    std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
    if (!a) return nullptr;
    archive_read_support_format_7zip(a.get());
    if (!password.isEmpty()) archive_read_add_passphrase(a.get(), password.constData());
    if (archive_read_open_filename(a.get(), QFile::encodeName(archive).constData(), 1 << 16) != ARCHIVE_OK)
        return nullptr;
    return a;
}

bool extract7z(const QString& archive, const QString& password, const QString& destination, qint64 cap,
               const ArchiveExtractor::Progress& progress, QStringList& files, QString& reason) {
    const QByteArray pw = password.toUtf8();
    qint64 fileCount = 0;
    {
        auto a = open7z(archive, pw);
        if (!a) {
            reason = "not a 7z archive";
            return false;
        }
        struct archive_entry* entry;
        int count = 0, rc;
        while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
            const char* name = archive_entry_pathname_utf8(entry);
            if (!name) name = archive_entry_pathname(entry);
            if (!name || ++count > ArchiveExtractor::kMaxEntries || !safeRelative(QString::fromUtf8(name))) {
                reason = "unsafe or unreadable entry";
                return false;
            }
            if (archive_entry_filetype(entry) == AE_IFREG) ++fileCount;
        }
        if (rc != ARCHIVE_EOF) {
            reason = "7z archive unreadable";
            return false;
        }
    }
    auto a = open7z(archive, pw);
    Sink sink(destination, cap, progress, fileCount);
    if (!a || !sink.prepare() || !sink.start()) {
        reason = "7z archive unreadable";
        return false;
    }
    struct archive_entry* entry;
    int rc;
    bool ok = true;
    while (ok && (rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        const QString rel = *safeRelative(QString::fromUtf8(name));
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            ok = sink.makeFolder(rel);
            break;
        case AE_IFREG:
            ok = sink.writeFile(rel, [&](char* buf, qint64 size) -> qint64 {
                la_ssize_t n = archive_read_data(a.get(), buf, static_cast<size_t>(size));
                return n < 0 ? -1 : static_cast<qint64>(n);
            });
            break;
        default:
            break; // links and special files are skipped
        }
    }
    if (ok && rc != ARCHIVE_EOF) ok = false;
    return sink.finish(ok, "7z extraction failed", files, reason);
}

} // namespace

ArchiveExtractor::ArchiveExtractor(const QString& archivePath) : _archivePath(archivePath) {}

void ArchiveExtractor::setPassword(const QString& password) {
    _password = password;
}

void ArchiveExtractor::setDestination(const QString& folder) {
    _destination = folder;
}

void ArchiveExtractor::extract() {
    const QString destination =
        _destination.isEmpty() ? QFileInfo(_archivePath).absolutePath() : _destination;
    const QString extension = QFileInfo(_archivePath).fileName().section('.', -1).toLower();
    const bool hasDot = QFileInfo(_archivePath).fileName().contains('.');
    QStringList files;
    QString reason;
    bool ok = false;
    const qint64 cap = sizeCap(_archivePath, destination);
    // A stop asked for ends this archive: no other format is tried for it.
    bool stopped = false;
    Progress progress;
    if (_progress)
        progress = [this, &stopped](qint64 written, qint64 total) {
            stopped = stopped || !_progress(written, total);
            return !stopped;
        };
    if (!QFileInfo(_archivePath).isFile()) {
        reason = "no archive";
    } else if (hasDot && extension == "zip") {
        ok = extractZip(_archivePath, destination, cap, progress, files, reason);
        // The same file as 7z (unless stopped); when that fails too, the zip reason is the one that tells.
        if (!ok && !stopped) {
            QString zipReason = reason;
            files.clear();
            ok = extract7z(_archivePath, _password, destination, cap, progress, files, reason);
            if (!ok) reason = zipReason;
        }
    } else if (hasDot && extension == "7z") {
        ok = extract7z(_archivePath, _password, destination, cap, progress, files, reason);
    } else {
        reason = "not a zip or 7z archive";
    }
    if (ok) {
        if (_completion) _completion(files);
    } else if (_failure) {
        _failure(reason);
    }
}

} // namespace kiv
