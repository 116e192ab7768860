// Where the zipped web sites of packages and their settings are kept: under the per-user data folder,
// "site_zip/<digest of the package path>/" holds a package's site archives and site settings, named by
// the path hash of the site item's inner path only ("<hash>.zip", "<hash>.ini"); no name read from a
// package ever becomes part of a file path. Main thread.
#pragma once

#include <QString>
#include <QStringList>

#include "NDFPackage.h"

namespace kiv {

// The per-user data folder (QStandardPaths::AppLocalDataLocation).
QString siteCacheRoot();
// <root>/site_zip/<digest>; empty when the digest is empty (nothing is ever put in site_zip itself).
QString siteZipFolder(const QString& packageDigest);
// The decimal path hash of a site item's tempPath followed by ".zip" or ".ini". A reader compares
// whole names with these, never their endings.
QString siteArchiveName(const QString& siteTempPath);
QString siteSettingsName(const QString& siteTempPath);

// The listing pattern of the site settings folder, "\vipvip\*.*".
inline constexpr char kSiteSettingsPattern[] = "\\vipvip\\*.*";

// Copies the package's site settings into siteZipFolder(digest of packagePath): the first item of
// "\vipvip" whose inner path ends with "webpage.ini" (any case) is written once for each site item in
// siteTempPaths, as siteSettingsName(site), replacing an older copy. Nothing is written when the digest
// cannot be made, the folder lists nothing or holds no settings item. The package stays open. Returns
// the files written.
QStringList copySiteSettings(HNDFPACKAGE package, const QString& packagePath,
                             const QStringList& siteTempPaths);

} // namespace kiv
