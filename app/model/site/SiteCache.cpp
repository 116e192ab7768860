/*
 * Carries out the cache's steps. place and settingsFolder derive every path from a digest of the
 * package path and a hash of the item path. copySettings mirrors the listing's settings files into
 * the package's folder. siteExtractStep takes one site through clearing a cache left by another
 * package, then copyArchive, extractSite, recordPackage and the home-page search. Each writer
 * works under a ".part" name that is removed before it starts and renamed only on success. The
 * step mutex makes steps from different threads wait for one another. Extraction goes through the
 * replaceable _extract function.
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

#include <array>

#include "NDFPackage.h"

namespace kiv::web {

namespace {

// Owner-only access: 0700 for folders and 0600 for files.
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

bool makePrivateFolder(const QString& path) {
    // mkpath also succeeds for a folder that exists, so the permissions are re-applied to folders
    // left from earlier runs.
    return QDir().mkpath(path) && QFile::setPermissions(path, kPrivateFolder);
}

bool hasEntries(const QString& folder) {
    // Hidden and System are included so a folder holding only dot-files counts as having entries.
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Makes every folder of the tree 0700 and every file 0600; links are left alone (never followed). True when
// the tree holds at least one file.
bool makeTreePrivate(const QString& folder) {
    bool anyFile = false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Skipping links keeps setPermissions from reaching through a link to a target outside the
        // tree.
        if (info.isSymLink()) continue;
        if (info.isDir()) {
            QFile::setPermissions(info.filePath(), kPrivateFolder);
        } else {
            QFile::setPermissions(info.filePath(), kPrivateFile);
            // Only regular files count, so an extraction that produced nothing but folders is
            // reported as holding no file.
            anyFile = anyFile || info.isFile();
        }
    }
    return anyFile;
}

bool extractWithPlatform(const QString& archive, const QString& destination,
                         const std::function<bool(qint64, qint64)>& progress) {
    bool ok = false, stopped = false;
    kiv::ArchiveExtractor extractor(archive);
    extractor.setDestination(destination);
    if (progress)
        extractor.setProgress([&](qint64 done, qint64 total) {
            stopped = !progress(done, total);
            return !stopped;
        });
    extractor.setCompletion([&](const QStringList& paths) {
        ok = true;
        qCInfo(lcWeb).noquote() << QStringLiteral("解压成功：zip_path:%1").arg(archive);
        for (const QString& p : paths)
            qCDebug(lcWeb).noquote() << QStringLiteral("解压后的文件 Filepath: %1").arg(p);
    });
    extractor.setFailure([&](const QString& reason) {
        // A stop asked for is no failure.
        if (!stopped) qCInfo(lcWeb) << "extraction failed:" << reason;
    });
    extractor.extract();
    // ok is read after extract() returns, so only a completion reported by then counts as success.
    return ok;
}

// The package a site was cached from, as its ".package" file records it; empty when none.
QString recordedPackage(const SitePlace& place) {
    QFile file(place.packageFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // At most 256 bytes, trimmed; a missing file gives an empty text, which never equals a
    // non-empty digest.
    return QString::fromLatin1(file.read(256)).trimmed();
}

} // namespace

SiteCache::SiteCache(const QString& root, QObject* parent)
    : QObject(parent),
      _root(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : root),
      _extract(extractWithPlatform) {}

void SiteCache::setExtractor(Extract extract) {
    if (!extract) {
        _extract = extractWithPlatform;
        return;
    }
    // A plain extractor is wrapped so it ignores the progress callback; a null one restores the
    // platform extractor.
    _extract = [extract = std::move(extract)](const QString& archive, const QString& destination,
                                              const std::function<bool(qint64, qint64)>&) {
        return extract(archive, destination);
    };
}

void SiteCache::setExtractor(ExtractWithProgress extract) {
    _extract = extract ? std::move(extract) : ExtractWithProgress(extractWithPlatform);
}

QString SiteCache::settingsFileName(const QString& settingsItemPath) {
    // Example: an item path hashing to 12345 gives "12345.ini".
    return QString::number(kiv::pathHash(settingsItemPath)) + QStringLiteral(".ini");
}

QString SiteCache::settingsFolder(const QString& packagePath) const {
    // A zeroed buffer, so the digest is read as a NUL-terminated Latin-1 text.
    std::array<char, 2048> digest{};
    // The digest of the name's bytes, UTF-8 or not, as the list keeps the package.
    if (_root.isEmpty() || GetMD5Code(kiv::nativePath(packagePath).constData(), digest.data()) != 0)
        return {};
    const QString text = QString::fromLatin1(digest.data());
    if (text.isEmpty()) return {};
    return _root + QStringLiteral("/site_zip/") + text;
}

SitePlace SiteCache::place(const QString& packagePath, const QString& itemPath) const {
    SitePlace p;
    p.itemPath = itemPath;
    // With no backslash lastIndexOf gives −1, so +1 takes the whole path; "\public\demo.site"
    // gives "demo.site".
    p.sectionName = itemPath.mid(itemPath.lastIndexOf(u'\\') + 1);
    // Every other path hangs on this folder; when it is empty the place stays invalid, as
    // archivePath is never set.
    p.settingsFolder = settingsFolder(packagePath);
    if (p.settingsFolder.isEmpty()) {
        qCWarning(lcWeb) << "no digest for the package; the site is not cached";
        return p;
    }
    const QString n = QString::number(kiv::pathHash(itemPath));
    p.archivePath = p.settingsFolder + u'/' + n + QStringLiteral(".zip");
    p.packageFile = p.settingsFolder + u'/' + n + QStringLiteral(".package");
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
    // Folders are made only when there is something to copy; with an empty list nothing is
    // created, but stale files are still removed below.
    if (!settingsItemPaths.isEmpty() &&
        (!makePrivateFolder(_root + QStringLiteral("/site_zip")) || !makePrivateFolder(folder))) {
        qCWarning(lcWeb) << "the site cache folder cannot be made";
        return {};
    }
    QStringList names, written;
    for (const QString& item : settingsItemPaths) {
        const QString name = settingsFileName(item);
        // Two items whose paths hash to the same name are copied once, the first one winning.
        if (names.contains(name)) continue;
        names << name;
        const QString output = folder + u'/' + name;
        // The copy replaces the old file only when complete; a failed one leaves no file.
        if (copy && copy(item, output) && QFile::setPermissions(output, kPrivateFile)) {
            written << output;
        } else {
            QFile::remove(output);
            qCWarning(lcWeb) << "a site settings file was not copied";
        }
    }
    // Pruning uses names, not written, so a file whose copy failed this time was already removed
    // above and is not kept here.
    for (const QString& file : settingsFiles(folder))
        if (!names.contains(QFileInfo(file).fileName())) QFile::remove(file);
    return written;
}

SiteCache::StepResult SiteCache::siteExtractStep(const SitePlace& place, const QString& packageDigest,
                                                 const CopyItem& copy, const Progress& progress) {
    StepResult result;
    // An invalid place is answered before the lock is taken.
    if (!place.isValid()) {
        result.outcome = Outcome::NotCopied;
        return result;
    }
    // Held for the whole step, copy and extraction included, so a second step on another thread
    // waits for this one to end.
    std::lock_guard lock(_stepMutex);
    // A stopped step is not tried again: its selection is gone.
    const std::function<bool()> stopped = [&progress] {
        return progress.stopRequested && progress.stopRequested();
    };
    // Returning here keeps the default outcome, Stopped.
    if (stopped()) return result;
    // An empty digest never matches, so an unknown package always gets a fresh copy and
    // extraction.
    const bool recorded = !packageDigest.isEmpty() && recordedPackage(place) == packageDigest;
    if (!recorded) {
        // Whatever these names hold came from another package at this path (or was cached before packages
        // were recorded): it goes, and the site is made anew under the same names.
        QFile::remove(place.packageFile);
        if (QFileInfo::exists(place.archivePath) && !QFile::remove(place.archivePath)) {
            qCWarning(lcWeb) << "the cached archive of another package cannot be removed:" << place.itemPath;
            result.outcome = Outcome::NotCopied;
            return result;
        }
        // Succeeds when the folder does not exist, so a first-time site passes.
        if (!QDir(place.siteFolder).removeRecursively()) {
            qCWarning(lcWeb) << "the cached site of another package cannot be removed:" << place.itemPath;
            result.outcome = Outcome::NotExtracted;
            return result;
        }
    }
    Outcome failed = Outcome::NotCopied;
    // Example: on attempt 0 the copy succeeds and extraction fails, so the archive is removed;
    // attempt 1 copies it again and extracts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stopped()) return result;
        // The copy is skipped while the archive exists; the extraction below is skipped while the
        // site folder has entries.
        if (!QFileInfo(place.archivePath).isFile() && !copyArchive(place, copy, stopped)) {
            failed = Outcome::NotCopied;
            continue;
        }
        if (stopped()) return result;
        if (!hasEntries(place.siteFolder) && !extractSite(place, progress)) {
            if (stopped()) return result;
            // The copy may be what is wrong: the next attempt (or selection) copies it again.
            QFile::remove(place.archivePath);
            failed = Outcome::NotExtracted;
            continue;
        }
        // Written only after a site built in this step, and only for a known digest.
        if (!recorded && !packageDigest.isEmpty()) recordPackage(place, packageDigest);
        // Reached also when both parts were already cached and recorded, so a cached site costs
        // only the home-page search.
        result.page = findHomePage(place.siteFolder, settingsFiles(place.settingsFolder), place.sectionName);
        result.outcome = result.page.isEmpty() ? Outcome::NoPage : Outcome::Page;
        if (result.page.isEmpty()) qCInfo(lcWeb) << "the site has no page to show:" << place.itemPath;
        return result;
    }
    // A stop during the last attempt leaves the outcome Stopped rather than a failure.
    if (!stopped()) result.outcome = failed;
    return result;
}

bool SiteCache::copyArchive(const SitePlace& place, const CopyItem& copy,
                            const std::function<bool()>& stopped) {
    const QString part = place.archivePath + QStringLiteral(".part");
    bool ok = copy && makePrivateFolder(_root + QStringLiteral("/site_zip")) &&
              makePrivateFolder(place.settingsFolder);
    // Clears a leftover from an interrupted attempt before copying.
    QFile::remove(part);
    ok = ok && copy(place.itemPath, part) && QFileInfo(part).isFile() &&
         QFile::setPermissions(part, kPrivateFile) && QFile::rename(part, place.archivePath);
    if (!ok) {
        QFile::remove(part);
        if (stopped())
            qCDebug(lcWeb) << "site copy stopped:" << place.itemPath;
        else
            qCWarning(lcWeb).noquote() << QStringLiteral("导出文件失败-->path：%1").arg(place.itemPath);
    }
    return ok;
}

bool SiteCache::extractSite(const SitePlace& place, const Progress& progress) {
    const QString part = place.siteFolder + QStringLiteral(".part");
    // Clears any half-extracted folder from an earlier attempt.
    QDir(part).removeRecursively();
    // In order: the parent folders are made private, the archive is extracted into the ".part"
    // folder, and the tree is tightened; a tree with no regular file fails here.
    bool ok = makePrivateFolder(_root + QStringLiteral("/zip")) &&
              makePrivateFolder(QFileInfo(place.siteFolder).path()) && makePrivateFolder(part) &&
              _extract(place.archivePath, part, progress.extracted) && makeTreePrivate(part);
    // An empty folder left by an earlier failure gives way to the complete one.
    if (ok && QFileInfo::exists(place.siteFolder)) ok = QDir().rmdir(place.siteFolder);
    ok = ok && QDir().rename(part, place.siteFolder);
    if (!ok) {
        QDir(part).removeRecursively();
        // The stop request only chooses the log level; the result is false either way.
        if (progress.stopRequested && progress.stopRequested())
            qCDebug(lcWeb) << "site extraction stopped:" << place.itemPath;
        else
            qCWarning(lcWeb).noquote() << "解压失败" << place.archivePath;
    }
    return ok;
}

void SiteCache::recordPackage(const SitePlace& place, const QString& packageDigest) {
    // Written whole under a temporary name, then renamed: a record names only a package whose site is in
    // place. One that fails to be written costs the next selection a new copy and extraction.
    const QString part = place.packageFile + QStringLiteral(".part");
    QFile file(part);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(packageDigest.toLatin1()) == packageDigest.size();
    file.close();
    ok = ok && file.error() == QFile::NoError && QFile::setPermissions(part, kPrivateFile) &&
         (!QFileInfo::exists(place.packageFile) || QFile::remove(place.packageFile)) &&
         QFile::rename(part, place.packageFile);
    if (!ok) {
        QFile::remove(part);
        qCWarning(lcWeb) << "the site's package is not recorded:" << place.itemPath;
    }
}

} // namespace kiv::web
