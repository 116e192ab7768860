// The package and item held while a site, PDF or picture item of a package is on show.
//
// Invariants: an item is held only together with the package it was opened through; closing gives
// back the item first, then the package, each exactly once; taking a new package closes what was held.
// Main thread only.
#pragma once

#include "model/PackageHandles.h"

class PackageState {
  public:
    PackageState() = default;
    ~PackageState() { close(); }
    PackageState(const PackageState&) = delete;
    PackageState& operator=(const PackageState&) = delete;

    // The handles for the library's calls; null when none is held.
    HNDFPACKAGE hobj() const { return _hobj.get(); }
    HNDFFILE hFile() const { return _hFile.get(); }

    // Holds package, closing the item and the package held before.
    void setPackage(kiv::PackageHandle package);
    // Holds item, closing the item held before. An item not opened through the held package is closed
    // and refused (false).
    bool setItem(kiv::ItemHandle item);
    // The item, then the package.
    void close();

  private:
    // Declared in closing order's reverse: the item goes first.
    kiv::PackageHandle _hobj;
    kiv::ItemHandle _hFile;
};
