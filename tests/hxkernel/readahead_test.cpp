// Item reads with the read-ahead: sequential reads (which read the next blocks ahead on a thread of the
// reader's own), random reads among them, jumps, closing while a read-ahead runs, a damaged block and a
// file cut shorter met by the read-ahead. Nothing here is timed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "NDFErrors.h"
#include "fixtures.h"
#include "package.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    return kivfixtures::randomBytes(n, seed);
}

// Threads of this process.
size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Threads of this process once there are `expected` of them, looked at until then (for at most 30 s): a
// joined thread stays listed for a moment after join() returns, longer on a busy machine.
size_t threadCountOnceAt(size_t expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t n = threadCount();
    while (n != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = threadCount();
    }
    return n;
}

class ReadAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("hxk_ra_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A package holding "\public\a.bin" of the given bytes in blocks of blockSize.
    std::string build(const std::vector<uint8_t>& bytes, uint32_t blockSize,
                      const std::string& name = "p.kiv") {
        hxk::PackagePlan plan;
        plan.iterations = 1000;
        hxk::ItemPlan it;
        it.name = "a.bin";
        it.bytes = bytes;
        it.blockSize = blockSize;
        plan.items.push_back(std::move(it));
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(hxk::writePackage(plan, path), "");
        return path;
    }
    static std::unique_ptr<hxk::Package> open(const std::string& path) {
        uint32_t err = 0;
        auto p = hxk::Package::open(path, {}, hxk::kMaxIterations, err);
        EXPECT_TRUE(p) << err;
        return p;
    }
    static std::unique_ptr<hxk::ItemReader> item(const hxk::Package& p) {
        uint32_t err = 0;
        auto r = p.openItem("\\public\\a.bin", err);
        EXPECT_TRUE(r) << err;
        return r;
    }
    // Where block `block` of the item is stored in the file.
    static uint64_t storedAt(const hxk::Package& p, uint64_t block) {
        const hxk::Item& it = p.index().folder("public")->items.at(0);
        return it.dataOffset + block * (uint64_t(it.blockSize) + hxk::kTagSize);
    }

    fs::path dir_;
};

TEST_F(ReadAheadTest, SequentialReadsGiveEveryByteWithOneThreadPerItemJoinedAtClose) {
    struct Case {
        uint32_t block;
        size_t size;
        size_t chunk;
    } cases[] = {
        {4096, 3 * 1024 * 1024 + 17, 4096},      // whole blocks, one per read
        {4096, 3 * 1024 * 1024 + 17, 1000},      // reads that cut blocks
        {16384, 2 * 1024 * 1024 + 5, 16384 + 7}, // each read cuts one block
        {16384, 2 * 1024 * 1024 + 5, 200000},    // many blocks per read
        {65536, 1024 * 1024, 65536},             // the end on a block boundary
        {1 << 20, 5 * 1024 * 1024 + 3, 300000},  // blocks larger than one read of the thread
    };
    const size_t before = threadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + ", chunk " + std::to_string(c.chunk));
        const auto bytes = pattern(c.size, c.block);
        auto pkg = open(build(bytes, c.block));
        auto r = item(*pkg);
        std::vector<uint8_t> got(c.size, 0xEE);
        uint64_t at = 0;
        for (int reads = 0; at < c.size; ++reads) {
            uint32_t err = 0;
            const int64_t n = r->readAt(at, got.data() + at, std::min(c.chunk, c.size - at), err);
            ASSERT_GT(n, 0) << "at " << at << ", error " << err;
            at += static_cast<uint64_t>(n);
            // From the second read on the blocks after it are read ahead, by one thread more.
            if (reads == 1 && at + c.block < c.size) {
                EXPECT_TRUE(r->readsAhead());
                EXPECT_EQ(threadCountOnceAt(before + 1), before + 1);
            }
        }
        uint32_t err = 0;
        uint8_t end = 0;
        EXPECT_EQ(r->readAt(c.size, &end, 1, err), 0);
        EXPECT_TRUE(got == bytes);
        r.reset();
        EXPECT_EQ(threadCountOnceAt(before), before)
            << "the read-ahead thread is joined when the item closes";
    }
}

