// The exported package calls on packages sealed from a mutated plain image (plain_image.h): kind,
// configuration and password test, opening with wrong and right passwords, listing every folder,
// item reads in chunks of random lengths, and item reads at random offsets through the reader.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "NDFPackage.h"
#include "package.h"
#include "plain_image.h"

namespace {

// Caps the items read per folder in both readers, so a fuzzed index with huge folders cannot stall
// a run.
constexpr size_t kMaxItemsPerFolder = 64;
// Upper bound of every requested length, and the size of the shared buffer, so no read goes past
// it.
constexpr size_t kMaxChunk = 256 * 1024;

void readItem(HNDFPACKAGE h, const std::string& inner, std::minstd_rand& rng, std::vector<uint8_t>& buf) {
    HNDFFILE f = NDF_OpenFile(h, inner.c_str());
    if (!f) return;
    const uint32_t block = NDF_GetFileEncryptBlockSize(h, f);
    int64_t size = 0;
    NDF_ReadFile(h, f, nullptr, &size);
    // Lengths reach three blocks so reads cross block edges. A 65536-byte block gives min(262144,
    // 196608) = 196608; blocks under 4096 bytes still allow 12288.
    const size_t limit = std::min<size_t>(kMaxChunk, 3 * std::max<size_t>(block, 4096));
    for (int i = 0; i < 12; ++i) {
        int64_t len = static_cast<int64_t>(rng() % (limit + 1));
        // len is in and out: the loop ends on a nonzero return or when len comes back as zero.
        if (NDF_ReadFile(h, f, buf.data(), &len) != 0 || len == 0) break;
    }
    NDF_CloseFile(h, f);
}

void listAndRead(HNDFPACKAGE h, const std::vector<std::string>& folders, std::minstd_rand& rng,
                 std::vector<uint8_t>& buf) {
    for (const auto& folder : folders) {
        NDF_FIND_DATA d{};
        // The same backslash-joined prefix serves the search pattern and the name of each found
        // item.
        const std::string prefix = "\\" + folder + "\\";
        HNDFFIND find = NDF_FindFirstFile(h, (prefix + "*.*").c_str(), &d);
        // A failed search gives a null handle, and the folder is skipped.
        for (size_t n = 0; find && n < kMaxItemsPerFolder; ++n) {
            readItem(h, prefix + d.cFileName, rng, buf);
            if (!NDF_FindNextFile(h, find, &d)) break;
        }
    }
    // Malformed names: a trailing separator, a parent reference, a doubled or missing leading
    // separator, a nested path. readItem returns when the open fails.
    for (const char* bad : {"\\public\\", "\\public\\..", "\\\\x", "public\\x", "\\public\\a\\b"})
        readItem(h, bad, rng, buf);
}

// Byte ranges anywhere in each item, across block edges and past the end.
void readAtRandomOffsets(const std::string& path, std::minstd_rand& rng, std::vector<uint8_t>& buf) {
    uint32_t err = 0;
    // Uses the package class directly; the password is kPassword's two characters without the
    // terminator.
    auto pkg = hxk::Package::open(path, {reinterpret_cast<const uint8_t*>(fuzz::kPassword), 2}, 1, err);
    if (!pkg) return;
    for (const auto& folder : pkg->index().folders) {
        for (size_t n = 0; n < folder.items.size() && n < kMaxItemsPerFolder; ++n) {
            const hxk::Item& it = folder.items[n];
            auto reader = pkg->openItem("\\" + folder.name + "\\" + it.name, err);
            if (!reader) continue;
            for (int i = 0; i < 8; ++i) {
                // Offsets run from 0 to one past the end: an item of 10 bytes draws 0 to 11.
                const uint64_t offset = rng() % (it.size + 2);
                // Up to three blocks, capped by kMaxChunk so the buffer holds it.
                const size_t len = rng() % (std::min<size_t>(kMaxChunk, 3 * it.blockSize) + 1);
                reader->readAt(offset, buf.data(), len, err);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    hxk::Index index;
    fuzz::seal(image, index);
    // The calls take paths, so the sealed image lives in an anonymous memory file reached through
    // /proc/self/fd.
    int fd = memfd_create("pkg", MFD_CLOEXEC);
    if (fd < 0) return 0;
    // An empty image skips the write and leaves the file empty.
    if (!image.empty() && write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    uint32_t seed = 2166136261u; // FNV-1a of the input's first bytes
    for (size_t i = 0; i < std::min<size_t>(size, 64); ++i)
        seed = (seed ^ data[i]) * 16777619u;
    // Seeded from the input alone, so every run of one input makes the same reads.
    std::minstd_rand rng(seed);
    // Static: allocated once for the whole fuzzing process.
    static std::vector<uint8_t> buf(kMaxChunk);

    NDF_PLAYER_CONFIG cfg{};
    // The results are ignored; these calls are only run over the bytes.
    NDF_GetDrmFileType(path.c_str());
    NDF_GetPlayerConfig(path.c_str(), &cfg);
    NDF_IsExistPassword(path.c_str());
    // The fixed names are searched even when the index lacks them; each folder of the parsed index
    // is added once.
    std::vector<std::string> folders = {"public", "vipvip", "none"};
    for (const auto& f : index.folders)
        if (std::find(folders.begin(), folders.end(), f.name) == folders.end()) folders.push_back(f.name);
    // Passwords are tried in turn, and the loop stops after the first that opens, so listing
    // happens at most once.
    for (std::string_view pw : {"", "wrong", "p", fuzz::kPassword}) {
        HNDFPACKAGE h = NDF_Open(path.c_str(), reinterpret_cast<const unsigned char*>(pw.data()),
                                 static_cast<int>(pw.size()));
        if (!h) continue;
        listAndRead(h, folders, rng, buf);
        NDF_Close(h);
        break;
    }
    readAtRandomOffsets(path, rng, buf);
    // Any handle the exported calls still count as open here ends the process.
    if (NDF_DebugOpenHandleCount() != 0) __builtin_trap();
    close(fd);
    return 0;
}
