// The exported package-access calls over hxk::Package.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "NDFPackage.h"
#include "crypto.h"
#include "keycache.h"
#include "lasterror.h"
#include "package.h"

// A folder listing cursor. folder points into the package's index, and next is the position of the
// item that the next NDF_FindNextFile returns; the cursor lives as long as its package.
struct NDFFind {
    const hxk::Folder* folder = nullptr;
    size_t next = 0;
};

// The package handle. Find cursors are stored in finds so that they are freed together with the
// package, and findsMutex guards that vector because searches may start on several threads.
struct NDFPackage {
    std::unique_ptr<hxk::Package> package;
    std::mutex findsMutex;
    std::vector<std::unique_ptr<NDFFind>> finds; // owned here, freed by NDF_Close
};

// An open item. position is where the next NDF_ReadFile continues, and only a successful read
// advances it.
struct NDFItem {
    std::unique_ptr<hxk::ItemReader> reader;
    uint64_t position = 0;
};

namespace {

// The last error is per thread, so a failure on one thread never overwrites the code that another
// thread reads with NDF_GetLastError.
thread_local uint32_t t_lastError = 0;

// Live handles with their kind, so that a stale pointer, or one of another kind, is refused
// instead of followed.
enum class Kind { Package, Item };
std::mutex g_handlesMutex;
// Maps each live package or item handle to its kind; a handle passes only when it is present with
// the expected kind.
std::unordered_map<const void*, Kind> g_handles;

void track(const void* h, Kind kind) {
    std::lock_guard lock(g_handlesMutex);
    g_handles.emplace(h, kind);
}
// The removal and the check happen under one lock, and success is reported, so a second close of
// the same handle, or a close under the other kind, does nothing.
bool untrack(const void* h, Kind kind) {
    std::lock_guard lock(g_handlesMutex);
    auto it = g_handles.find(h);
    if (it == g_handles.end() || it->second != kind) return false;
    g_handles.erase(it);
    return true;
}
bool isLive(const void* h, Kind kind) {
    std::lock_guard lock(g_handlesMutex);
    auto it = g_handles.find(h);
    return it != g_handles.end() && it->second == kind;
}
// These overloads let the handle's type choose the kind that is expected.
bool isLive(HNDFPACKAGE h) {
    return isLive(h, Kind::Package);
}
bool isLive(HNDFFILE h) {
    return isLive(h, Kind::Item);
}

// Sets the thread's last error and returns the value that marks failure for the caller, which
// differs by call: 0, -1, null or the code itself.
template <typename T> T fail(uint32_t code, T value) {
    t_lastError = code;
    return value;
}

// "\folder\*.*" -> "folder".
bool folderOfPattern(std::string_view pattern, std::string_view& folder) {
    // Only a pattern of the form \folder\*.* is accepted; any other final name is refused.
    std::string_view name;
    return hxk::splitInnerPath(pattern, folder, name) && name == "*.*";
}

void fillFindData(const hxk::Item& it, NDF_FIND_DATA* d) {
    // The name is cut to one byte less than the field and the rest is zeroed, so cFileName always
    // ends in a nul.
    std::memset(d->cFileName, 0, sizeof d->cFileName);
    std::memcpy(d->cFileName, it.name.data(), std::min(it.name.size(), sizeof d->cFileName - 1));
    d->nFileType = it.type;
    d->dwFileAttributes = it.attributes;
    d->nFileSize = static_cast<int64_t>(it.size);
    d->nFileDataOffset = static_cast<int64_t>(it.dataOffset);
    d->nThumbSize = it.thumbSize;
    std::memset(d->padding, 0, sizeof d->padding);
    // nIndexOffset carries the item's id.
    d->nIndexOffset = it.id;
}

} // namespace

// The player calls store their errors in the same thread-local slot, so NDF_GetLastError reports
// failures from both sets of calls.
void hxk::setLastError(uint32_t code) {
    t_lastError = code;
}