TEST_F(ReadAheadTest, RandomReadsAndJumpsAmongSequentialOnesReadAsBefore) {
    constexpr uint32_t kBlock = 4096;
    const size_t size = 2 * 1024 * 1024 + 999;
    const auto bytes = pattern(size, 7);
    auto pkg = open(build(bytes, kBlock));
    auto r = item(*pkg);
    std::mt19937 rng(11);
    std::vector<uint8_t> buf;
    auto readAndCheck = [&](uint64_t at, size_t n) {
        buf.assign(n, 0xEE);
        uint32_t err = 0;
        const int64_t got = r->readAt(at, buf.data(), n, err);
        const size_t expect = at >= size ? 0 : std::min<size_t>(n, size - at);
        ASSERT_EQ(got, int64_t(expect)) << "at " << at << ", error " << err;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, bytes.begin() + at)) << "at " << at;
    };
    uint64_t walk = 0;
    int sequential = 0;
    while (walk < size) {
        const size_t n = 1 + rng() % 40000;
        readAndCheck(walk, n);
        walk += n;
        if (++sequential >= 2 && walk < size - 40000) {
            EXPECT_TRUE(r->readsAhead()) << "at " << walk;
        }
        switch (rng() % 8) {
        case 0: // a random read in between: read as it stands, the read-ahead dropped
            readAndCheck(rng() % size, 1 + rng() % 70000);
            EXPECT_FALSE(r->readsAhead());
            sequential = 0;
            break;
        case 1: // a jump (a seek) back or forward, then on from there
            walk = rng() % size;
            sequential = 0;
            break;
        default:
            break;
        }
    }
    // Random reads alone never read ahead.
    auto lone = item(*pkg);
    const size_t before = threadCount();
    for (int i = 0; i < 50; ++i) {
        const uint64_t at = rng() % size;
        buf.assign(3000, 0);
        uint32_t err = 0;
        ASSERT_GT(lone->readAt(at, buf.data(), buf.size(), err), 0);
        EXPECT_FALSE(lone->readsAhead());
    }
    EXPECT_EQ(threadCountOnceAt(before), before);
}

TEST_F(ReadAheadTest, AnItemClosesWhileItsBlocksAreReadAhead) {
    const size_t size = 4 * 1024 * 1024;
    const auto bytes = pattern(size, 3);
    auto pkg = open(build(bytes, 4096));
    const size_t before = threadCount();
    std::vector<uint8_t> buf(4096);
    for (int i = 0; i < 40; ++i) {
        auto r = item(*pkg);
        uint32_t err = 0;
        ASSERT_EQ(r->readAt(0, buf.data(), buf.size(), err), 4096);
        ASSERT_EQ(r->readAt(4096, buf.data(), buf.size(), err), 4096);
        ASSERT_TRUE(r->readsAhead());
        if (i % 2) {
            // Half of them take some of what was read ahead first.
            ASSERT_EQ(r->readAt(8192, buf.data(), buf.size(), err), 4096);
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 8192));
        }
    }
    EXPECT_EQ(threadCountOnceAt(before), before);
    // Two items of one package read ahead side by side, one thread each.
    auto a = item(*pkg), b = item(*pkg);
    std::vector<uint8_t> got(8192);
    uint32_t err = 0;
    for (auto* r : {a.get(), b.get()}) {
        ASSERT_EQ(r->readAt(0, got.data(), 4096, err), 4096);
        ASSERT_EQ(r->readAt(4096, got.data() + 4096, 4096, err), 4096);
    }
    EXPECT_EQ(threadCountOnceAt(before + 2), before + 2);
}

