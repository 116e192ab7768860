// The parts of showing a package item that run off the main thread (kiv::BackgroundWork): opening the
// package (the key derivation among it), opening the item, reading it whole, decoding a picture. Any
// thread; what they return is handed to the main thread, which holds or closes it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "kit/Records.h"
#include "model/ItemReader.h"
#include "model/PackageHandles.h"

namespace presentation {

// How to open a package: its path and its password (none: opened without one). The password buffer is
// wiped when the last copy goes.
struct PackageKey {
    QString path;
    std::optional<PasswordBuffer> password;
};

// A package opened, or the library's code of why not.
struct OpenedPackage {
    kiv::PackageHandle package;
    uint32_t error = 0;
};
OpenedPackage openPackage(const PackageKey& key);

// An item opened in its package, or the codes of what failed: the package (packageError) or the item
// (itemError, the package then closed).
struct OpenedItem {
    kiv::PackageHandle package; // declared first: the item closes before it
    kiv::ItemHandle item;
    uint32_t packageError = 0;
    uint32_t itemError = 0;
    bool ok() const { return bool(item); }
};
OpenedItem openItem(const PackageKey& key, const QString& tempPath);

// An item read whole (readWholeItem), with what was opened to read it.
struct ReadItem {
    OpenedItem opened;
    ItemBytes bytes;
    // A picture item: the picture the bytes make (null when none), orientation applied.
    QImage picture;
    // A PDF item: the checker's digest of the bytes (kiv::PdfChecker::digestOf, no password).
    QByteArray digest;
};
// progress(done, total) after each chunk; false stops the read (a stopped read is a failed one).
ReadItem readItem(const PackageKey& key, const QString& tempPath, bool chunked,
                  const std::function<bool(int64_t, int64_t)>& progress);

} // namespace presentation
