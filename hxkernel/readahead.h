// Reading an item's stored blocks ahead, for a reader that goes through them in order: a thread of its
// own copies the next runs of blocks out of the file (the page cache) while the reader decrypts the ones
// before. Inside libHXKernel (not exported); used by hxk::ItemReader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hxk {

// One per item reader. Every call but the constructor's comes from the reader's thread, one at a time;
// the buffer and the thread are made on the first start() and the thread is joined by the destructor.
// The bytes are handed over as stored (ciphertext and tag): authenticating them stays with the reader.
class ReadAhead {
  public:
    // The item's blocks of blockSize bytes (the last may be shorter) lie from dataOffset in fd, each
    // followed by its tag; fd stays open for the life of this object.
    ReadAhead(int fd, uint64_t dataOffset, uint32_t blockSize, uint64_t itemSize);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads ahead from block first on, dropping what was read for another place. False (and not running)
    // when first is past the end or the buffer or thread cannot be had: the reader reads for itself.
    bool start(uint64_t first);
    // Drops what was read ahead; the thread waits for the next start().
    void stop();
    bool running() const { return running_; }
    // The block the reader takes next; meaningful while running.
    uint64_t next() const { return next_; }
    // The stored bytes of block next() (its plaintext length, then the 16-byte tag), waited for. Null
    // with err = NDF_ERR_IO when they could not be read (an I/O error, a file cut shorter). Valid until
    // advance() or stop().
    const uint8_t* take(uint32_t& err);
    // Done with the block take() gave; next() moves on.
    void advance();
    // Bytes of the buffer (0 before the first start()): for the tests.
    size_t bufferBytes() const { return slotCount_ * slotBytes_; }

  private:
    enum class State { Empty, Filling, Ready };
    struct Slot {
        std::atomic<State> state{State::Empty}; // changed under m_; the reader may look without it
        uint64_t first = 0;                     // its first block
        uint32_t count = 0;                     // blocks in it
        uint32_t good = 0;                      // blocks read whole; the one after them failed
    };
    void run();
    void resetSlots(); // m_ held
    uint64_t storedOffset(uint64_t block) const;
    size_t storedBytes(uint64_t first, uint32_t count) const;

    const int fd_;
    const uint64_t dataOffset_;
    const uint32_t blockSize_;
    const uint64_t itemSize_;
    const uint64_t blocks_;
    const size_t stride_;    // a stored block: its bytes and its tag
    const uint32_t perSlot_; // blocks per slot: one read of the thread
    const size_t slotBytes_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<Slot[]> slots_; // a ring over buffer_
    size_t slotCount_ = 0;

    std::mutex m_;
    std::condition_variable toThread_, toReader_;
    // Under m_.
    bool quit_ = false;
    bool wanted_ = false;     // the thread reads while set
    bool full_ = false;       // the thread waits for half the ring to be taken
    uint64_t generation_ = 0; // bumped by start() and stop(): a read begun before them is dropped
    uint64_t fillBlock_ = 0;  // the next block the thread reads
    size_t fillSlot_ = 0;
    std::thread thread_;

    // The reader's side.
    bool running_ = false;
    uint64_t next_ = 0;
    size_t takeSlot_ = 0;
    uint32_t takeIndex_ = 0; // within the slot
};

} // namespace hxk