TEST_F(ReadAheadTest, ADamagedBlockMetByTheReadAheadFailsItsReadAlone) {
    constexpr uint32_t kBlock = 4096;
    constexpr uint64_t kDamaged = 150; // well inside what the thread reads ahead
    const size_t size = 1024 * 1024;
    const auto bytes = pattern(size, 5);
    const std::string path = build(bytes, kBlock);
    {
        auto pkg = open(path);
        // One bit changed: a byte written over might have been that byte already.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>(storedAt(*pkg, kDamaged) + 100);
        f.seekg(at);
        const char c = static_cast<char>(f.get() ^ 0x20);
        f.seekp(at);
        f.put(c);
    }
    auto pkg = open(path);
    for (size_t chunk : {size_t(kBlock), size_t(1000), size_t(3 * kBlock)}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto r = item(*pkg);
        std::vector<uint8_t> buf(chunk);
        int failures = 0;
        for (uint64_t at = 0; at < size; at += chunk) {
            const size_t n = std::min<size_t>(chunk, size - at);
            uint32_t err = 0;
            std::fill(buf.begin(), buf.end(), 0xEE);
            const int64_t got = r->readAt(at, buf.data(), n, err);
            const bool touches = at / kBlock <= kDamaged && (at + n - 1) / kBlock >= kDamaged;
            if (touches) {
                ++failures;
                EXPECT_EQ(got, -1) << "at " << at;
                EXPECT_EQ(err, uint32_t(NDF_ERR_AUTH_FAILED));
                EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + n, [](uint8_t b) { return b == 0; }))
                    << "unauthenticated bytes reached the caller";
            } else {
                ASSERT_EQ(got, int64_t(n)) << "at " << at << ", error " << err;
                EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, bytes.begin() + at)) << "at " << at;
            }
        }
        EXPECT_GE(failures, 1);
    }
}

TEST_F(ReadAheadTest, AFileCutShorterUnderneathFailsWhereTheReadsReachTheCut) {
    constexpr uint32_t kBlock = 16384;
    const size_t size = 6 * 1024 * 1024;
    const auto bytes = pattern(size, 9);
    // The cut lies inside block 300, far beyond what is read ahead when the file is cut.
    constexpr uint64_t kCutBlock = 300;
    for (bool sequential : {true, false}) {
        SCOPED_TRACE(sequential ? "sequential reads" : "each read on its own");
        const std::string path = build(bytes, kBlock, sequential ? "s.kiv" : "r.kiv");
        auto pkg = open(path);
        auto r = item(*pkg);
        std::vector<uint8_t> buf(kBlock);
        uint32_t err = 0;
        ASSERT_EQ(r->readAt(0, buf.data(), kBlock, err), kBlock);
        if (sequential) {
            ASSERT_EQ(r->readAt(kBlock, buf.data(), kBlock, err), kBlock);
        }
        EXPECT_EQ(r->readsAhead(), sequential);
        fs::resize_file(path, storedAt(*pkg, kCutBlock) + 5000);
        uint64_t failedAt = 0;
        for (uint64_t block = 2; block < size / kBlock; ++block) {
            // Reads on their own: the same blocks, each read once more after a read elsewhere.
            if (!sequential) {
                ASSERT_EQ(r->readAt(0, buf.data(), 1, err), 1);
            }
            std::fill(buf.begin(), buf.end(), 0xEE);
            err = 0;
            if (r->readAt(block * kBlock, buf.data(), kBlock, err) < 0) {
                EXPECT_EQ(err, uint32_t(NDF_ERR_IO));
                EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
                failedAt = block;
                break;
            }
            ASSERT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + block * kBlock)) << block;
        }
        EXPECT_EQ(failedAt, kCutBlock);
        // Later reads fail the same way; reads before the cut still succeed.
        EXPECT_LT(r->readAt((kCutBlock + 3) * kBlock, buf.data(), kBlock, err), 0);
        EXPECT_EQ(r->readAt(10 * kBlock, buf.data(), kBlock, err), kBlock);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 10 * kBlock));
    }
}

} // namespace
