/*
 * Opens a package file, authenticates it, and serves its items as byte ranges of decrypted blocks.
 * Package::open parses the plain header and unwraps the content key with a key-encryption key
 * leased from the key cache. It then decrypts the index, using the whole header as additional
 * data. The descriptor and content key live in a PackageFile shared by the package and its
 * ItemReaders, so both are released only when the last of these goes. ItemReader::readAt splits a
 * range into blocks: cut blocks pass through a one-block cache, and whole blocks are read in
 * preadv runs or taken from the read-ahead; every block's tag is checked before the caller sees
 * it.
 */
#include "package.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <openssl/crypto.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "keycache.h"
#include "regularfile.h"

namespace hxk {

struct PackageFile {
    int fd = -1;
    uint64_t size = 0;
    Header header;
    Key key{};
    // The descriptor is closed and the content key is wiped when the last holder of the file goes.
    ~PackageFile() {
        if (fd >= 0) ::close(fd);
        OPENSSL_cleanse(key.data(), key.size());
    }
};

namespace {

// Loops until all n bytes at offset are read, retrying on EINTR. Hitting the end of the file early
// (r == 0) counts as failure, so a caller gets every byte or false.
bool preadAll(int fd, void* buf, size_t n, uint64_t offset) {
    auto p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

// Opens the file and reads its header (bytes: as read); fd < 0 on failure.
uint32_t openAndReadHeader(const std::string& path, int& fd, uint64_t& size, Header& h,
                           std::vector<uint8_t>& bytes) {
    uint32_t err = NDF_OK;
    fd = openRegularFile(path, size, err);
    if (fd < 0) return err;
    bytes.assign(kHeaderSize, 0);
    // A file shorter than the header is refused as badly formed before anything is read; otherwise
    // the header bytes are parsed against the file size.
    err = size < kHeaderSize                             ? uint32_t(NDF_ERR_BAD_FORMAT)
          : !preadAll(fd, bytes.data(), bytes.size(), 0) ? uint32_t(NDF_ERR_IO)
                                                         : parseHeader(bytes, size, h);
    // On any failure fd is closed and set to -1, so a caller only ever closes a descriptor that is
    // still open.
    if (err != NDF_OK) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

} // namespace

bool splitInnerPath(std::string_view path, std::string_view& folder, std::string_view& name) {
    // Needs a leading backslash and exactly one more. For example, "\a\b.txt" gives folder "a" and
    // name "b.txt", while "\a", "\\b" and "\a\b\c" are all refused.
    if (path.size() < 2 || path[0] != '\\') return false;
    path.remove_prefix(1);
    auto sep = path.find('\\');
    if (sep == std::string_view::npos) return false;
    folder = path.substr(0, sep);
    name = path.substr(sep + 1);
    return !folder.empty() && !name.empty() && name.find('\\') == std::string_view::npos;
}

uint32_t readHeader(const std::string& path, Header& out) {
    int fd = -1;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    uint32_t err = openAndReadHeader(path, fd, size, out, bytes);
    if (fd >= 0) ::close(fd);
    return err;
}

std::unique_ptr<Package> Package::open(const std::string& path, std::span<const uint8_t> password,
                                       uint32_t maxIterations, uint32_t& err) {
    // Shared so that ItemReaders opened later keep the descriptor and key alive after the Package
    // is gone.
    auto file = std::make_shared<PackageFile>();
    std::vector<uint8_t> headerBytes;
    err = openAndReadHeader(path, file->fd, file->size, file->header, headerBytes);
    if (err != NDF_OK) return nullptr;
    const Header& h = file->header;
    // The stored iteration count is checked against the caller's cap before any key derivation,
    // which bounds the derivation cost.
    if (h.iterations > maxIterations) {
        err = NDF_ERR_BAD_FORMAT;
        return nullptr;
    }
    const bool needsPassword = (h.flags & kFlagPassword) != 0;
    // A package that needs a password fails before any key work when none is given.
    if (needsPassword && password.empty()) {
        err = NDF_ERR_PASSWORD_NEEDED;
        return nullptr;
    }
    struct stat st {};
    // The device and inode, together with the header bytes and path, identify this file to the key
    // cache.
    if (::fstat(file->fd, &st) != 0) {
        err = NDF_ERR_IO;
        return nullptr;
    }
    // A package without a password wraps its key with the empty password. The key-encryption key comes
    // from the cache when this file was opened with this password before; the content key is unwrapped
    // and the index authenticated on every open all the same.
    const KeyFile keyFile{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), headerBytes,
                          path};
    KeyLease kek(keyFile, needsPassword ? password : std::span<const uint8_t>{}, h.salt, h.iterations);
    // A lease that could not be set up is reported as out of memory.
    if (!kek.ok()) {
        err = NDF_ERR_NO_MEMORY;
        return nullptr;
    }
    auto aad = wrapAad(h);
    // A wrong password shows up as a failed unwrap. It is reported as a wrong password only when
    // the package has one; otherwise it is an authentication failure.
    if (!gcmDecrypt(kek.key(), h.wrapNonce, aad, h.wrappedKey, file->key.data(), h.wrapTag)) {
        err = needsPassword ? NDF_ERR_WRONG_PASSWORD : NDF_ERR_AUTH_FAILED;
        return nullptr;
    }
    // Reached only after the unwrap succeeded, so the lease is confirmed only for a key that has
    // proved right.
    kek.confirm();
    // The index is authenticated together with the whole header.
    std::vector<uint8_t> cipher(h.indexSize + kTagSize);
    // The index is stored as indexSize bytes of ciphertext followed by its tag, starting at
    // indexOffset.
    if (!preadAll(file->fd, cipher.data(), cipher.size(), h.indexOffset)) {
        err = NDF_ERR_IO;
        return nullptr;
    }
    Tag tag{};
    std::memcpy(tag.data(), cipher.data() + h.indexSize, kTagSize);
    std::vector<uint8_t> plain(h.indexSize);
    // The raw header bytes are the additional data, so a change to any header byte makes this
    // check fail.
    if (!gcmDecrypt(file->key, h.indexNonce, headerBytes, std::span(cipher).first(h.indexSize), plain.data(),
                    tag)) {
        err = NDF_ERR_AUTH_FAILED;
        return nullptr;
    }
    std::unique_ptr<Package> pkg(new Package);
    err = parseIndex(plain, file->size, pkg->index_);
    // On failure the new Package is discarded, and the file is closed when its last shared_ptr
    // goes out of scope here.
    if (err != NDF_OK) return nullptr;
    pkg->file_ = std::move(file);
    return pkg;
}

Package::~Package() = default;

const Header& Package::header() const {
    return file_->header;
}

std::unique_ptr<ItemReader> Package::openItem(std::string_view innerPath, uint32_t& err) const {
    std::string_view folderName, name;
    if (!splitInnerPath(innerPath, folderName, name)) {
        err = NDF_ERR_NO_SUCH_ITEM;
        return nullptr;
    }
    if (const Folder* f = index_.folder(folderName)) {
        // Items are searched by name within the folder, and the first match wins; the reader keeps
        // its own copy of the Item.
        for (const auto& it : f->items)
            if (it.name == name) return std::make_unique<ItemReader>(file_, it);
    }
    err = NDF_ERR_NO_SUCH_ITEM;
    return nullptr;
}

namespace {

// Whole blocks are read by one system call per run of at most about this many bytes (the last block
// may pass it), and decrypted while they are still in the cache.
constexpr size_t kRunBytes = 128 * 1024;
// The most blocks one run can hold at the smallest block size. Each block takes two iovecs, its
// bytes and its tag, hence the check against IOV_MAX.
constexpr size_t kRunBlocks = kRunBytes / kMinBlockSize;
static_assert(2 * kRunBlocks <= IOV_MAX);

// After a partial read, the fully filled iovecs are skipped and the one cut partway is moved on.
// This changes the caller's array, which readRun rebuilds on every call.
bool preadvAll(int fd, iovec* iov, int count, uint64_t offset) {
    while (count > 0) {
        ssize_t r = ::preadv(fd, iov, count, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        offset += static_cast<uint64_t>(r);
        auto left = static_cast<size_t>(r);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

} // namespace

ItemReader::ItemReader(std::shared_ptr<const PackageFile> file, const Item& item)
    : file_(std::move(file)), item_(item), gcm_(file_->key) {}

ItemReader::~ItemReader() = default;

uint32_t ItemReader::plainLength(uint64_t block) const {
    // Every block has blockSize bytes except the last. For example, with size 10000 and blockSize
    // 4096, block 2 has 10000 - 8192 = 1808 bytes.
    return static_cast<uint32_t>(std::min<uint64_t>(item_.blockSize, item_.size - block * item_.blockSize));
}

uint64_t ItemReader::storedOffset(uint64_t block) const {
    // Each stored block is followed by its tag, so block b starts b * (blockSize + kTagSize) bytes
    // past dataOffset.
    return item_.dataOffset + block * (uint64_t(item_.blockSize) + kTagSize);
}

bool ItemReader::loadBlock(uint64_t block, uint32_t& err) {
    // The cached block is returned without any I/O.
    if (cached_ == static_cast<int64_t>(block)) return true;
    if (!gcm_.ok()) {
        err = NDF_ERR_NO_MEMORY;
        return false;
    }
    const uint32_t plainLen = plainLength(block);
    // The cache mark is cleared before block_ is overwritten, so a failure leaves no block marked
    // as cached.
    cached_ = -1;
    block_.resize(plainLen + kTagSize);
    if (!preadAll(file_->fd, block_.data(), block_.size(), storedOffset(block))) {
        err = NDF_ERR_IO;
        return false;
    }
    Tag tag{};
    std::memcpy(tag.data(), block_.data() + plainLen, kTagSize);
    // The additional data binds the header, item id, block index and length, so a block moved to
    // another place or another item fails authentication.
    auto aad = blockAad(file_->header, item_.id, block, plainLen);
    if (!gcm_.decrypt(blockNonce(item_.id, block), aad, block_.data(), plainLen, block_.data(), tag)) {
        err = NDF_ERR_AUTH_FAILED;
        return false;
    }
    cached_ = static_cast<int64_t>(block);
    return true;
}

bool ItemReader::readRun(uint64_t first, size_t count, uint8_t* out, uint32_t& err) {
    if (!gcm_.ok()) {
        err = NDF_ERR_NO_MEMORY;
        return false;
    }
    // Sized for the largest run; vector::resize never shrinks capacity, so after the first run no
    // reallocation happens.
    tags_.resize(kRunBlocks * kTagSize);
    iov_.resize(2 * kRunBlocks);
    uint8_t* p = out;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t len = plainLength(first + i);
        // Each block's plaintext goes straight to its place in out, and its tag goes into tags_,
        // matching the stored layout of block, tag, block, tag.
        iov_[2 * i] = {p, len};
        iov_[2 * i + 1] = {tags_.data() + i * kTagSize, kTagSize};
        p += len;
    }
    if (!preadvAll(file_->fd, iov_.data(), static_cast<int>(2 * count), storedOffset(first))) {
        err = NDF_ERR_IO;
        return false;
    }
    p = out;
    // Decryption happens in place in the caller's buffer after the whole run has been read. A
    // failure leaves out partly decrypted, and readAt then zeros the buffer.
    for (size_t i = 0; i < count; ++i) {
        const uint64_t block = first + i;
        const uint32_t len = plainLength(block);
        Tag tag{};
        std::memcpy(tag.data(), tags_.data() + i * kTagSize, kTagSize);
        auto aad = blockAad(file_->header, item_.id, block, len);
        if (!gcm_.decrypt(blockNonce(item_.id, block), aad, p, len, p, tag)) {
            err = NDF_ERR_AUTH_FAILED;
            return false;
        }
        p += len;
    }
    return true;
}

bool ItemReader::takeAhead(uint64_t block, uint8_t* out, uint32_t& err) {
    if (!gcm_.ok()) {
        err = NDF_ERR_NO_MEMORY;
        return false;
    }
    // The read-ahead hands over the stored block, its plaintext length followed by the tag; null
    // means err has been set.
    const uint8_t* stored = ahead_->take(err);
    if (!stored) return false;
    const uint32_t len = plainLength(block);
    Tag tag{};
    std::memcpy(tag.data(), stored + len, kTagSize);
    // A cut block is decrypted into block_. The cache mark is cleared first, so a failure leaves
    // nothing marked as cached.
    if (!out) {
        cached_ = -1;
        block_.resize(len + kTagSize);
        out = block_.data();
    }
    auto aad = blockAad(file_->header, item_.id, block, len);
    if (!gcm_.decrypt(blockNonce(item_.id, block), aad, stored, len, out, tag)) {
        err = NDF_ERR_AUTH_FAILED;
        return false;
    }
    if (out == block_.data()) cached_ = static_cast<int64_t>(block);
    // The read-ahead moves on only after the block has been authenticated.
    ahead_->advance();
    return true;
}

int64_t ItemReader::readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err) {
    // An offset at or past the end, or n of 0, returns 0 and leaves all state unchanged; otherwise
    // n is clipped to the bytes that remain.
    if (offset >= item_.size || n == 0) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, item_.size - offset));
    const uint64_t blocks = item_.blockCount();
    // A read that goes on where the last one ended has the blocks after it read ahead; any other is
    // served here alone.
    if (offset != readEnd_) {
        if (ahead_) ahead_->stop();
    } else if (!readsAhead()) {
        // Allocation uses nothrow, so if it fails, reads simply go on without a read-ahead.
        if (!ahead_)
            ahead_.reset(new (std::nothrow)
                             ReadAhead(file_->fd, item_.dataOffset, item_.blockSize, item_.size));
        // The read-ahead starts at the first block after this range. For example, with offset
        // 4096, n 8192 and blockSize 4096: (12288 + 4095) / 4096 = 3, so it starts at block 3, and
        // this read covers blocks 1 and 2.
        if (ahead_) ahead_->start((offset + n + item_.blockSize - 1) / item_.blockSize);
    }
    size_t done = 0;
    while (done < n) {
        const uint64_t pos = offset + done;
        const uint64_t block = pos / item_.blockSize;
        const size_t within = static_cast<size_t>(pos - block * item_.blockSize);
        const size_t len = plainLength(block);
        // A block is whole when the range starts exactly at the block and the bytes still wanted
        // hold all of it.
        const bool whole = within == 0 && n - done >= len;
        size_t take = 0;
        bool ok = false;
        const bool cached = cached_ == static_cast<int64_t>(block);
        // Blocks before the read-ahead are read here (those of the read that started it); a read-ahead
        // left behind is dropped.
        if (!cached && readsAhead() && ahead_->next() < block) ahead_->stop();
        // Runs stop before the read-ahead's next block, so those blocks are taken from the
        // read-ahead buffer instead.
        const uint64_t end = readsAhead() ? std::min(blocks, ahead_->next()) : blocks;
        if (!cached && readsAhead() && ahead_->next() == block) {
            ok = takeAhead(block, whole ? buf + done : nullptr, err);
            take = whole ? len : std::min(n - done, len - within);
            if (ok && !whole) std::memcpy(buf + done, block_.data() + within, take);
        } else if (whole) {
            size_t count = 1;
            take = len;
            // A run grows while it stays under kRunBlocks blocks and kRunBytes bytes, stays before
            // end, and the next block fits whole in what is still wanted.
            while (count < kRunBlocks && take < kRunBytes && block + count < end &&
                   n - done - take >= plainLength(block + count))
                take += plainLength(block + count++);
            ok = readRun(block, count, buf + done, err);
        } else {
            ok = loadBlock(block, err);
            take = std::min(n - done, len - within);
            if (ok) std::memcpy(buf + done, block_.data() + within, take);
        }
        if (!ok) {
            // Nothing unauthenticated reaches the caller; the next read starts afresh.
            std::memset(buf, 0, n);
            // UINT64_MAX matches no offset, so the next read is not treated as sequential.
            readEnd_ = UINT64_MAX;
            if (ahead_) ahead_->stop();
            return -1;
        }
        done += take;
    }
    // Recording where this read ended lets a read that starts here count as sequential.
    readEnd_ = offset + done;
    return static_cast<int64_t>(done);
}

} // namespace hxk
