/*
 * Encodes and decodes the package header and index as little-endian byte records, and builds the
 * nonce and associated data of each encrypted block. Writer appends fields to a growing vector.
 * Reader walks a span with a cursor, and a read fails without moving the cursor when fewer bytes
 * remain than the field needs. serializeHeader and parseHeader mirror each other field for field,
 * as do serializeIndex and parseIndex, so a field added to one side must be added to the other at
 * the same place. The parsers return NDF_OK or an error code, and on failure they may leave out
 * partly filled.
 */
#include "format.h"

#include <bit>
#include <cstring>
#include <unordered_set>

namespace hxk {
namespace {

class Writer {
  public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void u64(uint64_t v) { le(v, 8); }
    void bytes(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    std::vector<uint8_t> out;

  private:
    // Emits the n low bytes of v, least significant first: u16(0x1234) appends 0x34 then 0x12.
    void le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Every read checks the remaining length as n > size - pos, which cannot wrap because pos never
// exceeds the buffer size.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> b) : buf(b) {}
    bool u8(uint8_t& v) { return le(v, 1); }
    bool u16(uint16_t& v) { return le(v, 2); }
    bool u32(uint32_t& v) { return le(v, 4); }
    // Treats the stored bits as two's complement: bytes FF FF FF FF give -1.
    bool i32(int32_t& v) {
        uint32_t u;
        if (!le(u, 4)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool u64(uint64_t& v) { return le(v, 8); }
    bool bytes(void* p, size_t n) {
        if (n > buf.size() - pos) return false;
        std::memcpy(p, buf.data() + pos, n);
        pos += n;
        return true;
    }
    // A view of the next n bytes, valid as long as the parsed buffer.
    bool view(size_t n, std::string_view& v) {
        if (n > buf.size() - pos) return false;
        v = {reinterpret_cast<const char*>(buf.data() + pos), n};
        pos += n;
        return true;
    }
    size_t left() const { return buf.size() - pos; }

  private:
    // Assembles up to 8 bytes least significant first and narrows the result to T; with n=2, bytes
    // 34 12 give 0x1234.
    template <typename T> bool le(T& v, size_t n) {
        if (n > buf.size() - pos) return false;
        uint64_t r = 0;
        for (size_t i = 0; i < n; ++i)
            r |= uint64_t(buf[pos + i]) << (8 * i);
        pos += n;
        v = static_cast<T>(r);
        return true;
    }
    std::span<const uint8_t> buf;
    size_t pos = 0;
};

// Fixed-width little-endian stores into caller memory, which must hold 4 or 8 bytes; no bounds are
// checked.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Accepts only well-formed sequences of at most 4 bytes, rejecting stray continuation bytes,
// truncated sequences, overlong forms, surrogates and values above 0x10FFFF.
bool validUtf8(std::string_view s) {
    // The smallest code point each continuation count may encode; anything lower is overlong, e.g.
    // C0 80 decodes to 0, under 0x80, and is rejected.
    static const uint32_t kMinCodePoint[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte plus n continuation bytes need n+1 bytes from i, so having exactly n bytes
        // left means the sequence is truncated.
        if (s.size() - i <= n) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // F4 90 80 80 decodes to 0x110000 and fails the upper bound; ED A0 80 decodes to 0xD800, a
        // surrogate, and fails too.
        if (cp < kMinCodePoint[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

// Linear search by exact byte comparison that returns the first match or nullptr. parseIndex calls
// it before appending each folder, so a repeated folder name is caught.
const Folder* Index::folder(std::string_view name) const {
    for (const auto& f : folders)
        if (f.name == name) return &f;
    return nullptr;
}

// Bytes of 0x80 and above pass the control-character loop and are then judged by validUtf8.
bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/') return false;
    return validUtf8(name);
}

std::vector<uint8_t> serializeHeader(const Header& h) {
    Writer w;
    w.bytes(kMagic.data(), kMagic.size());
    w.u16(h.version);
    w.u16(h.kind);
    w.u32(h.flags);
    w.u32(static_cast<uint32_t>(kConfigSize));
    w.u32(h.iterations);
    w.bytes(h.salt.data(), h.salt.size());
    w.bytes(h.packageId.data(), h.packageId.size());
    w.bytes(h.wrapNonce.data(), h.wrapNonce.size());
    w.bytes(h.wrappedKey.data(), h.wrappedKey.size());
    w.bytes(h.wrapTag.data(), h.wrapTag.size());
    w.u64(h.indexOffset);
    w.u64(h.indexSize);
    w.bytes(h.indexNonce.data(), h.indexNonce.size());
    // The fixed fields fill 144 bytes, and this pads them with zeros to kFixedHeaderSize so the
    // configuration starts at a fixed offset.
    w.out.resize(kFixedHeaderSize, 0);
    // The configuration is stored as little-endian fields at the record's own offsets.
    std::vector<uint8_t> cfg(kConfigSize);
    std::memcpy(cfg.data(), &h.config, kConfigSize);
    // The raw copy yields little-endian fields only on a little-endian machine, so builds for
    // other targets fail to compile.
    static_assert(std::endian::native == std::endian::little,
                  "stored as the machine's bytes on little-endian hosts");
    w.bytes(cfg.data(), cfg.size());
    // The digest covers every byte before it, padding and configuration included, and ends the
    // record at kHeaderSize bytes.
    auto d = sha256(w.out);
    w.bytes(d.data(), d.size());
    return w.out;
}

uint32_t parseHeader(std::span<const uint8_t> bytes, uint64_t fileSize, Header& out) {
    // This length check up front is what lets the unchecked reads below assume every field is
    // present.
    if (bytes.size() < kHeaderSize) return NDF_ERR_BAD_FORMAT;
    Reader r(bytes.first(kHeaderSize));
    std::array<uint8_t, 8> magic{};
    uint32_t cfgSize = 0;
    r.bytes(magic.data(), magic.size());
    if (magic != kMagic) return NDF_ERR_BAD_FORMAT;
    r.u16(out.version);
    r.u16(out.kind);
    // The version is checked before the other fields, so an unknown version reports
    // NDF_ERR_UNSUPPORTED rather than NDF_ERR_BAD_FORMAT.
    if (out.version != kFormatVersion) return NDF_ERR_UNSUPPORTED;
    r.u32(out.flags);
    r.u32(cfgSize);
    r.u32(out.iterations);
    r.bytes(out.salt.data(), out.salt.size());
    r.bytes(out.packageId.data(), out.packageId.size());
    r.bytes(out.wrapNonce.data(), out.wrapNonce.size());
    r.bytes(out.wrappedKey.data(), out.wrappedKey.size());
    r.bytes(out.wrapTag.data(), out.wrapTag.size());
    r.u64(out.indexOffset);
    r.u64(out.indexSize);
    r.bytes(out.indexNonce.data(), out.indexNonce.size());
    // Only kinds 1..3 and a configuration size equal to this build's record pass, and any flag bit
    // other than kFlagPassword is refused.
    if (out.kind < 1 || out.kind > 3 || cfgSize != kConfigSize || (out.flags & ~kFlagPassword) != 0)
        return NDF_ERR_BAD_FORMAT;
    // A digest mismatch reports NDF_ERR_AUTH_FAILED. It is checked before the range checks below,
    // so a corrupted header is reported as an authentication failure rather than as a bad format.
    auto d = sha256(bytes.first(kDigestOffset));
    if (std::memcmp(d.data(), bytes.data() + kDigestOffset, d.size()) != 0) return NDF_ERR_AUTH_FAILED;
    std::memcpy(out.digest.data(), bytes.data() + kDigestOffset, out.digest.size());
    if (out.iterations == 0 || out.iterations > kMaxIterations) return NDF_ERR_BAD_FORMAT;
    // indexOffset > fileSize is tested before fileSize - indexOffset, so the subtraction cannot
    // wrap, and the 64 MiB cap keeps indexSize + kTagSize from overflowing. Example: fileSize
    // 20000 and indexOffset 19000 leave 1000 bytes, so indexSize 990 needs 1006 and fails.
    if (out.indexOffset < kHeaderSize || out.indexSize > kMaxIndexSize || out.indexOffset > fileSize ||
        out.indexSize + kTagSize > fileSize - out.indexOffset)
        return NDF_ERR_BAD_FORMAT;
    // The configuration is copied only after every check has passed.
    std::memcpy(&out.config, bytes.data() + kFixedHeaderSize, kConfigSize);
    return NDF_OK;
}

// Mirrors parseIndex: the folder count, then for each folder a length byte, its name and an item
// count, then for each item a length byte, its name and 40 bytes of fixed fields. The one-byte
// length assumes names of at most 255 bytes, as isValidName keeps them.
std::vector<uint8_t> serializeIndex(const Index& index) {
    Writer w;
    w.u32(static_cast<uint32_t>(index.folders.size()));
    for (const auto& f : index.folders) {
        w.u8(static_cast<uint8_t>(f.name.size()));
        w.bytes(f.name.data(), f.name.size());
        w.u32(static_cast<uint32_t>(f.items.size()));
        for (const auto& it : f.items) {
            w.u8(static_cast<uint8_t>(it.name.size()));
            w.bytes(it.name.data(), it.name.size());
            w.u32(static_cast<uint32_t>(it.type));
            w.u32(it.attributes);
            w.u64(it.size);
            w.u64(it.dataOffset);
            w.u32(it.blockSize);
            w.u32(it.readBlockSize);
            w.u32(static_cast<uint32_t>(it.thumbSize));
            w.u32(it.id);
        }
    }
    return w.out;
}

uint32_t parseIndex(std::span<const uint8_t> bytes, uint64_t fileSize, Index& out) {
    Reader r(bytes);
    uint32_t folderCount = 0;
    if (!r.u32(folderCount) || folderCount > kMaxFolders) return NDF_ERR_BAD_FORMAT;
    out.folders.clear();
    // The shortest entry: its length byte, a one-byte name and the fixed fields.
    constexpr size_t kMinItemBytes = 1 + 1 + kItemFieldBytes;
    // The set holds views into bytes, so no names are copied. It is cleared for each folder, so
    // item names must be unique only within their folder.
    std::unordered_set<std::string_view> names; // views into bytes
    for (uint32_t fi = 0; fi < folderCount; ++fi) {
        Folder f;
        uint8_t len = 0;
        uint32_t count = 0;
        std::string_view name;
        // out.folder sees only the folders already appended, which is how a repeated folder name
        // is caught.
        if (!r.u8(len) || len > kMaxNameBytes || !r.view(len, name) || !isValidName(name) || out.folder(name))
            return NDF_ERR_BAD_FORMAT;
        f.name = name;
        // Bounding count by the bytes left stops a forged count from reserving a huge vector: 420
        // bytes left allow at most 10 items.
        if (!r.u32(count) || count > r.left() / kMinItemBytes) return NDF_ERR_BAD_FORMAT;
        f.items.reserve(count);
        names.clear();
        names.reserve(count);
        for (uint32_t ii = 0; ii < count; ++ii) {
            Item it;
            if (!r.u8(len) || len > kMaxNameBytes || !r.view(len, name) || !isValidName(name))
                return NDF_ERR_BAD_FORMAT;
            if (!r.i32(it.type) || !r.u32(it.attributes) || !r.u64(it.size) || !r.u64(it.dataOffset) ||
                !r.u32(it.blockSize) || !r.u32(it.readBlockSize) || !r.i32(it.thumbSize) || !r.u32(it.id))
                return NDF_ERR_BAD_FORMAT;
            // readBlockSize may only be 0 or equal to blockSize.
            if (it.blockSize < kMinBlockSize || it.blockSize > kMaxBlockSize ||
                (it.readBlockSize != 0 && it.readBlockSize != it.blockSize))
                return NDF_ERR_BAD_FORMAT;
            // The stored blocks must lie between the header and the end of the file.
            if (it.size > fileSize || it.dataOffset < kHeaderSize || it.dataOffset > fileSize ||
                it.storedSize() > fileSize - it.dataOffset)
                return NDF_ERR_BAD_FORMAT;
            // The duplicate check runs after the bounds checks, and a second item of the same name
            // in one folder is refused.
            if (!names.insert(name).second) return NDF_ERR_BAD_FORMAT;
            it.name = name;
            f.items.push_back(std::move(it));
        }
        out.folders.push_back(std::move(f));
    }
    // Trailing bytes after the last folder make the whole index invalid.
    if (r.left() != 0) return NDF_ERR_BAD_FORMAT;
    return NDF_OK;
}

// Twelve bytes: the item id little-endian in bytes 0..3 and the block number in bytes 4..11, so
// distinct (id, block) pairs give distinct nonces.
Nonce blockNonce(uint32_t itemId, uint64_t block) {
    Nonce n{};
    putU32(n.data(), itemId);
    putU64(n.data() + 4, block);
    return n;
}

// 32 bytes holding the package id, item id, block number and plaintext length at offsets 0, 16, 20
// and 28. As GCM associated data, a block checked against another package, item, position or
// length fails its tag.
std::array<uint8_t, 32> blockAad(const Header& h, uint32_t itemId, uint64_t block, uint32_t plainLen) {
    std::array<uint8_t, 32> a{};
    std::memcpy(a.data(), h.packageId.data(), 16);
    putU32(a.data() + 16, itemId);
    putU64(a.data() + 20, block);
    putU32(a.data() + 28, plainLen);
    return a;
}

// An 8-byte label followed by the package id; at 24 bytes it never equals a block's 32-byte
// associated data.
std::array<uint8_t, 24> wrapAad(const Header& h) {
    std::array<uint8_t, 24> a{};
    std::memcpy(a.data(), "HXKWRAP1", 8);
    std::memcpy(a.data() + 8, h.packageId.data(), 16);
    return a;
}

} // namespace hxk
