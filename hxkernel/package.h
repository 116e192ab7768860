// Package reader inside libHXKernel (not exported). The C calls of NDFPackage.h and the media
// player's package input are built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/uio.h>

#include "format.h"
#include "readahead.h"

namespace hxk {

// The opened file with its content key; shared by a package and the items read from it.
struct PackageFile;

// Reads one item by byte ranges. One thread at a time per reader; readers of one package may run
// on different threads. A read that begins where the one before ended is sequential: from the second
// one on, the next blocks are read ahead on a thread of the reader's own (started then, joined by the
// destructor, one buffer of about 512 KiB) while the caller decrypts; any other read stops that and
// reads for itself.
class ItemReader {
  public:
    ItemReader(std::shared_ptr<const PackageFile> file, const Item& item);
    ~ItemReader();
    uint64_t size() const { return item_.size; }
    uint32_t blockSize() const { return item_.blockSize; }
    uint32_t readBlockSize() const { return item_.readBlockSize; }
    // Copies up to n bytes from offset into buf. Returns the count (0 at or past the end), or -1 with
    // err set (I/O, or authentication failure when a stored byte was changed); after a failure the n
    // bytes of buf are zero. Whole blocks are read in runs and decrypted in buf itself (or decrypted
    // into buf from the read-ahead buffer); only the blocks the range cuts pass through a buffer of
    // the reader's own. Every block is authenticated before its bytes reach buf.
    int64_t readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err);
    // Whether blocks are being read ahead (for the tests).
    bool readsAhead() const { return ahead_ && ahead_->running(); }

  private:
    uint32_t plainLength(uint64_t block) const;
    uint64_t storedOffset(uint64_t block) const;
    bool loadBlock(uint64_t block, uint32_t& err);
    bool readRun(uint64_t first, size_t count, uint8_t* out, uint32_t& err);
    // Block `block` from the read-ahead buffer, decrypted: whole into out, or into the reader's
    // buffer when out is null.
    bool takeAhead(uint64_t block, uint8_t* out, uint32_t& err);
    std::shared_ptr<const PackageFile> file_;
    Item item_;
    GcmDecryptor gcm_;
    std::vector<uint8_t> block_; // the last cut block: plaintext, then its tag
    int64_t cached_ = -1;
    std::vector<uint8_t> tags_;     // tags of one run
    std::vector<iovec> iov_;        // one run: each block's bytes in place, then its tag
    uint64_t readEnd_ = UINT64_MAX; // where the last successful read ended
    std::unique_ptr<ReadAhead> ahead_;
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
