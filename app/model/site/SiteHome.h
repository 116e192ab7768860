// Finding a site's home page inside its extracted folder, and the confinement rule shared with the web
// view: a site reads only regular files whose canonical path lies inside its folder. Any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kiv::web {

// The canonical path of path when it names a regular file inside the folder canonicalRoot (itself
// canonical, see QFileInfo::canonicalFilePath); empty otherwise (missing, a folder, outside, or a link
// that leads outside).
QString confinedFile(const QString& canonicalRoot, const QString& path);

// Whether a site rooted at canonicalRoot may read url: a file: URL only as confinedFile allows (so no
// folder listings); other schemes are not the confinement's concern.
bool mayRead(const QString& canonicalRoot, const QUrl& url);

// The settings files of one package in its site_zip folder: the names written by the listing (a path
// hash and ".ini"), sorted.
QStringList settingsFiles(const QString& settingsFolder);

// The home page of the site extracted at siteFolder: the "homepage" of the first section named
// sectionName that has one, searched through settingsFiles in order, when it names a file inside the
// site's folder; otherwise the first top-level file (sorted by name) whose extension is "html" in any
// case. Canonical path, or empty when the site has no such page.
QString findHomePage(const QString& siteFolder, const QStringList& settingsFiles, const QString& sectionName);

} // namespace kiv::web
