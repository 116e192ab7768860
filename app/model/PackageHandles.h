// Owners of libHXKernel's package handles, item handles and buffers, each given back exactly once.
// Main thread, or one thread at a time per package handle (as the library allows).
#pragma once

#include <QString>
#include <memory>

#include "NDFPackage.h"

namespace kiv {

// A package handle (NDF_Open), closed with NDF_Close when the owner goes or is reset. Move-only.
class PackageHandle {
  public:
    PackageHandle() = default;
    // Takes over an open handle (null: nothing held).
    explicit PackageHandle(HNDFPACKAGE handle) : _handle(handle) {}
    // Opens the package at path; password: exactly length bytes, or null with 0. Null handle on failure
    // (NDF_GetLastError tells why).
    static PackageHandle open(const QString& path, const unsigned char* password = nullptr, int length = 0);
    ~PackageHandle() { reset(); }
    PackageHandle(PackageHandle&& other) noexcept;
    PackageHandle& operator=(PackageHandle&& other) noexcept;
    PackageHandle(const PackageHandle&) = delete;
    PackageHandle& operator=(const PackageHandle&) = delete;

    HNDFPACKAGE get() const { return _handle; }
    explicit operator bool() const { return _handle != nullptr; }
    // Closes the package now. Items opened through it must be closed before.
    void reset();

  private:
    HNDFPACKAGE _handle = nullptr;
};

// An item handle (NDF_OpenFile) with the package it was opened through, which it does not own: the
// item closes (NDF_CloseFile) before that package does. Move-only.
class ItemHandle {
  public:
    ItemHandle() = default;
    // Opens the item at innerPath ("\folder\name") of an open package. Null handle on failure.
    static ItemHandle open(const PackageHandle& package, const QString& innerPath);
    ~ItemHandle() { reset(); }
    ItemHandle(ItemHandle&& other) noexcept;
    ItemHandle& operator=(ItemHandle&& other) noexcept;
    ItemHandle(const ItemHandle&) = delete;
    ItemHandle& operator=(const ItemHandle&) = delete;

    HNDFFILE get() const { return _handle; }
    HNDFPACKAGE package() const { return _package; }
    explicit operator bool() const { return _handle != nullptr; }
    void reset();

  private:
    ItemHandle(HNDFPACKAGE package, HNDFFILE handle) : _package(package), _handle(handle) {}
    HNDFPACKAGE _package = nullptr;
    HNDFFILE _handle = nullptr;
};

// Bytes taken from the general allocator (malloc) and given back with NDF_Free_Buff.
struct NdfBuffFree {
    void operator()(unsigned char* bytes) const { NDF_Free_Buff(bytes); }
};
using NdfBuffer = std::unique_ptr<unsigned char[], NdfBuffFree>;

} // namespace kiv
