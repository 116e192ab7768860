/*
 * Holds the open package and one item of it; the item is released before the package, and an item
 * of another package is refused.
 */
#include "concerns/package/PackageState.h"

void PackageState::setPackage(kiv::PackageHandle package) {
    close();
    _hobj = std::move(package);
}

bool PackageState::setItem(kiv::ItemHandle item) {
    // The old item is dropped first, so a refused item leaves none held.
    _hFile.reset();
    if (item && (!_hobj || item.package() != _hobj.get())) return false;
    _hFile = std::move(item);
    return true;
}

void PackageState::close() {
    _hFile.reset();
    _hobj.reset();
}
