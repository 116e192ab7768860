// Package reader inside libHXKernel (not exported). The C calls of NDFPackage.h and the media
// player's package input are built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"

namespace hxk {

// The opened file with its content key; shared by a package and the items read from it.
struct PackageFile;

// Reads one item by byte ranges. One thread at a time per reader; readers of one package may run
// on different threads.
class ItemReader {
  public:
    ItemReader(std::shared_ptr<const PackageFile> file, const Item& item);
    ~ItemReader();
    uint64_t size() const { return item_.size; }
    uint32_t readBlockSize() const { return item_.readBlockSize; }
    // Copies up to n bytes from offset into buf. Returns the count (0 at or past the end), or -1 with
    // err set (I/O, or authentication failure when a stored byte was changed).
    int64_t readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err);

  private:
    bool loadBlock(uint64_t block, uint32_t& err);
    std::shared_ptr<const PackageFile> file_;
    Item item_;
    std::vector<uint8_t> plain_;
    std::vector<uint8_t> cipher_;
    int64_t cached_ = -1;
};

class Package {
  public:
    // Opens and authenticates the package. password may be empty. maxIterations caps the stored key
    // derivation count (NDF_Open passes kMaxIterations). Null with err set on failure.
    static std::unique_ptr<Package> open(const std::string& path, std::span<const uint8_t> password,
                                         uint32_t maxIterations, uint32_t& err);
    ~Package();
    const Index& index() const { return index_; }
    const Header& header() const;
    // innerPath: "\folder\name". Null with err set when there is no such item.
    std::unique_ptr<ItemReader> openItem(std::string_view innerPath, uint32_t& err) const;

  private:
    Package() = default;
    std::shared_ptr<PackageFile> file_;
    Index index_;
};

// Reads and checks the plain header (kind, flags, configuration) without a password.
uint32_t readHeader(const std::string& path, Header& out);

// Splits "\folder\name" into its parts; false when it has another form.
bool splitInnerPath(std::string_view path, std::string_view& folder, std::string_view& name);

} // namespace hxk
