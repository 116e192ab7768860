/*
 * Classifies paths by the library's content test and by extension. drmFileType maps anything
 * outside kinds 1 to 3 to 0, so isPackageKind on its result is the content test alone.
 */
#include "model/PackageKinds.h"

#include "NDFPackage.h"
#include "platform/files/NativePath.h"

#include <algorithm>

namespace kiv {

int drmFileType(const QString& path) {
    if (path.isEmpty()) return 0;
    const int kind = NDF_GetDrmFileType(nativePath(path).constData());
    return isPackageKind(kind) ? kind : 0;
}

QString pathExtension(const QString& path) {
    // Example: in "dir.v2/name" the dot lies before the slash, so there is no extension; "a\b.KIV"
    // gives "KIV", which only isPackagePathAnyCase accepts.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash) return {};
    return path.mid(dot + 1);
}

QString lowerExtension(const QString& path) {
    return pathExtension(path).toLower();
}

bool isPackageExtension(const QString& extension) {
    return extension == u"kiv" || extension == u"wyn" || extension == u"qeb";
}

bool isPackagePath(const QString& path) {
    return isPackageKind(drmFileType(path)) || isPackageExtension(pathExtension(path));
}

bool isPackagePathAnyCase(const QString& path) {
    return isPackageKind(drmFileType(path)) || isPackageExtension(lowerExtension(path));
}

bool isLumnotePath(const QString& path) {
    return lowerExtension(path) == u"lumnote";
}

} // namespace kiv
