// Telling files apart: package kinds and extensions (what a selection is shown as is decided by
// model/ItemKind.h, over the extension rule here). Only the extension is ever folded to lower
// case; the path itself is passed to the file system and the library unchanged (file names are
// case-sensitive here). Any thread; no state.
#pragma once

#include <QString>

namespace kiv {

// The package kind the library reads from the file's content: 1 "kiv", 2 "wyn", 3 "qeb", else 0.
int drmFileType(const QString& path);
inline bool isPackageKind(int kind) {
    return kind >= 1 && kind <= 3;
}

// The text after the last "." of the last component of path ("/" and "\" both end a component), also
// when the name begins with it (".site" has the extension "site", as the listing's suffix test sees it);
// empty when the name has no ".". pathExtension keeps the case, lowerExtension folds it.
QString pathExtension(const QString& path);
QString lowerExtension(const QString& path);

// "kiv", "wyn" or "qeb" compared exactly (case matters).
bool isPackageExtension(const QString& extension);
// A package by the library, or by its extension compared exactly.
bool isPackagePath(const QString& path);
// A package by the library, or by its extension in any case.
bool isPackagePathAnyCase(const QString& path);
// A file the list shows but never opens as a package: the extension "lumnote" in any case.
bool isLumnotePath(const QString& path);

} // namespace kiv
