/*
 * Puts two kinds of byte source behind the Source interface, a package item read through an
 * ItemReader and a plain file read with pread, and hands either one to FFmpeg as an AVIOContext.
 * The context's read and seek callbacks keep the position in Source::pos_. Seek only moves that
 * position, and each read calls readAt at it and then advances it by the count. A failed read is
 * kept in lastError_ as an NDF code, while FFmpeg sees only EIO. ItemSource retries a read that
 * failed authentication block by block, so damaged blocks read as zeros instead of ending
 * playback.
 */
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NDFErrors.h"
#include "package.h"
#include "log.h"
#include "regularfile.h"

namespace hxk::media {

namespace {

constexpr int kAvioBufferSize = 64 * 1024;

class ItemSource final : public Source {
  public:
    explicit ItemSource(std::unique_ptr<ItemReader> r) : reader_(std::move(r)) {}
    uint64_t size() const override { return reader_->size(); }
    int64_t readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err) override {
        const int64_t got = reader_->readAt(offset, buf, n, err);
        // Only an authentication failure gets the slower block-by-block retry. A success, or any
        // other error, passes through just as the reader returned it.
        if (got >= 0 || err != NDF_ERR_AUTH_FAILED) return got;
        return readAroundDamage(offset, buf, n, err);
    }

  private:
    // Block by block: a block that fails authentication becomes zeros; any other failure stays one.
    int64_t readAroundDamage(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err) {
        const uint64_t block = reader_->blockSize();
        // Clamped to what remains of the item, so the count returned covers only bytes inside it.
        n = static_cast<size_t>(std::min<uint64_t>(n, size() - offset));
        size_t done = 0;
        while (done < n) {
            const uint64_t pos = offset + done;
            // Each read stays inside one block, so a failed check zeros only that block's share.
            // For example, with a 4096-byte block and pos 5000, the read takes at most 4096 - 904
            // = 3192 bytes.
            const size_t len = static_cast<size_t>(std::min<uint64_t>(n - done, block - pos % block));
            uint32_t e = 0;
            if (reader_->readAt(pos, buf + done, len, e) < 0) {
                if (e != NDF_ERR_AUTH_FAILED) {
                    err = e;
                    return -1;
                }
                std::memset(buf + done, 0, len);
                // Logged once per source, so a badly damaged item does not flood the log. The
                // offset logged is the start of the failing block.
                if (!damageLogged_) {
                    damageLogged_ = true;
                    logLinef(LogLevel::Warning,
                             "a block of the item failed its check at byte %llu: played over as nothing",
                             static_cast<unsigned long long>(pos - pos % block));
                }
            }
            done += len;
        }
        return static_cast<int64_t>(done);
    }

    std::unique_ptr<ItemReader> reader_;
    bool damageLogged_ = false;
};

class FileSource final : public Source {
  public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    int64_t readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err) override {
        for (;;) {
            ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
            // A positive count is returned as is. Zero means the end only when nothing was asked
            // or the offset is at or past the size recorded at open. An early zero means the file
            // shrank and falls through to NDF_ERR_IO.
            if (r > 0 || (r == 0 && (n == 0 || offset >= size_))) return r;
            // A read interrupted by a signal is retried at the same offset.
            if (r < 0 && errno == EINTR) continue;
            err = NDF_ERR_IO; // an I/O failure, or the file was cut shorter since it was opened
            return -1;
        }
    }

  private:
    int fd_;
    uint64_t size_;
};

} // namespace

// Callbacks of the AVIOContext; opaque is the Source.
class AvioAdapter {
  public:
    static int read(void* opaque, uint8_t* buf, int n) {
        auto* s = static_cast<Source*>(opaque);
        if (n <= 0) return 0;
        uint32_t err = 0;
        int64_t got = s->readAt(s->pos_, buf, static_cast<size_t>(n), err);
        if (got < 0) {
            // The NDF code is kept for lastError() and takeError(). A reader that set no code is
            // recorded as NDF_ERR_IO.
            s->lastError_ = err ? err : uint32_t(NDF_ERR_IO);
            return AVERROR(EIO);
        }
        // Zero bytes is reported to FFmpeg as the end of the stream; pos_ stays where it was.
        if (got == 0) return AVERROR_EOF;
        s->pos_ += static_cast<uint64_t>(got);
        return static_cast<int>(got);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* s = static_cast<Source*>(opaque);
        const int64_t size = static_cast<int64_t>(s->size());
        int64_t target;
        // AVSEEK_FORCE is masked off, so a forced seek is handled like a plain one.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<int64_t>(s->pos_) + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // A negative target is refused. A target past the end is accepted: only pos_ moves, and a
        // later read decides what is there.
        if (target < 0) return AVERROR(EINVAL);
        s->pos_ = static_cast<uint64_t>(target);
        return target;
    }
};

std::unique_ptr<Source> openItemSource(const Package& package, const std::string& innerPath, uint32_t& err) {
    auto reader = package.openItem(innerPath, err);
    if (!reader) return nullptr;
    return std::make_unique<ItemSource>(std::move(reader));
}

std::unique_ptr<Source> openFileSource(const std::string& path, uint32_t& err) {
    uint64_t size = 0;
    int fd = openRegularFile(path, size, err);
    if (fd < 0) return nullptr;
    return std::make_unique<FileSource>(fd, size);
}

AvPtr<AVIOContext> makeAvio(Source& source) {
    auto* buf = static_cast<uint8_t*>(av_malloc(kAvioBufferSize));
    if (!buf) return nullptr;
    // Write flag 0 and no write callback, so the context only reads. Once the context exists it
    // owns buf, which is why buf is freed here only when allocation of the context fails.
    AVIOContext* ctx =
        avio_alloc_context(buf, kAvioBufferSize, 0, &source, &AvioAdapter::read, nullptr, &AvioAdapter::seek);
    if (!ctx) {
        av_free(buf);
        return nullptr;
    }
    // Marked seekable, so demuxers use AvioAdapter::seek rather than reading through to a
    // position.
    ctx->seekable = AVIO_SEEKABLE_NORMAL;
    return AvPtr<AVIOContext>(ctx);
}

} // namespace hxk::media
