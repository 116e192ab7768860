/*
 * Implements the move-only owners. Each move leaves the source null, so only one owner closes a
 * handle, and each reset clears its field before closing, so a second reset does nothing.
 */
#include "model/PackageHandles.h"

#include "platform/files/NativePath.h"

#include <utility>

namespace kiv {

PackageHandle PackageHandle::open(const QString& path, const unsigned char* password, int length) {
    // A null password sends length 0 whatever length says; the path is passed as nativePath's
    // bytes.
    return PackageHandle(NDF_Open(kiv::nativePath(path).constData(), password, password ? length : 0));
}

PackageHandle::PackageHandle(PackageHandle&& other) noexcept
    : _handle(std::exchange(other._handle, nullptr)) {}

PackageHandle& PackageHandle::operator=(PackageHandle&& other) noexcept {
    if (this != &other) {
        reset();
        _handle = std::exchange(other._handle, nullptr);
    }
    return *this;
}

void PackageHandle::reset() {
    if (HNDFPACKAGE handle = std::exchange(_handle, nullptr)) NDF_Close(handle);
}

ItemHandle ItemHandle::open(const PackageHandle& package, const QString& innerPath) {
    // An empty package handle gives an empty item without calling the library.
    if (!package) return {};
    HNDFFILE item = NDF_OpenFile(package.get(), innerPath.toUtf8().constData());
    if (!item) return {};
    return ItemHandle(package.get(), item);
}

ItemHandle::ItemHandle(ItemHandle&& other) noexcept
    : _package(std::exchange(other._package, nullptr)), _handle(std::exchange(other._handle, nullptr)) {}

ItemHandle& ItemHandle::operator=(ItemHandle&& other) noexcept {
    if (this != &other) {
        reset();
        _package = std::exchange(other._package, nullptr);
        _handle = std::exchange(other._handle, nullptr);
    }
    return *this;
}

void ItemHandle::reset() {
    HNDFFILE handle = std::exchange(_handle, nullptr);
    HNDFPACKAGE package = std::exchange(_package, nullptr);
    // The package pointer is only passed along to NDF_CloseFile; the package itself stays open.
    if (handle) NDF_CloseFile(package, handle);
}

} // namespace kiv
