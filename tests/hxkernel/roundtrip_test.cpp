// Round-trip property: whatever the writer accepts, the reader lists and reads back unchanged.
// Random folders, names of 1 to 127 bytes (short ones often), sizes around block edges and block
// sizes across the whole allowed range, from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "NDFPackage.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

// Each round seeds its own generator with kSeed plus the round number, so the round shown in
// SCOPED_TRACE is enough to rebuild exactly the plan that failed.
constexpr uint64_t kSeed = 0x6b69767061636bULL;
constexpr int kRounds = 120;

// Draws every value from one mt19937_64, so the order of calls decides everything later: adding or
// moving a single draw changes every plan and read length after it.
class Gen {
  public:
    explicit Gen(uint64_t seed) : rng_(seed) {}
    // Gives a value in [0, n) by modulo; n must not be zero.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // A valid name of exactly len bytes: printable ASCII (space included), two-, three- and four-byte
    // characters.
    std::string name(size_t len) {
        for (;;) {
            std::string s;
            while (s.size() < len) {
                const size_t left = len - s.size();
                // With fewer than 4 bytes left, only the kinds that still fit can be drawn. For
                // example, with 2 left, below(2) gives plain ASCII or the two-byte character, and
                // with 1 left only ASCII, so the name ends exactly at len bytes.
                const uint32_t kind = below(left >= 4 ? 4 : static_cast<uint32_t>(left));
                if (kind == 0) {
                    char c;
                    // Draws from 0x20 to 0x7E and redraws on either slash, which would split the
                    // name into path parts.
                    do
                        c = static_cast<char>(0x20 + below(0x5F));
                    while (c == '/' || c == '\\');
                    s += c;
                } else {
                    static const char* const wide[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x8E\xAC"};
                    s += wide[kind - 1];
                }
            }
            // A name of "." or ".." is thrown away and a whole new one is drawn.
            if (s != "." && s != "..") return s;
        }
    }
    // About 55% of lengths are 1 to 4, 30% are 5 to 24 and 15% are 25 to 127, which gives the
    // 127-byte maximum.
    size_t nameLength() {
        const uint32_t r = below(100);
        if (r < 55) return 1 + below(4);
        if (r < 85) return 5 + below(20);
        return 25 + below(103);
    }
    // Half the block sizes are the minimum, 30% fall in [min, 4*min - 1], 10% are the maximum and
    // 10% are uniform over the whole inclusive range.
    uint32_t blockSize() {
        const uint32_t r = below(100);
        if (r < 50) return hxk::kMinBlockSize;
        if (r < 80) return hxk::kMinBlockSize + below(3 * hxk::kMinBlockSize);
        if (r < 90) return hxk::kMaxBlockSize;
        return hxk::kMinBlockSize + below(hxk::kMaxBlockSize - hxk::kMinBlockSize + 1);
    }
    // Each case has odds of one in seven. The empty, tiny, block - 1, block and block + 1 sizes
    // hit the block edges; the last case is anything under three blocks, capped at 70000.
    size_t size(uint32_t block) {
        switch (below(7)) {
        case 0:
            return 0;
        case 1:
            return 1 + below(100);
        case 2:
            return block - 1;
        case 3:
            return block;
        case 4:
            return block + 1;
        default:
            return std::min<size_t>(below(3 * block), 70000);
        }
    }
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng_());
        return v;
    }

  private:
    std::mt19937_64 rng_;
};

struct Expected {
    std::string folder;
    hxk::ItemPlan plan;
};

// Appends to items in the same order as plan.items. The listing check later compares each folder's
// items to the listing by position in this order.
hxk::PackagePlan randomPlan(Gen& g, std::vector<Expected>& items) {
    hxk::PackagePlan plan;
    // The kind is 1 to 3 and is checked after opening through NDF_GetDrmFileType; 30% of packages
    // get a password of 1 to 24 bytes.
    plan.kind = static_cast<uint16_t>(1 + g.below(3));
    plan.iterations = 1;
    if (g.chance(30)) plan.password = g.name(1 + g.below(24));
    std::vector<std::string> folders;
    std::set<std::string> folderNames;
    // 60% of packages have 1 to 3 folders, the rest up to kMaxFolders. The set rejects duplicate
    // folder names, so the loop repeats until folderCount distinct names exist. The fixed names
    // "public" and "vipvip" come up in 20% of draws.
    const uint32_t folderCount = g.chance(60) ? 1 + g.below(3) : 1 + g.below(hxk::kMaxFolders);
    while (folders.size() < folderCount) {
        std::string f = g.chance(20) ? (g.chance(50) ? "public" : "vipvip") : g.name(g.nameLength());
        if (folderNames.insert(f).second) folders.push_back(f);
    }
    std::vector<std::set<std::string>> taken(folders.size());
    // At least folderCount items, so that each folder holds one or more.
    const uint32_t itemCount = folderCount + g.below(g.chance(20) ? 200 : 12);
    for (uint32_t i = 0; i < itemCount; ++i) {
        // Every folder gets an item first; after that the items of folders interleave.
        const size_t f = i < folderCount ? i : g.below(folderCount);
        std::string name;
        // Redraws only on a clash within the same folder; one name may repeat across different
        // folders.
        do
            name = g.name(g.nameLength());
        while (!taken[f].insert(name).second);
        hxk::ItemPlan it;
        it.folder = folders[f];
        it.name = name;
        it.blockSize = g.blockSize();
        it.bytes = g.bytes(g.size(it.blockSize));
        // Type runs from -2 to 17. Attributes join a 31-bit draw doubled with a low bit, covering
        // all 32 bits. Thumb size lies in [-2^30, 2^30).
        it.type = static_cast<int32_t>(g.below(20)) - 2;
        it.attributes = g.below(1u << 31) * 2 + g.below(2);
        it.thumbSize = static_cast<int32_t>(g.below(1u << 31)) - (1 << 30);
        // When a block size is not advertised, the reader is expected to report 0 for it.
        it.advertiseBlockSize = g.chance(80);
        items.push_back({folders[f], it});
        plan.items.push_back(it);
    }
    return plan;
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named by process id, so concurrent test processes do not collide. Every round writes
        // over the same p.kiv.
        dir_ = fs::temp_directory_path() / ("hxk_roundtrip_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // The handle count has to be back at zero, so every NDF_OpenFile and NDF_Open in the test
        // must be matched by a close.
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a handle was left open";
    }
    fs::path dir_;
};

