/*
 * Gives the per-user places where package web sites and their settings are cached, and copies a
 * package's site settings there. siteZipFolder builds <root>/site_zip/<digest>, and the two name
 * functions name files inside it by the decimal pathHash of a site's inner path. copySiteSettings
 * finds the first settings item in the package's listing, makes site_zip and the package's folder
 * owner-only, then extracts that one item once for each distinct settings name. A missing digest,
 * a folder that cannot be made or a failed extraction is logged through lcSiteCache, and only the
 * files actually extracted are returned.
 */
#include "window/SiteCache.h"

#include "platform/defaults/Bookmarks.h"
#include "window/PackageRecords.h"
#include "window/ViewController.h"
#include "frame/Records.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSiteCache, "kiv.window.sitecache", QtWarningMsg)

namespace kiv {

QString siteCacheRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString siteZipFolder(const QString& packageDigest) {
    // An empty digest gives no folder, so nothing is ever made or written directly in site_zip.
    if (packageDigest.isEmpty()) return {};
    return siteCacheRoot() + QStringLiteral("/site_zip/") + packageDigest;
}

QString siteArchiveName(const QString& siteTempPath) {
    return QString::number(pathHash(siteTempPath)) + QStringLiteral(".zip");
}

QString siteSettingsName(const QString& siteTempPath) {
    return QString::number(pathHash(siteTempPath)) + QStringLiteral(".ini");
}

namespace {

// The inner path of the first settings item of the package's site folder; empty when none.
QString firstSettingsItem(HNDFPACKAGE package) {
    NDF_FIND_DATA record{};
    HNDFFIND find = NDF_FindFirstFile(package, kSiteSettingsPattern, &record);
    if (!find) return {};
    const QString pattern = QString::fromLatin1(kSiteSettingsPattern);
    do {
        const std::shared_ptr<KivFileInfo> item = itemFromFindData(record, pattern);
        if (item && item->tempPath().toLower().endsWith(u"webpage.ini")) return item->tempPath();
        // Cleared before each next-item call, so every record is filled from zeroed fields, as the
        // first one was.
        record = NDF_FIND_DATA{};
    } while (NDF_FindNextFile(package, find, &record));
    return {};
}

// The cache holds decrypted package content: only its owner may read it.
bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QStringList copySiteSettings(HNDFPACKAGE package, const QString& packagePath,
                             const QStringList& siteTempPaths) {
    if (!package || siteTempPaths.isEmpty()) return {};
    const QString settings = firstSettingsItem(package);
    if (settings.isEmpty()) return {};
    const std::optional<QString> digest = ViewController::md5Text(packagePath);
    if (!digest) {
        qCWarning(lcSiteCache, "no digest for the package; its site settings are not copied");
        return {};
    }
    const QString folder = siteZipFolder(*digest);
    // site_zip is made private first: mkpath on the package's folder alone would create site_zip
    // with the default mode.
    if (!makePrivateFolder(siteCacheRoot() + QStringLiteral("/site_zip")) || !makePrivateFolder(folder)) {
        qCWarning(lcSiteCache, "the site cache folder cannot be made");
        return {};
    }
    QStringList written;
    for (const QString& site : siteTempPaths) {
        const QString output = folder + u'/' + siteSettingsName(site);
        // A site listed twice, or two sites whose hashes give the same name, is written once: for
        // sites a, b, a, the second a is skipped.
        if (written.contains(output)) continue;
        if (!ViewController::getFileData(settings, package, output)) {
            qCWarning(lcSiteCache, "a site settings file was not copied");
            continue;
        }
        // The copy itself becomes readable and writable by its owner only, like its folder.
        QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner);
        written << output;
    }
    return written;
}

} // namespace kiv
