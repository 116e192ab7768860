/*
 * Maps a package file and an item inside it to places in a private on-disk cache, and fills those
 * places on demand. A digest of the package's native path names a settings folder, which holds
 * copied settings files and the copied site archive. A hash of the item path names that archive
 * and the folder the site is extracted to. Queued steps run on the event loop, drop out once their
 * token is no longer current, then copy, extract and locate the home page. Every copy and
 * extraction is first written under a ".part" name and only renamed into place once complete.
 */
#include "SiteCache.h"
#include "SiteHome.h"
#include "WebLog.h"

#include "platform/archive/ArchiveExtractor.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/files/NativePath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <array>

#include "NDFPackage.h"

namespace kiv::web {

namespace {

// Owner-only access: folders 0700, files 0600.
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
// Milliseconds a queued site step waits on the event loop before it runs.
constexpr int kStepDelayMs = 10;

// mkpath creates any missing parents, but only the last folder is set to 0700; false if either
// step fails.
bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) && QFile::setPermissions(path, kPrivateFolder);
}

// Hidden and system entries count, so a folder holding only dotfiles is not taken as empty.
bool hasEntries(const QString& folder) {
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Makes every folder of the tree 0700 and every file 0600; links are left alone (never followed). True when
// the tree holds at least one file.
bool makeTreePrivate(const QString& folder) {
    // Only regular files set this, so a tree of empty folders or links gives false and extractSite
    // treats the extraction as failed.
    bool anyFile = false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Tested before isDir and isFile, which follow links, so no permission change reaches a
        // link's target.
        if (info.isSymLink()) continue;
        if (info.isDir()) {
            QFile::setPermissions(info.filePath(), kPrivateFolder);
        } else {
            QFile::setPermissions(info.filePath(), kPrivateFile);
            anyFile = anyFile || info.isFile();
        }
    }
    return anyFile;
}

// ok turns true only if the completion callback runs before extract() returns; the failure
// callback only logs, leaving false.
bool extractWithPlatform(const QString& archive, const QString& destination,
                         const std::function<bool(qint64, qint64)>& progress) {
    bool ok = false;
    kiv::ArchiveExtractor extractor(archive);
    extractor.setDestination(destination);
    extractor.setProgress(progress);
    extractor.setCompletion([&](const QStringList& paths) {
        ok = true;
        qCInfo(lcWeb).noquote() << QStringLiteral("解压成功：zip_path:%1").arg(archive);
        for (const QString& p : paths)
            qCDebug(lcWeb).noquote() << QStringLiteral("解压后的文件 Filepath: %1").arg(p);
    });
    extractor.setFailure([&](const QString& reason) { qCInfo(lcWeb) << "extraction failed:" << reason; });
    extractor.extract();
    return ok;
}

} // namespace

// An empty root falls back to the application's local data location; extraction starts with the
// platform extractor.
SiteCache::SiteCache(const QString& root, QObject* parent)
    : QObject(parent),
      _root(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : root),
      _extract(extractWithPlatform) {}

// A null extractor restores the platform one; a given one is wrapped so the progress callback is
// dropped and it never sees progress or stop requests.
void SiteCache::setExtractor(Extract extract) {
    if (!extract) {
        _extract = extractWithPlatform;
        return;
    }
    _extract = [extract = std::move(extract)](const QString& archive, const QString& destination,
                                              const std::function<bool(qint64, qint64)>&) {
        return extract(archive, destination);
    };
}

// A null extractor restores the platform one, as above.
void SiteCache::setExtractor(ExtractWithProgress extract) {
    _extract = extract ? std::move(extract) : ExtractWithProgress(extractWithPlatform);
}

QString SiteCache::settingsFileName(const QString& settingsItemPath) {
    return QString::number(kiv::pathHash(settingsItemPath)) + QStringLiteral(".ini");
}

// Empty when there is no root, the digest call returns nonzero, or the digest text is empty;
// callers take an empty folder to mean nothing is cached.
QString SiteCache::settingsFolder(const QString& packagePath) const {
    std::array<char, 2048> digest{};
    // The digest of the name's bytes, UTF-8 or not, as the list keeps the package.
    if (_root.isEmpty() || GetMD5Code(kiv::nativePath(packagePath).constData(), digest.data()) != 0)
        return {};
    // Read from a char pointer, so the text stops at the first NUL in the buffer.
    const QString text = QString::fromLatin1(digest.data());
    if (text.isEmpty()) return {};
    return _root + QStringLiteral("/site_zip/") + text;
}

// sectionName is the text after the last backslash, e.g. "a\\b\\site" gives "site"; with no
// backslash lastIndexOf gives -1, so the whole path is kept. With no settings folder, archivePath
// and siteFolder stay empty.
SitePlace SiteCache::place(const QString& packagePath, const QString& itemPath) const {
    SitePlace p;
    p.itemPath = itemPath;
    p.sectionName = itemPath.mid(itemPath.lastIndexOf(u'\\') + 1);
    p.settingsFolder = settingsFolder(packagePath);
    if (p.settingsFolder.isEmpty()) {
        qCWarning(lcWeb) << "no digest for the package; the site is not cached";
        return p;
    }
    const QString n = QString::number(kiv::pathHash(itemPath));
    p.archivePath = p.settingsFolder + u'/' + n + QStringLiteral(".zip");
    // The digest keeps apart the sites of two packages that lie at the same inner path.
    p.siteFolder = _root + QStringLiteral("/zip/") + QFileInfo(p.settingsFolder).fileName() + u'/' + n;
    return p;
}

