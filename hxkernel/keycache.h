// Key-encryption keys of the packages opened in this process, so that opening the same package file
// again with the same password (the listing, each item, the media player's own open) does not run the
// key derivation again. Memory only, at most 8 keys, least recently used first out, until the program
// forgets the package (forgetKeys); any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto.h"

namespace hxk {

// A package file as the cache tells it apart: its device and inode, and its whole header as read
// (kind, salt, iteration count, wrapped key and digest among it).
struct KeyFile {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::span<const uint8_t> header;
    // The path the package is opened by: forgetKeys finds its keys by it.
    std::string_view path;
};

// What forgetKeys reaches of an open while it runs: the tag of its path, and whether its package was
// forgotten meanwhile (its key is then never kept). Guarded by the cache.
struct KeyWatch {
    std::array<uint8_t, 32> pathTag{};
    bool forgotten = false;
};

// The key-encryption key of one open: from the cache, or derived (PBKDF2) from the password with the
// header's salt and iteration count. Keys are found by an HMAC of the file, its header and the password
// under a key made at random for this process, so no password is kept. While another thread derives the
// key of the same file and password, the lease waits for it and looks again, so the derivation runs
// once. A derived key is kept only when the opener confirms that it unwrapped the content key, so a
// wrong password never enters the cache; every open still unwraps and authenticates as before.
class KeyLease {
  public:
    KeyLease(const KeyFile& file, std::span<const uint8_t> password, std::span<const uint8_t> salt,
             uint32_t iterations);
    ~KeyLease(); // wipes the key; lets a thread waiting for the same key go on
    KeyLease(const KeyLease&) = delete;
    KeyLease& operator=(const KeyLease&) = delete;

    bool ok() const { return ok_; } // false: the derivation failed
    const Key& key() const { return key_; }
    // The key unwrapped the package's content key: kept for later opens.
    void confirm();

  private:
    std::array<uint8_t, 32> id_{};
    KeyWatch watch_;
    bool watched_ = false; // watch_ is known to the cache while the lease lives
    bool claimed_ = false; // this lease derives the key of id_; others with the same id wait
    bool ok_ = false;
    Key key_{};
};

// The program let the package opened by path go: its keys are wiped, and an open of it deriving its key
// now does not keep it. Later opens derive again.
void forgetKeys(std::string_view path);

// Test aids: how many key derivations package opens have run in this process; how many keys are kept for
// the package opened by path.
uint64_t keyDerivationCount();
int keptKeyCount(std::string_view path);

} // namespace hxk
