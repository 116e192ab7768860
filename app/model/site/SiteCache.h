// The site cache: a zipped site item is copied out of its package once and extracted once, then shown
// from the cache. Layout under the per-user data folder (root):
//   site_zip/<digest>/<N>.zip      the archive of one package's site (digest: GetMD5Code of the bytes of
//                                  the package's name, N: kiv::pathHash of the item's path inside the
//                                  package, in decimal)
//   site_zip/<digest>/<N>.package  the header digest of the package (NDF_GetPackageDigest) the archive
//                                  and the extracted site were made from
//   site_zip/<digest>/<M>.ini      a settings file copied by the listing (M: pathHash of the settings
//                                  item's path)
//   zip/<digest>/<N>/              the extracted site
// Only hash names: no name read from a package becomes part of a path. A copy and an extraction are made
// under a temporary name and renamed when complete, so whatever carries a final name is whole. A site is
// taken from the cache only when its ".package" file names the package being shown: a package rebuilt at
// the same path (or a site cached before these files were written) is copied and extracted again, under
// the same names. Folders are 0700, files 0600.
//
// Main thread, except siteExtractStep, which any one thread may run (steps run one at a time; the site
// step of a window runs off its main thread). The cache owns nothing but its files; the caller owns the
// package it copies from.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace kiv::web {

// Where one site item lives in the cache.
struct SitePlace {
    QString itemPath;       // the item's path inside the package ("\public\demo.site")
    QString sectionName;    // the settings section of the site: itemPath after its last backslash
    QString settingsFolder; // site_zip/<digest>
    QString archivePath;    // site_zip/<digest>/<N>.zip
    QString packageFile;    // site_zip/<digest>/<N>.package
    QString siteFolder;     // zip/<digest>/<N>
    bool isValid() const { return !archivePath.isEmpty(); }
};

class SiteCache : public QObject {
    Q_OBJECT
  public:
    // Copies the item at itemPath of the open package into the file output; true when every byte was
    // copied (kiv::extractItem, model/ItemExtraction.h, with the package handle bound).
    using CopyItem = std::function<bool(const QString& itemPath, const QString& output)>;
    // Extracts archive into the existing, empty folder destination; true on success.
    using Extract = std::function<bool(const QString& archive, const QString& destination)>;
    // A step off the main thread: whether it should stop (then it stops between and inside its parts,
    // leaving nothing partial behind; the copy given must stop by itself), and the files extracted of
    // the total (the answer false stops the extraction).
    struct Progress {
        std::function<bool()> stopRequested;
        std::function<bool(qint64 done, qint64 total)> extracted;
    };
    // The same, told how far it is; progress may be empty.
    using ExtractWithProgress = std::function<bool(const QString& archive, const QString& destination,
                                                   const std::function<bool(qint64, qint64)>& progress)>;
    // What a site step came to.
    enum class Outcome {
        Page,         // page is the site's home page
        NoPage,       // the site is in the cache but has no page to show
        NotCopied,    // the archive could not be copied out of the package into the cache
        NotExtracted, // the archive could not be extracted into the cache
        Stopped,      // told to stop (its selection moved on): no failure
    };
    struct StepResult {
        Outcome outcome = Outcome::Stopped;
        QString page; // a canonical file path, for Outcome::Page
    };

    // root: the per-user data folder by default (QStandardPaths::AppLocalDataLocation).
    explicit SiteCache(const QString& root = QString(), QObject* parent = nullptr);

    QString root() const { return _root; }
    // The place of the site item itemPath of the package at packagePath (the path text as the list keeps
    // it); invalid when the package digest cannot be made.
    SitePlace place(const QString& packagePath, const QString& itemPath) const;
    // The settings file name the listing writes for the settings item at settingsItemPath.
    static QString settingsFileName(const QString& settingsItemPath);
    // The folder that holds the archives and settings files of the package at packagePath; empty when
    // the digest cannot be made.
    QString settingsFolder(const QString& packagePath) const;

    // The listing's part: copies the settings items of the package at packagePath (their paths inside
    // the package) into settingsFolder(packagePath), each under settingsFileName(its path), replacing an
    // older copy; settings files of earlier listings that are not among them are removed, so the folder
    // holds exactly the package's settings. The files written, in the order of the items.
    QStringList copySettings(const QString& packagePath, const QStringList& settingsItemPaths,
                             const CopyItem& copy) const;

    // Replaces the archive extractor (kiv::ArchiveExtractor, no password, by default).
    void setExtractor(Extract extract);
    void setExtractor(ExtractWithProgress extract);

    // The site step, at once. packageDigest names the package copy reads from (NDF_GetPackageDigest;
    // empty: unknown, never taken as the cached one): an archive and a site cached from another package
    // go first. Then it copies the archive when missing, extracts it when the site folder is missing or
    // empty, records the package, and finds the home page. A failed copy or extraction is tried once more
    // (after a failed extraction with a new copy of the archive); a step stopped through progress is not,
    // and is not a failure. Any thread; copy then runs on it.
    StepResult siteExtractStep(const SitePlace& place, const QString& packageDigest, const CopyItem& copy,
                               const Progress& progress = {});

  private:
    bool copyArchive(const SitePlace& place, const CopyItem& copy, const std::function<bool()>& stopped);
    bool extractSite(const SitePlace& place, const Progress& progress);
    // Records packageDigest as the package the site at place was made from.
    void recordPackage(const SitePlace& place, const QString& packageDigest);

    QString _root;
    ExtractWithProgress _extract;
    // One step at a time: two steps for the same site would write the same files.
    std::mutex _stepMutex;
};

} // namespace kiv::web
