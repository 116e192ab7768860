// Benchmarks of the package reader and writer (never run as tests): writing, opening and listing
// packages of many items, and reading an item through NDF_ReadFile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "NDFPackage.h"
#include "crypto.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

fs::path benchDir() {
    const char* d = std::getenv("KIV_BENCH_DIR");
    fs::path dir = d && *d ? d : "/tmp/kiv_bench";
    fs::create_directories(dir);
    return dir;
}

hxk::PackagePlan manyItems(int count) {
    hxk::PackagePlan plan;
    plan.iterations = 1;
    plan.items.reserve(static_cast<size_t>(count));
    char name[32];
    for (int i = 0; i < count; ++i) {
        hxk::ItemPlan it;
        std::snprintf(name, sizeof name, "item%06d.mp4", i);
        it.name = name;
        it.bytes = {static_cast<uint8_t>(i)};
        it.blockSize = hxk::kMinBlockSize;
        plan.items.push_back(std::move(it));
    }
    return plan;
}

// The package of `count` one-byte items, written once.
std::string manyItemsPackage(int count) {
    const fs::path path = benchDir() / ("items_" + std::to_string(count) + ".kiv");
    if (!fs::exists(path) && !hxk::writePackage(manyItems(count), path.string()).empty()) return {};
    return path.string();
}

// A package holding one item of `size` bytes in blocks of `block` bytes, written once.
std::string bigItemPackage(uint32_t block, size_t size) {
    const fs::path path =
        benchDir() / ("item_" + std::to_string(size >> 20) + "m_" + std::to_string(block) + ".kiv");
    if (fs::exists(path)) return path.string();
    hxk::PackagePlan plan;
    plan.iterations = 1;
    hxk::ItemPlan it;
    it.name = "clip.mkv";
    it.blockSize = block;
    it.bytes.resize(size);
    for (size_t i = 0; i < size; ++i)
        it.bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    plan.items.push_back(std::move(it));
    if (!hxk::writePackage(plan, path.string()).empty()) return {};
    return path.string();
}

void BM_WritePackage(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto plan = manyItems(count);
    const std::string path = (benchDir() / "write.kiv").string();
    for (auto _ : state) {
        if (!hxk::writePackage(plan, path).empty()) state.SkipWithError("write failed");
    }
    fs::remove(path);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WritePackage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = manyItemsPackage(count);
    if (path.empty()) {
        state.SkipWithError("no package");
        return;
    }
    for (auto _ : state) {
        HNDFPACKAGE h = NDF_Open(path.c_str(), nullptr, 0);
        if (!h) {
            state.SkipWithError("open failed");
            break;
        }
        NDF_FIND_DATA d{};
        int listed = 0;
        if (HNDFFIND find = NDF_FindFirstFile(h, "\\public\\*.*", &d))
            for (listed = 1; NDF_FindNextFile(h, find, &d);)
                ++listed;
        NDF_Close(h);
        if (listed != count) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenAndList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads a 256 MiB item (in the page cache after the first pass) from start to end in chunks of
// range(1) bytes; range(0) is the block size of the item.
void BM_ReadItem(benchmark::State& state) {
    constexpr size_t kSize = 256u << 20;
    const auto block = static_cast<uint32_t>(state.range(0));
    const auto chunk = static_cast<size_t>(state.range(1));
    const std::string path = bigItemPackage(block, kSize);
    HNDFPACKAGE h = path.empty() ? nullptr : NDF_Open(path.c_str(), nullptr, 0);
    if (!h) {
        state.SkipWithError("no package");
        return;
    }
    std::vector<unsigned char> buf(chunk);
    for (auto _ : state) {
        HNDFFILE f = NDF_OpenFile(h, "\\public\\clip.mkv");
        size_t total = 0;
        for (;;) {
            int64_t len = static_cast<int64_t>(chunk);
            if (NDF_ReadFile(h, f, buf.data(), &len) != 0) {
                state.SkipWithError("read failed");
                break;
            }
            if (len == 0) break;
            total += static_cast<size_t>(len);
        }
        NDF_CloseFile(h, f);
        if (total != kSize) state.SkipWithError("short read");
    }
    NDF_Close(h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ReadItem)
    ->Args({16384, 16384})
    ->Args({16384, 1 << 20})
    ->Args({65536, 65536})
    ->Args({65536, 1 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two costs of an item read, apart. Decryption of range(0)-byte blocks held in the cache, each with
// its own nonce, associated data and tag, as the reader does (compare `openssl speed`); range(1) = 1:
// a new cipher context and key schedule for every block instead of one kept per reader.
void BM_DecryptOnly(benchmark::State& state) {
    const auto block = static_cast<size_t>(state.range(0));
    hxk::Key key{};
    hxk::randomBytes(key);
    std::vector<uint8_t> plain(block, 0x5A), cipher(block), out(block);
    hxk::Header h;
    const auto aad = hxk::blockAad(h, 7, 0, static_cast<uint32_t>(block));
    const auto nonce = hxk::blockNonce(7, 0);
    hxk::Tag tag{};
    hxk::gcmEncrypt(key, nonce, aad, plain, cipher.data(), tag);
    hxk::GcmDecryptor gcm(key);
    const bool fresh = state.range(1) != 0;
    for (auto _ : state) {
        bool ok = fresh ? hxk::gcmDecrypt(key, nonce, aad, cipher, out.data(), tag)
                        : gcm.decrypt(nonce, aad, cipher.data(), block, out.data(), tag);
        if (!ok) state.SkipWithError("tag");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block));
}
BENCHMARK(BM_DecryptOnly)->Args({16384, 0})->Args({16384, 1})->Args({65536, 0})->Args({65536, 1});

// Copying the same package file from the page cache with pread in range(0)-byte chunks, nothing else.
void BM_PreadOnly(benchmark::State& state) {
    const auto chunk = static_cast<size_t>(state.range(0));
    const std::string path = bigItemPackage(16384, 256u << 20);
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("no package");
        return;
    }
    std::vector<uint8_t> buf(chunk);
    uint64_t total = 0;
    for (auto _ : state) {
        off_t off = 0;
        for (ssize_t r; (r = ::pread(fd, buf.data(), chunk, off)) > 0;)
            off += r;
        total += static_cast<uint64_t>(off);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PreadOnly)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