QStringList SiteCache::copySettings(const QString& packagePath, const QStringList& settingsItemPaths,
                                    const CopyItem& copy) const {
    const QString folder = settingsFolder(packagePath);
    if (folder.isEmpty()) {
        qCWarning(lcWeb) << "no digest for the package; its site settings are not copied";
        return {};
    }
    // Folders are made only when there is something to copy; stale files are still removed below.
    if (!settingsItemPaths.isEmpty() &&
        (!makePrivateFolder(_root + QStringLiteral("/site_zip")) || !makePrivateFolder(folder))) {
        qCWarning(lcWeb) << "the site cache folder cannot be made";
        return {};
    }
    QStringList names, written;
    // Items whose pathHash gives a name already used in this call are skipped, so the first such
    // item wins.
    for (const QString& item : settingsItemPaths) {
        const QString name = settingsFileName(item);
        if (names.contains(name)) continue;
        names << name;
        const QString output = folder + u'/' + name;
        // The copy replaces the old file only when complete; a failed one leaves no file.
        if (copy && copy(item, output) && QFile::setPermissions(output, kPrivateFile)) {
            written << output;
        } else {
            // Removing here also drops any earlier file of that name, so a failed copy leaves no
            // settings file at all.
            QFile::remove(output);
            qCWarning(lcWeb) << "a site settings file was not copied";
        }
    }
    // Any settings file whose name was not produced by this call is deleted, so the folder follows
    // the list just given.
    for (const QString& file : settingsFiles(folder))
        if (!names.contains(QFileInfo(file).fileName())) QFile::remove(file);
    return written;
}

// The place and callbacks are captured by value; the timer is bound to this object, so nothing
// runs once it is destroyed. show is called only when a home page was found.
void SiteCache::queueSiteStep(quint64 token, const SitePlace& place, CopyItem copy, Show show) {
    QTimer::singleShot(
        kStepDelayMs, this, [this, token, place, copy = std::move(copy), show = std::move(show)] {
            if (!isCurrent(token)) {
                qCDebug(lcWeb) << "site step of an earlier selection skipped:" << place.itemPath;
                return;
            }
            const QString page = siteExtractStep(place, copy);
            if (!page.isEmpty() && show) show(page, place.siteFolder);
        });
}

// Up to two attempts: if extraction fails, the archive is deleted and the second attempt copies it
// again before extracting. Returns empty after both fail or once a stop is requested. _stepMutex
// is held for the whole step, so two steps never copy or extract into the same paths at once.
QString SiteCache::siteExtractStep(const SitePlace& place, const CopyItem& copy, const Progress& progress) {
    if (!place.isValid()) return {};
    std::lock_guard lock(_stepMutex);
    // A stopped step is not tried again: its selection is gone.
    const auto stopped = [&progress] { return progress.stopRequested && progress.stopRequested(); };
    for (int attempt = 0; attempt < 2 && !stopped(); ++attempt) {
        // An archive already present is reused; a failed copy moves on to the next attempt.
        if (!QFileInfo(place.archivePath).isFile() && !copyArchive(place, copy)) continue;
        if (stopped()) break;
        // A non-empty site folder is taken as a complete extraction, since only a finished ".part"
        // folder is ever renamed into place.
        if (!hasEntries(place.siteFolder) && !extractSite(place, progress.extracted)) {
            if (stopped()) break;
            // The copy may be what is wrong: the next attempt (or selection) copies it again.
            QFile::remove(place.archivePath);
            continue;
        }
        const QString page =
            findHomePage(place.siteFolder, settingsFiles(place.settingsFolder), place.sectionName);
        if (page.isEmpty()) qCInfo(lcWeb) << "the site has no page to show:" << place.itemPath;
        return page;
    }
    return {};
}

// A stale ".part" is removed first. QFile::rename does not overwrite, which holds here because
// siteExtractStep calls this only when the archive is not a file.
bool SiteCache::copyArchive(const SitePlace& place, const CopyItem& copy) {
    const QString part = place.archivePath + QStringLiteral(".part");
    bool ok = copy && makePrivateFolder(_root + QStringLiteral("/site_zip")) &&
              makePrivateFolder(place.settingsFolder);
    QFile::remove(part);
    ok = ok && copy(place.itemPath, part) && QFileInfo(part).isFile() &&
         QFile::setPermissions(part, kPrivateFile) && QFile::rename(part, place.archivePath);
    if (!ok) {
        QFile::remove(part);
        qCWarning(lcWeb).noquote() << QStringLiteral("导出文件失败-->path：%1").arg(place.itemPath);
    }
    return ok;
}

// Extracts into "<siteFolder>.part", makes that tree private (it must hold a file), then renames
// it to the site folder, whose parent is "<root>/zip/<digest>".
bool SiteCache::extractSite(const SitePlace& place, const std::function<bool(qint64, qint64)>& progress) {
    const QString part = place.siteFolder + QStringLiteral(".part");
    QDir(part).removeRecursively();
    bool ok = makePrivateFolder(_root + QStringLiteral("/zip")) &&
              makePrivateFolder(QFileInfo(place.siteFolder).path()) && makePrivateFolder(part) &&
              _extract(place.archivePath, part, progress) && makeTreePrivate(part);
    // An empty folder left by an earlier failure gives way to the complete one.
    if (ok && QFileInfo::exists(place.siteFolder)) ok = QDir().rmdir(place.siteFolder);
    ok = ok && QDir().rename(part, place.siteFolder);
    if (!ok) {
        QDir(part).removeRecursively();
        qCWarning(lcWeb).noquote() << "解压失败" << place.archivePath;
    }
    return ok;
}

} // namespace kiv::web