TEST_F(RoundTrip, WhatTheWriterAcceptsReadsBackUnchanged) {
    const std::string path = (dir_ / "p.kiv").string();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(kSeed));
        Gen g(kSeed + static_cast<uint64_t>(round));
        std::vector<Expected> items;
        const hxk::PackagePlan plan = randomPlan(g, items);
        ASSERT_EQ(hxk::writePackage(plan, path), "");

        HNDFPACKAGE h = NDF_Open(path.c_str(), reinterpret_cast<const unsigned char*>(plan.password.data()),
                                 static_cast<int>(plan.password.size()));
        ASSERT_NE(h, nullptr) << "code " << NDF_GetLastError();
        ASSERT_EQ(NDF_GetDrmFileType(path.c_str()), plan.kind);

        std::vector<std::string> folders;
        for (const auto& e : items)
            if (std::find(folders.begin(), folders.end(), e.folder) == folders.end())
                folders.push_back(e.folder);
        for (const auto& folder : folders) {
            std::vector<const hxk::ItemPlan*> want;
            for (const auto& e : items)
                if (e.folder == folder) want.push_back(&e.plan);
            NDF_FIND_DATA d{};
            const std::string pattern = "\\" + folder + "\\*.*";
            HNDFFIND find = NDF_FindFirstFile(h, pattern.c_str(), &d);
            ASSERT_NE(find, nullptr) << folder;
            size_t n = 0;
            // The do-while checks the entry that NDF_FindFirstFile already filled before asking
            // for the next one. Items must be listed in the order they were written.
            do {
                ASSERT_LT(n, want.size()) << "more items listed than written in " << folder;
                const hxk::ItemPlan& w = *want[n++];
                EXPECT_EQ(std::string(d.cFileName), w.name);
                EXPECT_EQ(d.nFileSize, static_cast<int64_t>(w.bytes.size())) << w.name;
                EXPECT_EQ(d.nFileType, w.type) << w.name;
                EXPECT_EQ(d.dwFileAttributes, w.attributes) << w.name;
                EXPECT_EQ(d.nThumbSize, w.thumbSize) << w.name;
            } while (NDF_FindNextFile(h, find, &d));
            EXPECT_EQ(n, want.size()) << "items missing from " << folder;
        }

        for (const auto& e : items) {
            const std::string inner = "\\" + e.folder + "\\" + e.plan.name;
            HNDFFILE f = NDF_OpenFile(h, inner.c_str());
            ASSERT_NE(f, nullptr) << inner;
            EXPECT_EQ(NDF_GetFileEncryptBlockSize(h, f), e.plan.advertiseBlockSize ? e.plan.blockSize : 0u);
            int64_t size = 0;
            // Called with a null buffer, this only reports the item's size.
            ASSERT_EQ(NDF_ReadFile(h, f, nullptr, &size), 0);
            ASSERT_EQ(size, static_cast<int64_t>(e.plan.bytes.size()));
            // Chunks of random lengths, unaligned to the blocks, some larger than the rest.
            std::vector<uint8_t> got, buf(e.plan.bytes.size() + 1);
            // Reads until a call returns length 0. The buffer is one byte longer than the item, so
            // it is never empty: for an empty item len is 1 and the first read ends the loop.
            for (;;) {
                int64_t len =
                    1 + g.below(static_cast<uint32_t>(std::min<size_t>(buf.size(), 3 * e.plan.blockSize)));
                ASSERT_EQ(NDF_ReadFile(h, f, buf.data(), &len), 0) << inner;
                if (len == 0) break;
                got.insert(got.end(), buf.begin(), buf.begin() + len);
            }
            EXPECT_TRUE(got == e.plan.bytes) << inner << ": the bytes read differ";
            NDF_CloseFile(h, f);
        }
        NDF_Close(h);
        // Stops after the first failing round so that later rounds do not bury its messages.
        if (::testing::Test::HasFailure()) break;
    }
}

} // namespace
