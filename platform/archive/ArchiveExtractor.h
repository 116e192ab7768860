// Extraction of zip archives (minizip) and 7z archives (libarchive) into a folder.
// Any thread, one extractor per thread; the closures run on the calling thread before extract() returns,
// exactly one of them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kiv {

class ArchiveExtractor {
  public:
    // The extracted files, as absolute paths.
    using Completion = std::function<void(const QStringList& paths)>;
    using Failure = std::function<void(const QString& reason)>;
    // Told the files written so far and the files the archive holds, after each file; answering false
    // stops the extraction, which then fails and leaves nothing behind. Runs on the calling thread.
    using Progress = std::function<bool(qint64 files, qint64 total)>;

    // Caps against archives that would fill the disk: the files of one archive may total at most
    // kMaxExpansion times the archive's size (but always kMinSizeCap), and never more than the free space
    // of the destination's file system when extraction starts.
    static constexpr qint64 kMaxExpansion = 100;
    static constexpr qint64 kMinSizeCap = 16LL << 20;
    static constexpr int kMaxEntries = 100000;

    explicit ArchiveExtractor(const QString& archivePath);
    // Used by 7z only; an empty password counts as none.
    void setPassword(const QString& password);
    // Default: the archive's own folder.
    void setDestination(const QString& folder);
    void setCompletion(Completion completion) { _completion = std::move(completion); }
    void setFailure(Failure failure) { _failure = std::move(failure); }
    void setProgress(Progress progress) { _progress = std::move(progress); }

    // By the extension after the last dot, in any case: "zip" with minizip (overwriting files of the same
    // name; no password), and when that fails the same file as 7z; "7z" with libarchive (an encrypted 7z
    // cannot be read and fails). An archive with any entry that would leave the destination (absolute,
    // "..") is refused whole, before anything is written; links and special files are skipped. An archive
    // that yields no file fails. A failed archive leaves none of the files and folders it made behind.
    void extract();

  private:
    QString _archivePath;
    QString _password;
    QString _destination;
    Completion _completion;
    Failure _failure;
    Progress _progress;
};

} // namespace kiv
