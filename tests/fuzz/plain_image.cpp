/*
 * Turns a plain image into a package sealed under kKey, and back again. seal first forces a
 * one-iteration key derivation and fixes the digest so the header parses. It then wraps kKey under
 * the header's password and encrypts, in place, each block the parsed index names, with the
 * block's tag right after it. The index is encrypted last, with the finished header as its
 * additional data. open reverses this: it authenticates and decrypts the index, parses it, then
 * decrypts every block, using the same block layout through eachBlock.
 */
#include "plain_image.h"

#include <cstring>

namespace fuzz {
namespace {

constexpr size_t kIterationsOffset = 20;
constexpr size_t kWrappedKeyOffset = 68;
constexpr size_t kWrapTagOffset = 100;
// Sealing many items over the same bytes is work the reader never sees; stop there.
constexpr uint64_t kMaxSealedBytes = 8u << 20;

// SHA-256 of every byte before kDigestOffset, stored at kDigestOffset, so the header's digest
// matches again after each change to it.
void fixDigest(std::vector<uint8_t>& image) {
    auto d = hxk::sha256({image.data(), hxk::kDigestOffset});
    std::memcpy(image.data() + hxk::kDigestOffset, d.data(), d.size());
}

std::span<const uint8_t> passwordOf(const hxk::Header& h) {
    if (!(h.flags & hxk::kFlagPassword)) return {};
    // Two bytes, because sizeof also counts the terminator.
    return {reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1};
}

template <typename F> bool eachBlock(const hxk::Item& it, F&& f) {
    for (uint64_t k = 0; k < it.blockCount(); ++k) {
        const uint64_t start = k * it.blockSize;
        const auto len = static_cast<uint32_t>(std::min<uint64_t>(it.blockSize, it.size - start));
        // Each block is followed by its tag. With 4096-byte blocks, block 2 starts at dataOffset +
        // 2 * (4096 + kTagSize); in an item of 10000 bytes it holds min(4096, 10000 - 8192) = 1808
        // bytes. The walk stops at the first block f rejects.
        if (!f(k, it.dataOffset + k * (uint64_t(it.blockSize) + hxk::kTagSize), len)) return false;
    }
    return true;
}

} // namespace

bool seal(std::vector<uint8_t>& image, hxk::Index& index) {
    index.folders.clear();
    if (image.size() < hxk::kHeaderSize) return false;
    // Sets the iteration count to one so key derivation stays cheap; the digest has to be redone
    // before the header is parsed.
    image[kIterationsOffset] = 1;
    std::memset(image.data() + kIterationsOffset + 1, 0, 3);
    fixDigest(image);
    hxk::Header h;
    if (hxk::parseHeader(image, image.size(), h) != NDF_OK) return false;

    hxk::Key kek{};
    hxk::Tag tag{};
    hxk::deriveKey(passwordOf(h), h.salt, h.iterations, kek);
    // The wrapped key and, below, its tag are written into the header, so the digest is fixed once
    // more.
    hxk::gcmEncrypt(kek, h.wrapNonce, hxk::wrapAad(h), kKey, image.data() + kWrappedKeyOffset, tag);
    std::memcpy(image.data() + kWrapTagOffset, tag.data(), tag.size());
    fixDigest(image);

    // The index plaintext is copied out before blocks and index are encrypted in place.
    const std::vector<uint8_t> plain(image.begin() + static_cast<ptrdiff_t>(h.indexOffset),
                                     image.begin() + static_cast<ptrdiff_t>(h.indexOffset + h.indexSize));
    const bool parsed = hxk::parseIndex(plain, image.size(), index) == NDF_OK;
    uint64_t sealed = 0;
    // An index that does not parse seals no blocks, yet its bytes are still encrypted below.
    for (const auto& f : parsed ? index.folders : std::vector<hxk::Folder>{}) {
        for (const auto& it : f.items) {
            // An item that takes the running total past the bound ends sealing for its folder; the
            // total only grows.
            if ((sealed += it.size) > kMaxSealedBytes) break;
            eachBlock(it, [&](uint64_t k, uint64_t at, uint32_t len) {
                hxk::gcmEncrypt(kKey, hxk::blockNonce(it.id, k), hxk::blockAad(h, it.id, k, len),
                                {image.data() + at, len}, image.data() + at, tag);
                std::memcpy(image.data() + at + len, tag.data(), tag.size());
                return true;
            });
        }
    }
    // This comes last because the index's additional data is the whole header, which must not
    // change afterwards.
    hxk::gcmEncrypt(kKey, h.indexNonce, {image.data(), hxk::kHeaderSize}, plain, image.data() + h.indexOffset,
                    tag);
    std::memcpy(image.data() + h.indexOffset + h.indexSize, tag.data(), tag.size());
    return parsed;
}

bool open(std::vector<uint8_t>& image) {
    hxk::Header h;
    if (hxk::parseHeader(image, image.size(), h) != NDF_OK) return false;
    hxk::Tag tag{};
    // Decryption works in place, so on false the image may be left partly decrypted.
    std::memcpy(tag.data(), image.data() + h.indexOffset + h.indexSize, tag.size());
    const std::vector<uint8_t> header(image.begin(), image.begin() + hxk::kHeaderSize);
    uint8_t* index = image.data() + h.indexOffset;
    if (!hxk::gcmDecrypt(kKey, h.indexNonce, header, {index, h.indexSize}, index, tag)) return false;
    hxk::Index parsed;
    if (hxk::parseIndex({index, h.indexSize}, image.size(), parsed) != NDF_OK) return false;
    for (const auto& f : parsed.folders) {
        for (const auto& it : f.items) {
            bool ok = eachBlock(it, [&](uint64_t k, uint64_t at, uint32_t len) {
                std::memcpy(tag.data(), image.data() + at + len, tag.size());
                return hxk::gcmDecrypt(kKey, hxk::blockNonce(it.id, k), hxk::blockAad(h, it.id, k, len),
                                       {image.data() + at, len}, image.data() + at, tag);
            });
            if (!ok) return false;
        }
    }
    return true;
}

} // namespace fuzz
