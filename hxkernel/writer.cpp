/*
 * Builds a package file in one pass: it checks the plan and lays out the folder and item index,
 * wraps a content key under a key derived from the password and salt, then writes each item as
 * encrypted blocks, each followed by its tag, after a zeroed header placeholder. Once all items
 * are written it encrypts the serialized index, seeks back to write the real header, and renames
 * the temporary ".part" file over outPath. Every failure after the file is opened removes the
 * temporary file and wipes the content key.
 */
#include "writer.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <openssl/crypto.h>

namespace hxk {
namespace {

// The deleter lets File close the stream on any early return; the success path releases it
// instead, so the result of fclose can be checked.
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

// A zero-byte write counts as success without calling fwrite.
bool writeAll(FILE* f, const void* p, size_t n) {
    return n == 0 || std::fwrite(p, 1, n, f) == n;
}

// Source of one item's bytes, read block by block.
class Source {
  public:
    // plan_ is a reference, so the ItemPlan must outlive this Source.
    explicit Source(const ItemPlan& s) : plan_(s) {
        if (!s.sourcePath.empty()) file_.reset(std::fopen(s.sourcePath.c_str(), "rb"));
    }
    // False only when a path was given and fopen failed.
    bool ok() const { return plan_.sourcePath.empty() || file_; }
    size_t read(uint8_t* buf, size_t n) {
        if (!file_) {
            // In-memory source: copies from pos_ onward and returns 0 once plan.bytes is used up.
            size_t take = std::min(n, plan_.bytes.size() - pos_);
            if (take > 0) std::memcpy(buf, plan_.bytes.data() + pos_, take);
            pos_ += take;
            return take;
        }
        size_t got = 0;
        // fread may return short counts, so this loops until n bytes, end of file or an error;
        // failed() tells an error apart from the end.
        while (got < n) {
            size_t r = std::fread(buf + got, 1, n - got, file_.get());
            if (r == 0) break;
            got += r;
        }
        return got;
    }
    bool failed() const { return file_ && std::ferror(file_.get()); }

