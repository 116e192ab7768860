// How a selection is shown: decided by the lower-cased extension first, then by the package kind or the
// item's type code. Pure functions.
#pragma once

#include <QString>
#include <cstdint>

namespace presentation {

// The extension of the last path component ('/' or '\' separate components), case kept; empty when the
// component has no dot after its first character.
QString pathExtension(const QString& path);
// The same, lower-cased. Only the extension is ever lower-cased, never the path.
QString lowerExtension(const QString& path);
// A plain picture by its extension in any case: png, jpg, jpeg, tiff, bmp, webp.
bool isLocalPictureFile(const QString& path);
// Item type codes 11 to 14 are pictures; 3 is a PDF document.
inline bool isPictureType(int32_t type) {
    return type >= 11 && type <= 14;
}
constexpr int32_t kPdfType = 3;
// Package kinds 1 "kiv", 2 "wyn", 3 "qeb".
inline bool isPackageKind(int kind) {
    return kind >= 1 && kind <= 3;
}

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
// An item of a listed package.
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