extern "C" {

// Only the plain header is read, so no password is needed; on failure it returns 0 with the last
// error set.
int NDF_GetDrmFileType(const char* szPath) {
    if (!szPath) return fail(NDF_ERR_BAD_ARGUMENT, 0);
    hxk::Header h;
    uint32_t err = hxk::readHeader(szPath, h);
    if (err != NDF_OK) return fail(err, 0);
    return h.kind;
}

int NDF_GetPlayerConfig(const char* szPath, NDF_PLAYER_CONFIG* pConfig) {
    if (!szPath || !pConfig) return fail(NDF_ERR_BAD_ARGUMENT, int(NDF_ERR_BAD_ARGUMENT));
    hxk::Header h;
    uint32_t err = hxk::readHeader(szPath, h);
    if (err != NDF_OK) return fail(err, int(err));
    *pConfig = h.config;
    return 0;
}

int NDF_IsExistPassword(const char* szPath) {
    if (!szPath) return fail(NDF_ERR_BAD_ARGUMENT, -1);
    hxk::Header h;
    uint32_t err = hxk::readHeader(szPath, h);
    if (err != NDF_OK) return fail(err, -1);
    return (h.flags & hxk::kFlagPassword) ? 1 : 0;
}

HNDFPACKAGE NDF_Open(const char* szPath, const unsigned char* pPassword, int pwLen) {
    // A positive length needs a buffer. A null password with length 0 becomes an empty span.
    if (!szPath || pwLen < 0 || (pwLen > 0 && !pPassword)) return fail(NDF_ERR_BAD_ARGUMENT, nullptr);
    uint32_t err = NDF_OK;
    std::span<const uint8_t> pw(pPassword, pPassword ? static_cast<size_t>(pwLen) : 0);
    auto pkg = hxk::Package::open(szPath, pw, hxk::kMaxIterations, err);
    if (!pkg) return fail(err, nullptr);
    auto* h = new NDFPackage;
    h->package = std::move(pkg);
    track(h, Kind::Package);
    return h;
}

void NDF_ForgetKeys(const char* szPath) {
    if (szPath) hxk::forgetKeys(szPath);
}

int NDF_DebugKeptKeyCount(const char* szPath) {
    return szPath ? hxk::keptKeyCount(szPath) : 0;
}

void NDF_Close(HNDFPACKAGE hPackage) {
    // Only a tracked package handle is deleted, together with its find cursors. Item readers share
    // the opened file and keep it open, but NDF_ReadFile refuses them once their package handle is
    // gone.
    if (!hPackage || !untrack(hPackage, Kind::Package)) return;
    delete hPackage;
}

HNDFFIND NDF_FindFirstFile(HNDFPACKAGE hPackage, const char* szPattern, NDF_FIND_DATA* pData) {
    std::string_view folderName;
    if (!isLive(hPackage) || !szPattern || !pData || !folderOfPattern(szPattern, folderName))
        return fail(NDF_ERR_BAD_ARGUMENT, nullptr);
    const hxk::Folder* folder = hPackage->package->index().folder(folderName);
    // An empty folder is refused in the same way as a missing one.
    if (!folder || folder->items.empty()) return fail(NDF_ERR_NO_SUCH_ITEM, nullptr);
    // The first item comes back with the handle, so the cursor starts at 1.
    fillFindData(folder->items.front(), pData);
    auto find = std::make_unique<NDFFind>();
    find->folder = folder;
    find->next = 1;
    std::lock_guard lock(hPackage->findsMutex);
    hPackage->finds.push_back(std::move(find));
    return hPackage->finds.back().get();
}

unsigned char NDF_FindNextFile(HNDFPACKAGE hPackage, HNDFFIND hFind, NDF_FIND_DATA* pData) {
    if (!isLive(hPackage) || !hFind || !pData) return fail(NDF_ERR_BAD_ARGUMENT, 0);
    {
        std::lock_guard lock(hPackage->findsMutex);
        // The cursor must be one of this package's own; a cursor from another package, or one
        // already freed, is refused.
        auto owned = std::any_of(hPackage->finds.begin(), hPackage->finds.end(),
                                 [hFind](const auto& f) { return f.get() == hFind; });
        if (!owned) return fail(NDF_ERR_BAD_ARGUMENT, 0);
    }
    // After the last item, every further call returns 0 with NDF_ERR_NO_SUCH_ITEM.
    if (hFind->next >= hFind->folder->items.size()) return fail(NDF_ERR_NO_SUCH_ITEM, 0);
    fillFindData(hFind->folder->items[hFind->next++], pData);
    return 1;
}

HNDFFILE NDF_OpenFile(HNDFPACKAGE hPackage, const char* szInnerPath) {
    if (!isLive(hPackage) || !szInnerPath) return fail(NDF_ERR_BAD_ARGUMENT, nullptr);
    uint32_t err = NDF_OK;
    auto reader = hPackage->package->openItem(szInnerPath, err);
    if (!reader) return fail(err, nullptr);
    auto* item = new NDFItem;
    item->reader = std::move(reader);
    track(item, Kind::Item);
    return item;
}

int NDF_ReadFile(HNDFPACKAGE hPackage, HNDFFILE hFile, unsigned char* pBuffer, int64_t* pLength) {
    if (!isLive(hPackage) || !isLive(hFile) || !pLength)
        return fail(NDF_ERR_BAD_ARGUMENT, int(NDF_ERR_BAD_ARGUMENT));
    // A null buffer only asks for the item's size, which is written to *pLength; the position does
    // not move.
    if (!pBuffer) {
        *pLength = static_cast<int64_t>(hFile->reader->size());
        return 0;
    }
    if (*pLength < 0) return fail(NDF_ERR_BAD_ARGUMENT, int(NDF_ERR_BAD_ARGUMENT));
    uint32_t err = NDF_OK;
    // Each read continues from the handle's position, so consecutive calls walk through the item
    // sequentially, which lets the reader read ahead. At the end, got is 0, and the call returns 0
    // with *pLength set to 0.
    int64_t got = hFile->reader->readAt(hFile->position, pBuffer, static_cast<size_t>(*pLength), err);
    // On failure the position stays where it was and *pLength is zeroed.
    if (got < 0) {
        *pLength = 0;
        return fail(err, int(err));
    }
    hFile->position += static_cast<uint64_t>(got);
    *pLength = got;
    return 0;
}

uint32_t NDF_GetFileEncryptBlockSize(HNDFPACKAGE hPackage, HNDFFILE hFile) {
    if (!isLive(hPackage) || !isLive(hFile)) return fail(NDF_ERR_BAD_ARGUMENT, 0u);
    // The item's stored read block size is capped at kMaxBlockSize.
    return std::min(hFile->reader->readBlockSize(), hxk::kMaxBlockSize);
}

void NDF_CloseFile(HNDFPACKAGE hPackage, HNDFFILE hFile) {
    if (!hFile || !untrack(hFile, Kind::Item)) return;
    delete hFile;
}

// Buffers that reach the caller through this call are released with std::free.
void NDF_Free_Buff(void* pBuffer) {
    std::free(pBuffer);
}

uint32_t NDF_GetLastError(void) {
    return t_lastError;
}

int GetMD5Code(const char* szText, char* szOut) {
    if (!szText || !szOut) return fail(NDF_ERR_BAD_ARGUMENT, int(NDF_ERR_BAD_ARGUMENT));
    // An empty result is treated as an allocation failure. The string is copied with its nul, so
    // szOut needs hex.size() + 1 bytes.
    std::string hex = hxk::md5Hex({reinterpret_cast<const uint8_t*>(szText), std::strlen(szText)});
    if (hex.empty()) return fail(NDF_ERR_NO_MEMORY, int(NDF_ERR_NO_MEMORY));
    std::memcpy(szOut, hex.c_str(), hex.size() + 1);
    return 0;
}

int NDF_GetPackageDigest(HNDFPACKAGE hPackage, char* szOut) {
    if (!isLive(hPackage) || !szOut) return fail(NDF_ERR_BAD_ARGUMENT, int(NDF_ERR_BAD_ARGUMENT));
    // Each digest byte becomes two lowercase hex digits, high nibble first, followed by a final
    // nul, so szOut needs 2 * size + 1 bytes; for example, the byte 0x3c writes "3c".
    static constexpr char kHex[] = "0123456789abcdef";
    const auto& digest = hPackage->package->header().digest;
    for (size_t i = 0; i < digest.size(); ++i) {
        szOut[2 * i] = kHex[digest[i] >> 4];
        szOut[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    szOut[2 * digest.size()] = '\0';
    return 0;
}

int NDF_DebugOpenHandleCount(void) {
    std::lock_guard lock(g_handlesMutex);
    return static_cast<int>(g_handles.size());
}

} // extern "C"