  private:
    const ItemPlan& plan_;
    File file_;
    size_t pos_ = 0;
};

} // namespace

std::string writePackage(const PackagePlan& plan, const std::string& outPath, const Key* givenKey) {
    // Every check runs before any random bytes are drawn or any file is created.
    if (plan.kind < 1 || plan.kind > 3) return "kind must be 1 (kiv), 2 (wyn) or 3 (qeb)";
    if (plan.iterations == 0 || plan.iterations > kMaxIterations) return "iteration count out of range";
    Index index;
    // Where each planned item sits in the index: folder, then position in the folder.
    std::vector<std::pair<size_t, size_t>> slots;
    slots.reserve(plan.items.size());
    // These views point at the names inside plan.items, so they stay valid while plan does.
    std::vector<std::unordered_set<std::string_view>> names; // per folder, views into plan
    for (const auto& it : plan.items) {
        if (!isValidName(it.folder)) return "bad folder name: " + it.folder;
        if (!isValidName(it.name)) return "bad item name: " + it.name;
        if (it.blockSize < kMinBlockSize || it.blockSize > kMaxBlockSize) return "block size out of range";
        size_t f = 0;
        while (f < index.folders.size() && index.folders[f].name != it.folder)
            ++f;
        if (f == index.folders.size()) {
            if (index.folders.size() == kMaxFolders) return "too many folders";
            index.folders.push_back({it.folder, {}});
            names.emplace_back();
        }
        if (!names[f].insert(it.name).second) return "duplicate item name: " + it.name;
        Item item;
        item.name = it.name;
        // The position is recorded before push_back, so slots[n] locates plan item n in the index.
        slots.emplace_back(f, index.folders[f].items.size());
        index.folders[f].items.push_back(std::move(item));
    }

    Header h;
    h.kind = plan.kind;
    h.flags = plan.password.empty() ? 0 : kFlagPassword;
    h.iterations = plan.iterations;
    h.config = plan.config;
    Key contentKey{}, kek{};
    if (!randomBytes(h.salt) || !randomBytes(h.packageId) || !randomBytes(h.wrapNonce) ||
        !randomBytes(h.indexNonce) || !randomBytes(contentKey))
        return "no random bytes";
    // A random content key is still drawn first; the given key only replaces it.
    if (givenKey) contentKey = *givenKey;
    std::span<const uint8_t> pw(reinterpret_cast<const uint8_t*>(plan.password.data()), plan.password.size());
    if (!deriveKey(pw, h.salt, h.iterations, kek)) return "key derivation failed";
    bool wrapped = gcmEncrypt(kek, h.wrapNonce, wrapAad(h), contentKey, h.wrappedKey.data(), h.wrapTag);
    OPENSSL_cleanse(kek.data(), kek.size());
    if (!wrapped) return "key wrapping failed";

    const std::string tmpPath = outPath + ".part";
    File out(std::fopen(tmpPath.c_str(), "wb"));
    if (!out) return "cannot write " + tmpPath + ": " + std::strerror(errno);
    auto failWith = [&](const std::string& msg) {
        out.reset();
        std::remove(tmpPath.c_str());
        OPENSSL_cleanse(contentKey.data(), contentKey.size());
        return msg;
    };
    // Reserves the header's space; the real header can be written only at the end, once
    // indexOffset and indexSize are known.
    std::vector<uint8_t> placeholder(kHeaderSize, 0);
    if (!writeAll(out.get(), placeholder.data(), placeholder.size())) return failWith("write failed");

    uint64_t offset = kHeaderSize;
    uint32_t nextId = 0;
    std::vector<uint8_t> plain, cipher;
    for (size_t n = 0; n < plan.items.size(); ++n) {
        const ItemPlan& it = plan.items[n];
        // Taken after the index is complete, so no later push_back can move the item.
        Item* item = &index.folders[slots[n].first].items[slots[n].second];
        item->type = it.type;
        item->attributes = it.attributes;
        item->thumbSize = it.thumbSize;
        item->blockSize = it.blockSize;
        item->readBlockSize = it.advertiseBlockSize ? it.blockSize : 0;
        item->id = nextId++;
        item->dataOffset = offset;
        Source src(it);
        if (!src.ok()) return failWith("cannot read " + it.sourcePath);
        plain.resize(it.blockSize);
        cipher.resize(it.blockSize);
        uint64_t size = 0;
        for (uint64_t block = 0;; ++block) {
            size_t got = src.read(plain.data(), plain.size());
            if (src.failed()) return failWith("cannot read " + it.sourcePath);
            // An empty source writes no blocks and leaves size at 0.
            if (got == 0) break;
            Tag tag{};
            auto aad = blockAad(h, item->id, block, static_cast<uint32_t>(got));
            if (!gcmEncrypt(contentKey, blockNonce(item->id, block), aad, std::span(plain).first(got),
                            cipher.data(), tag) ||
                !writeAll(out.get(), cipher.data(), got) || !writeAll(out.get(), tag.data(), tag.size()))
                return failWith("write failed");
            size += got;
            offset += got + kTagSize;
            // A short block means the source is used up. For example, 10000 bytes with a block
            // size of 4096 give blocks of 4096, 4096 and 1808. offset grows by 10000 + 3 *
            // kTagSize. With an exact multiple, one more read returns 0 and ends the loop.
            if (got < plain.size()) break;
        }
        item->size = size;
    }

    auto indexPlain = serializeIndex(index);
    h.indexOffset = offset;
    h.indexSize = indexPlain.size();
    auto headerBytes = serializeHeader(h);
    std::vector<uint8_t> indexCipher(indexPlain.size());
    Tag indexTag{};
    // The serialized header is the associated data for the index, so it must be built after
    // indexOffset and indexSize are set.
    if (!gcmEncrypt(contentKey, h.indexNonce, headerBytes, indexPlain, indexCipher.data(), indexTag) ||
        !writeAll(out.get(), indexCipher.data(), indexCipher.size()) ||
        !writeAll(out.get(), indexTag.data(), indexTag.size()) || std::fseek(out.get(), 0, SEEK_SET) != 0 ||
        !writeAll(out.get(), headerBytes.data(), headerBytes.size()) || std::fflush(out.get()) != 0)
        return failWith("write failed");
    OPENSSL_cleanse(contentKey.data(), contentKey.size());
    // The rename happens only after fclose succeeds, so outPath never holds a partly written
    // package.
    if (std::fclose(out.release()) != 0 || std::rename(tmpPath.c_str(), outPath.c_str()) != 0) {
        std::remove(tmpPath.c_str());
        return "cannot write " + outPath;
    }
    return {};
}

} // namespace hxk
