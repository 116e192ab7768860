/*
 * Sorts paths and items into display kinds. The extension is taken from the last path component
 * (after '/' or '\') and lower-cased. It is checked before the package kind or item type code in
 * kindOfItem, and is the fallback after the package kind in kindOfEntry. controlsKindFor uses it
 * to take the transport off plain local pictures.
 */
#include "presentation/ItemKind.h"

#include <QStringList>
#include <algorithm>

namespace presentation {

QString pathExtension(const QString& path) {
    // lastIndexOf gives -1 when there is no separator, so slash + 1 is 0 and the whole path is the
    // name.
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at index 0 gives no extension: ".bashrc" yields empty, while "a.b.PNG" yields "PNG"
    // and "file." yields an empty suffix.
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

QString lowerExtension(const QString& path) {
    return pathExtension(path).toLower();
}

bool isLocalPictureFile(const QString& path) {
    static const QStringList kPictures = {"png", "jpg", "tiff", "bmp", "jpeg", "webp"};
    return kPictures.contains(lowerExtension(path));
}

ItemKind kindOfEntry(int drmKind, const QString& path) {
    // A package kind wins over any extension.
    if (isPackageKind(drmKind)) return ItemKind::PackageNotListed;
    return isLocalPictureFile(path) ? ItemKind::PlainPicture : ItemKind::PlainMedia;
}

ItemKind kindOfItem(const QString& tempPath, int32_t nFileType) {
    const QString ext = lowerExtension(tempPath);
    // The extension wins over the type code: "x.site" with type 3 is a Site, not a Pdf.
    if (ext == "lumnote") return ItemKind::Lumnote;
    if (ext == "site") return ItemKind::Site;
    if (nFileType == kPdfType) return ItemKind::Pdf;
    if (isPictureType(nFileType)) return ItemKind::Picture;
    return ItemKind::Media;
}

ControlsKind controlsKindFor(int drmKind, const QString& path) {
    // Only drmKind 0 (no package) with a picture extension loses the transport.
    if (drmKind == 0 && isLocalPictureFile(path)) return ControlsKind::Picture;
    return ControlsKind::Usable;
}

} // namespace presentation
