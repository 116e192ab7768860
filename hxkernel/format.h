// The package file layout (see FORMAT.md): header, configuration, digest, item blocks, index.
// Shared by the reader and the writer. Parsing functions check every bound and never throw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "NDFPackage.h"
#include "crypto.h"

namespace hxk {

inline constexpr std::array<uint8_t, 8> kMagic = {'H', 'X', 'K', 'P', 'A', 'C', 'K', 0x1A};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kFixedHeaderSize = 160;
inline constexpr size_t kConfigSize = sizeof(NDF_PLAYER_CONFIG);
inline constexpr size_t kDigestOffset = kFixedHeaderSize + kConfigSize;
inline constexpr size_t kHeaderSize = kDigestOffset + 32; // 12652
inline constexpr uint32_t kFlagPassword = 1;

inline constexpr uint32_t kMinBlockSize = 4096;
inline constexpr uint32_t kMaxBlockSize = 1u << 20;
inline constexpr uint32_t kDefaultBlockSize = 64 * 1024;
inline constexpr uint32_t kMaxIterations = 5'000'000;
inline constexpr uint32_t kDefaultIterations = 600'000;
inline constexpr uint64_t kMaxIndexSize = 64ull << 20;
inline constexpr size_t kMaxNameBytes = 127;
inline constexpr size_t kMaxFolders = 16;
inline constexpr size_t kTagSize = 16;
// Bytes of an index entry after its name: type, attributes, size, data offset, block size, read block
// size, thumbnail size, id.
inline constexpr size_t kItemFieldBytes = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4;

struct Header {
    uint16_t version = kFormatVersion;
    uint16_t kind = 0;
    uint32_t flags = 0;
    uint32_t iterations = 0;
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 16> packageId{};
    Nonce wrapNonce{};
    Key wrappedKey{};
    Tag wrapTag{};
    uint64_t indexOffset = 0;
    uint64_t indexSize = 0; // ciphertext bytes, the tag follows them
    Nonce indexNonce{};
    NDF_PLAYER_CONFIG config{};
    // The SHA-256 stored after the configuration, as read (parseHeader); serializeHeader writes its own.
    std::array<uint8_t, 32> digest{};
};

struct Item {
    std::string name;
    int32_t type = 0;
    uint32_t attributes = 0;
    uint64_t size = 0;       // plaintext bytes
    uint64_t dataOffset = 0; // first block in the file
    uint32_t blockSize = kDefaultBlockSize;
    uint32_t readBlockSize = 0; // advertised chunk size, 0 = read at once
    int32_t thumbSize = 0;
    uint32_t id = 0;

    uint64_t blockCount() const { return (size + blockSize - 1) / blockSize; }
    uint64_t storedSize() const { return size + blockCount() * kTagSize; }
};

struct Folder {
    std::string name;
    std::vector<Item> items;
};

struct Index {
    std::vector<Folder> folders;
    const Folder* folder(std::string_view name) const;
};

// A name a package may hold: UTF-8, 1..127 bytes, no "\" "/" NUL or control characters, not "." or "..".
bool isValidName(std::string_view name);

std::vector<uint8_t> serializeHeader(const Header& h); // kHeaderSize bytes, digest included
// Checks magic, version, kind, bounds and the digest; error code on failure.
uint32_t parseHeader(std::span<const uint8_t> bytes, uint64_t fileSize, Header& out);

std::vector<uint8_t> serializeIndex(const Index& index);
// Checks every name, count, size and offset against the file; error code on failure.
uint32_t parseIndex(std::span<const uint8_t> bytes, uint64_t fileSize, Index& out);

// Nonce and associated data of one item block.
Nonce blockNonce(uint32_t itemId, uint64_t block);
std::array<uint8_t, 32> blockAad(const Header& h, uint32_t itemId, uint64_t block, uint32_t plainLen);
std::array<uint8_t, 24> wrapAad(const Header& h);

} // namespace hxk
