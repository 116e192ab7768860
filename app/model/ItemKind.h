// The one place that decides what a selection is: how an opened file or a package item is shown (and so
// listed, reported and given its transport controls). Decided by the lower-cased extension first (the
// extension rule of model/PackageKinds.h), then by the package kind or the item's type code. Pure
// functions.
#pragma once

#include <QString>
#include <cstdint>

#include "model/PackageKinds.h"

namespace presentation {

using kiv::isPackageKind;

// A plain picture by its extension in any case: png, jpg, jpeg, tiff, bmp, webp.
bool isLocalPictureFile(const QString& path);
// Item type codes 11 to 14 are pictures; 3 is a PDF document.
inline bool isPictureType(int32_t type) {
    return type >= 11 && type <= 14;
}
constexpr int32_t kPdfType = 3;

enum class ItemKind {
    PackageNotListed, // shown as the empty state
    PlainPicture,
    PlainMedia,
    Lumnote, // listed, never shown
    Site,
    Pdf,
    Picture,
    Media,
};

// An entry without items: drmKind is the library's package kind of its path.
ItemKind kindOfEntry(int drmKind, const QString& path);
// An item of a listed package, by its inner path ("\public\name") and type code. The listing asks it
// too (whether the package holds a web site), so an item is listed, shown and reported as one kind.
ItemKind kindOfItem(const QString& tempPath, int32_t nFileType);
// Kinds that play through a media player.
inline bool isMediaKind(ItemKind kind) {
    return kind == ItemKind::PlainMedia || kind == ItemKind::Media;
}

// What the transport controls allow for an entry: a plain picture has no transport; anything else,
// packages and files the library does not know included, keeps every control usable.
enum class ControlsKind { Usable, Picture };
ControlsKind controlsKindFor(int drmKind, const QString& path);

} // namespace presentation
