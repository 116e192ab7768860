#include "readahead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include <unistd.h>

#include "NDFErrors.h"
#include "format.h"

namespace hxk {

namespace {

// One read of the thread covers about this many bytes (at least one block), and it reads up to about
// kAheadBytes (at least two reads) ahead of the reader.
constexpr size_t kSlotBytes = 128 * 1024;
constexpr size_t kAheadBytes = 512 * 1024;

// Reads up to n bytes at offset; the count read (short at the end of the file or on an error).
size_t preadUpTo(int fd, uint8_t* p, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

// How long the reader looks for a slot the thread is filling before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(50);

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

ReadAhead::ReadAhead(int fd, uint64_t dataOffset, uint32_t blockSize, uint64_t itemSize)
    : fd_(fd), dataOffset_(dataOffset), blockSize_(blockSize), itemSize_(itemSize),
      blocks_((itemSize + blockSize - 1) / blockSize), stride_(size_t(blockSize) + kTagSize),
      perSlot_(static_cast<uint32_t>(std::max<size_t>(1, kSlotBytes / blockSize))),
      slotBytes_(perSlot_ * stride_) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard l(m_);
        quit_ = true;
    }
    toThread_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t ReadAhead::storedOffset(uint64_t block) const {
    return dataOffset_ + block * stride_;
}

size_t ReadAhead::storedBytes(uint64_t first, uint32_t count) const {
    const uint64_t end = std::min(itemSize_, (first + count) * blockSize_);
    return static_cast<size_t>(end - first * blockSize_) + size_t(count) * kTagSize;
}

void ReadAhead::resetSlots() {
    ++generation_;
    for (size_t i = 0; i < slotCount_; ++i)
        slots_[i].state.store(State::Empty, std::memory_order_relaxed);
    full_ = false;
}

bool ReadAhead::start(uint64_t first) {
    if (first >= blocks_) {
        stop();
        return false;
    }
    if (!buffer_) {
        const size_t count = std::max<size_t>(2, kAheadBytes / (size_t(perSlot_) * blockSize_));
        buffer_.reset(new (std::nothrow) uint8_t[count * slotBytes_]);
        slots_.reset(new (std::nothrow) Slot[count]);
        if (!buffer_ || !slots_) {
            buffer_.reset();
            slots_.reset();
            return false;
        }
        slotCount_ = count;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&ReadAhead::run, this);
        } catch (...) {
            return false;
        }
    }
    {
        std::lock_guard l(m_);
        resetSlots();
        fillBlock_ = first;
        fillSlot_ = 0;
        wanted_ = true;
    }
    toThread_.notify_one();
    running_ = true;
    next_ = first;
    takeSlot_ = 0;
    takeIndex_ = 0;
    return true;
}

void ReadAhead::stop() {
    if (!running_) return;
    std::lock_guard l(m_);
    resetSlots();
    wanted_ = false;
    running_ = false;
}

const uint8_t* ReadAhead::take(uint32_t& err) {
    Slot& s = slots_[takeSlot_];
    if (takeIndex_ == 0 && s.state.load(std::memory_order_acquire) != State::Ready) {
        // The thread is most often a few microseconds from done: looking again for a while is cheaper
        // than sleeping and being woken.
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (int i = 1; s.state.load(std::memory_order_acquire) != State::Ready; ++i) {
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
                std::unique_lock l(m_);
                toReader_.wait(l, [&] { return s.state.load(std::memory_order_relaxed) == State::Ready; });
                break;
            }
            spinPause();
        }
    }
    if (takeIndex_ >= s.good) {
        err = NDF_ERR_IO;
        return nullptr;
    }
    return buffer_.get() + takeSlot_ * slotBytes_ + takeIndex_ * stride_;
}

void ReadAhead::advance() {
    ++next_;
    if (++takeIndex_ < slots_[takeSlot_].count) return;
    bool wake = false;
    {
        std::lock_guard l(m_);
        slots_[takeSlot_].state.store(State::Empty, std::memory_order_relaxed);
        // A thread that found the ring full is woken once half of it is free, not for every slot.
        if (full_) {
            size_t empty = 0;
            for (size_t i = 0; i < slotCount_; ++i)
                empty += slots_[i].state.load(std::memory_order_relaxed) == State::Empty;
            if (empty >= (slotCount_ + 1) / 2) {
                full_ = false;
                wake = true;
            }
        }
    }
    if (wake) toThread_.notify_one();
    takeIndex_ = 0;
    takeSlot_ = (takeSlot_ + 1) % slotCount_;
}

void ReadAhead::run() {
    std::unique_lock l(m_);
    for (;;) {
        if (quit_) return;
        if (!wanted_ || fillBlock_ >= blocks_) {
            toThread_.wait(l);
            continue;
        }
        if (slots_[fillSlot_].state.load(std::memory_order_relaxed) != State::Empty) {
            full_ = true;
            toThread_.wait(l, [&] { return quit_ || !full_; });
            continue;
        }
        const size_t index = fillSlot_;
        const uint64_t first = fillBlock_;
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(perSlot_, blocks_ - first));
        const uint64_t generation = generation_;
        slots_[index].state.store(State::Filling, std::memory_order_relaxed);
        l.unlock();
        const size_t want = storedBytes(first, count);
        const size_t got = preadUpTo(fd_, buffer_.get() + index * slotBytes_, want, storedOffset(first));
        l.lock();
        // Read for a place the reader has left: the slot was emptied with the others.
        if (generation != generation_) continue;
        Slot& s = slots_[index];
        s.first = first;
        s.count = count;
        s.good = got == want ? count : static_cast<uint32_t>(got / stride_);
        s.state.store(State::Ready, std::memory_order_release);
        fillBlock_ += count;
        fillSlot_ = (index + 1) % slotCount_;
        // Nothing is read past a failure; the reader meets it at the first block not read whole.
        if (s.good < count) wanted_ = false;
        toReader_.notify_one();
    }
}

} // namespace hxk
