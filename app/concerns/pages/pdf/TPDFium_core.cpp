// Registry of live interfaces, the once-only library initialisation, the factory and the free functions.
#include "TPDFiumObjects.h"

#include <QPdfDocument>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace tpdfium {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, Kind> live;
};

// Never destroyed: interfaces released during the process's exit still find it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::once_flag initFlag;
std::atomic<int> initCount = 0;

} // namespace

void registerLive(const void* ref, Kind kind) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live[ref] = kind;
}

void unregisterLive(const void* ref) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(ref);
}

std::optional<Kind> liveKind(const void* ref) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(ref);
    if (it == r.live.end()) return std::nullopt;
    return it->second;
}

bool isLive(const void* ref, Kind kind) {
    return liveKind(ref) == kind;
}

// Qt PDF initialises the library with its first document and tears it down after its last one; one
// document kept for the life of the process makes the initialisation happen exactly once.
void initLibraryOnce() {
    std::call_once(initFlag, [] {
        static QPdfDocument* keeper = new QPdfDocument;
        Q_UNUSED(keeper);
        ++initCount;
    });
}

int releaseAny(const void* ref) {
    const std::optional<Kind> kind = liveKind(ref);
    if (!kind) return -1;
    void* r = const_cast<void*>(ref);
    switch (*kind) {
    case Kind::Document: {
        auto typed = static_cast<TPDFiumRef>(r);
        return (*typed)->Release(typed);
    }
    case Kind::Page: {
        auto typed = static_cast<TPDFiumPageRef>(r);
        return (*typed)->Release(typed);
    }
    case Kind::Bitmap: {
        auto typed = static_cast<TPDFiumBitmapRef>(r);
        return (*typed)->Release(typed);
    }
    case Kind::Bookmark: {
        auto typed = static_cast<TPDFiumBookmarkRef>(r);
        return (*typed)->Release(typed);
    }
    case Kind::TextPage: {
        auto typed = static_cast<TPDFiumTextPageRef>(r);
        return (*typed)->Release(typed);
    }
    case Kind::Search: {
        auto typed = static_cast<TPDFiumSearchRef>(r);
        return (*typed)->Release(typed);
    }
    }
    return -1;
}

} // namespace tpdfium

int TPDFiumRelease(void* reference) {
    return tpdfium::releaseAny(reference);
}

int TPDFiumLiveObjects() {
    tpdfium::Registry& r = tpdfium::registry();
    std::lock_guard lock(r.mutex);
    return int(r.live.size());
}

int TPDFiumLibraryInitCount() {
    return tpdfium::initCount.load();
}
