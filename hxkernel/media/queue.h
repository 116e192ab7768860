// Bounded packet queue between the demux thread and one decoder thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "avptr.h"

namespace hxk::media {

struct QueueItem {
    enum Kind { Packet, Flush, End } kind = Packet;
    AvPtr<AVPacket> packet; // Packet only
    int serial = 0;         // seek generation the item belongs to
    int64_t target = 0;     // Flush: the seek target in microseconds of media time
};

class PacketQueue {
  public:
    PacketQueue(size_t maxItems, size_t maxBytes) : maxItems_(maxItems), maxBytes_(maxBytes) {}

    // Demux thread. Waits while the queue is full; markers are never held back. False when the
    // queue was aborted or cancel() became true (checked whenever wake() is called).
    bool push(QueueItem item, const std::function<bool()>& cancel) {
        std::unique_lock lock(m_);
        if (item.kind == QueueItem::Packet) {
            cv_.wait(lock, [&] { return abort_ || cancel() || !full(); });
            if (abort_ || cancel()) return false;
            bytes_ += static_cast<size_t>(item.packet->size);
        }
        items_.push_back(std::move(item));
        cv_.notify_all();
        return true;
    }

    // Decoder thread. Waits for an item; false once aborted.
    bool pop(QueueItem& out) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return abort_ || !items_.empty(); });
        if (abort_) return false;
        out = std::move(items_.front());
        items_.pop_front();
        if (out.kind == QueueItem::Packet) bytes_ -= static_cast<size_t>(out.packet->size);
        cv_.notify_all();
        return true;
    }

    void clear() {
        std::lock_guard lock(m_);
        items_.clear();
        bytes_ = 0;
        cv_.notify_all();
    }
    void abort() {
        std::lock_guard lock(m_);
        abort_ = true;
        cv_.notify_all();
    }
    // Makes waiting pushers look at their cancel condition again.
    void wake() {
        std::lock_guard lock(m_);
        cv_.notify_all();
    }

  private:
    bool full() const { return items_.size() >= maxItems_ || bytes_ >= maxBytes_; }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QueueItem> items_;
    size_t bytes_ = 0;
    const size_t maxItems_;
    const size_t maxBytes_;
    bool abort_ = false;
};

} // namespace hxk::media
