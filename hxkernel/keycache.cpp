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

    // False when the cache is off (no memory or randomness for it, or the process is ending).
    bool makeId(const KeyFile& file, std::span<const uint8_t> password, Id& id) {
        std::lock_guard lock(mutex_);
        if (!s_) return false;
        const uint64_t where[2] = {file.device, file.inode};
        const std::span<const uint8_t> whereBytes(reinterpret_cast<const uint8_t*>(where), sizeof where);
        // The header has a fixed size, so the pieces cannot run into one another.
        return hmacSha256(s_->idKey, {whereBytes, file.header, password}, id);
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

    // Ends a claim; keep: the derived key, confirmed, to be kept (the least recently used one out).
    void release(const Id& id, const Key* keep) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(deriving_, [&](const Id& d) { return sameId(d, id); });
            if (keep && s_) {
                Slot* target =
                    std::min_element(std::begin(s_->slots), std::end(s_->slots),
                                     [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
                OPENSSL_cleanse(target, sizeof *target);
                target->id = id;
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
};

} // namespace

KeyLease::KeyLease(const KeyFile& file, std::span<const uint8_t> password, std::span<const uint8_t> salt,
                   uint32_t iterations) {
    Cache& cache = Cache::get();
    if (cache.makeId(file, password, id_)) {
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
    if (claimed_) Cache::get().release(id_, nullptr);
    OPENSSL_cleanse(key_.data(), key_.size());
    OPENSSL_cleanse(id_.data(), id_.size());
}

void KeyLease::confirm() {
    if (!claimed_ || !ok_) return;
    claimed_ = false;
    Cache::get().release(id_, &key_);
}

uint64_t keyDerivationCount() {
    return g_derivations.load(std::memory_order_relaxed);
}

} // namespace hxk
