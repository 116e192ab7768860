// Byte sources of the media player: a package item or a plain file, each behind a seekable
// AVIOContext. The demuxer reaches nothing else: no protocol is ever opened by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "avptr.h"

namespace hxk {
class Package;
class ItemReader;
} // namespace hxk

namespace hxk::media {

// Random-access reader; used by one thread at a time.
class Source {
  public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Copies up to n bytes from offset. Count (0 at the end) or -1 with err set. A file that became shorter
    // than its size is a failure (NDF_ERR_IO), not the end.
    virtual int64_t readAt(uint64_t offset, uint8_t* buf, size_t n, uint32_t& err) = 0;
    // The last read failure (a kernel/NDFErrors.h code), 0 when none.
    uint32_t lastError() const { return lastError_; }
    // The last read failure, forgotten (a seek may read again).
    uint32_t takeError() { return std::exchange(lastError_, 0u); }

  private:
    friend class AvioAdapter;
    uint64_t pos_ = 0;
    uint32_t lastError_ = 0;
};

// The item at innerPath ("\public\name") of an opened package. Null with err set. A block that fails
// authentication (a changed byte) reads as zeros, logged once: the demuxer skips to the next packet it
// finds, as players do with damaged media, instead of taking the damage for the end.
std::unique_ptr<Source> openItemSource(const Package& package, const std::string& innerPath, uint32_t& err);
// A regular file; devices, pipes and folders are refused. Null with err set.
std::unique_ptr<Source> openFileSource(const std::string& path, uint32_t& err);

// An AVIOContext reading from source (which must outlive it), seekable, AVSEEK_SIZE answered.
AvPtr<AVIOContext> makeAvio(Source& source);

} // namespace hxk::media
