/*
 * Classifies entries and package items by the folded extension, then by the library's package kind
 * or the item's type code. kindOfItem tests "lumnote" and "site" before any type code, so a
 * lumnote item with a picture code is still Lumnote.
 */
#include "model/ItemKind.h"

#include <QStringList>

namespace presentation {

using kiv::lowerExtension;

bool isLocalPictureFile(const QString& path) {
    // Matched against the lower-cased extension, so "Photo.JPG" counts and "gif" does not.
    static const QStringList kPictures = {"png", "jpg", "tiff", "bmp", "jpeg", "webp"};
    return kPictures.contains(lowerExtension(path));
}

ItemKind kindOfEntry(int drmKind, const QString& path) {
    if (isPackageKind(drmKind)) return ItemKind::PackageNotListed;
    return isLocalPictureFile(path) ? ItemKind::PlainPicture : ItemKind::PlainMedia;
}

ItemKind kindOfItem(const QString& tempPath, int32_t nFileType) {
    const QString ext = lowerExtension(tempPath);
    if (ext == "lumnote") return ItemKind::Lumnote;
    if (ext == "site") return ItemKind::Site;
    if (nFileType == kPdfType) return ItemKind::Pdf;
    if (isPictureType(nFileType)) return ItemKind::Picture;
    return ItemKind::Media;
}

ControlsKind controlsKindFor(int drmKind, const QString& path) {
    // Only drmKind 0 can give Picture, so a package named "x.png" keeps every control.
    if (drmKind == 0 && isLocalPictureFile(path)) return ControlsKind::Picture;
    return ControlsKind::Usable;
}

} // namespace presentation
