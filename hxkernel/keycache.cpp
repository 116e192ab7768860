#include "keycache.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <openssl/crypto.h>

#include <sys/mman.h>

namespace hxk {
namespace {

using Id = std::array<uint8_t, 32>;
constexpr size_t kSlots = 8;

struct Slot {
    Id id;
    Id pathTag; // of the path the key was derived for
    Key key;
    uint64_t lastUse; // 0: empty
};

// Everything secret of the cache, in one page of its own: locked in memory where the limit allows, left
// out of core dumps, wiped on eviction and at exit.
struct Secrets {
    std::array<uint8_t, 32> idKey;
    Slot slots[kSlots];
};
static_assert(sizeof(Secrets) <= 4096);

std::atomic<uint64_t> g_derivations{0};

bool sameId(const Id& a, const Id& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

class Cache {
  public:
    // Made on first use and never destroyed (threads may still open packages while the process ends);
    // its secrets are wiped at exit.
    static Cache& get() {
        static Cache* cache = [] {
            auto* c = new Cache;
            std::atexit([] { get().wipe(); });
            return c;
        }();
        return *cache;
    }

    // The id of the file and password, and the watch of the open (known to forget() until end()). False
    // when the cache is off (no memory or randomness for it, or the process is ending).
    bool begin(const KeyFile& file, std::span<const uint8_t> password, Id& id, KeyWatch& watch) {
        std::lock_guard lock(mutex_);
        if (!s_) return false;
        const uint64_t where[2] = {file.device, file.inode};
        const std::span<const uint8_t> whereBytes(reinterpret_cast<const uint8_t*>(where), sizeof where);
        // The header has a fixed size, so the pieces cannot run into one another.
        if (!hmacSha256(s_->idKey, {whereBytes, file.header, password}, id) ||
            !tagOf(file.path, watch.pathTag))
            return false;
        watches_.push_back(&watch);
        return true;
    }

    void end(KeyWatch& watch) {
        std::lock_guard lock(mutex_);
        std::erase(watches_, &watch);
    }

    // Wipes the keys of path, and marks the opens of it under way so that they keep none.
    void forget(std::string_view path) {
        std::lock_guard lock(mutex_);
        Id tag{};
        if (!s_ || !tagOf(path, tag)) return;
        for (Slot& slot : s_->slots)
            if (slot.lastUse != 0 && sameId(slot.pathTag, tag)) OPENSSL_cleanse(&slot, sizeof slot);
        for (KeyWatch* watch : watches_)
            if (sameId(watch->pathTag, tag)) watch->forgotten = true;
    }

    int kept(std::string_view path) {
        std::lock_guard lock(mutex_);
        Id tag{};
        if (!s_ || !tagOf(path, tag)) return 0;
        return static_cast<int>(
            std::count_if(std::begin(s_->slots), std::end(s_->slots),
                          [&](const Slot& slot) { return slot.lastUse != 0 && sameId(slot.pathTag, tag); }));
    }

    // True with the key copied out when the cache holds it. Otherwise the caller derives it and must
    // call release(id, ...) afterwards; while it does, callers with the same id wait here.
    bool findOrClaim(const Id& id, Key& out) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!s_) break;
            for (Slot& slot : s_->slots) {
                if (slot.lastUse != 0 && sameId(slot.id, id)) {
                    slot.lastUse = ++clock_;
                    out = slot.key;
                    return true;
                }
            }
            if (std::none_of(deriving_.begin(), deriving_.end(), [&](const Id& d) { return sameId(d, id); }))
                break;
            changed_.wait(lock);
        }
        deriving_.push_back(id);
        return false;
    }

    // Ends a claim; keep: the derived key, confirmed, to be kept (the least recently used one out) unless
    // its package was forgotten meanwhile.
    void release(const Id& id, const Key* keep, const KeyWatch& watch) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(deriving_, [&](const Id& d) { return sameId(d, id); });
            if (keep && s_ && !watch.forgotten) {
                Slot* target =
                    std::min_element(std::begin(s_->slots), std::end(s_->slots),
                                     [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
                OPENSSL_cleanse(target, sizeof *target);
                target->id = id;
                target->pathTag = watch.pathTag;
                target->key = *keep;
                target->lastUse = ++clock_;
            }
        }
        changed_.notify_all();
    }

  private:
    Cache() {
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        // Both may fail (the locked-memory limit, an old kernel); the cache works without them.
        (void)::mlock(page, 4096);
        (void)::madvise(page, 4096, MADV_DONTDUMP);
        auto* s = static_cast<Secrets*>(page);
        if (!randomBytes(s->idKey)) {
            ::munmap(page, 4096);
            return;
        }
        s_ = s;
    }

    // Under mutex_.
    bool tagOf(std::string_view path, Id& tag) {
        return hmacSha256(s_->idKey, {{reinterpret_cast<const uint8_t*>(path.data()), path.size()}}, tag);
    }

    void wipe() {
        std::lock_guard lock(mutex_);
        if (!s_) return;
        OPENSSL_cleanse(s_, sizeof *s_);
        s_ = nullptr; // the page stays mapped and locked: a thread may still read a copy it made
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Secrets* s_ = nullptr;
    uint64_t clock_ = 0;
    std::vector<Id> deriving_;
    std::vector<KeyWatch*> watches_; // of the opens under way
};

} // namespace

KeyLease::KeyLease(const KeyFile& file, std::span<const uint8_t> password, std::span<const uint8_t> salt,
                   uint32_t iterations) {
    Cache& cache = Cache::get();
    if (cache.begin(file, password, id_, watch_)) {
        watched_ = true;
        if (cache.findOrClaim(id_, key_)) {
            ok_ = true;
            return;
        }
        claimed_ = true;
    }
    g_derivations.fetch_add(1, std::memory_order_relaxed);
    ok_ = deriveKey(password, salt, iterations, key_);
}

KeyLease::~KeyLease() {
    if (claimed_) Cache::get().release(id_, nullptr, watch_);
    if (watched_) Cache::get().end(watch_);
    OPENSSL_cleanse(key_.data(), key_.size());
    OPENSSL_cleanse(id_.data(), id_.size());
}

void KeyLease::confirm() {
    if (!claimed_ || !ok_) return;
    claimed_ = false;
    Cache::get().release(id_, &key_, watch_);
}

void forgetKeys(std::string_view path) {
    Cache::get().forget(path);
}

int keptKeyCount(std::string_view path) {
    return Cache::get().kept(path);
}

uint64_t keyDerivationCount() {
    return g_derivations.load(std::memory_order_relaxed);
}

} // namespace hxk
