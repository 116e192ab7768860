/*
 * Exercises the NDF package reader end to end against packages written by hxk::writePackage. Each
 * test builds a plan of items into a per-test temporary folder, then checks listing, reading,
 * passwords, tamper detection, truncation, handle kinds, thread use and the package digest through
 * the NDF_* C API. PackageTest's SetUp makes the folder, and TearDown removes it and fails the
 * test if NDF_DebugOpenHandleCount is not zero, so every test must close what it opens. The usual
 * path runs through three helpers: build writes a plan to disk, open returns a package handle, and
 * readItem drains one item with repeated NDF_ReadFile calls until a read returns zero length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MediaPlayer.h"
#include "NDFPackage.h"
#include "fixtures.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

// Default block size for items. The byte offsets in ChangedBytesAreErrorsNeverData are computed
// from it, so changing it moves those cases.
constexpr uint32_t kBlock = 4096;

// Deterministic bytes for a seed, so the expected content of an item can be generated again for
// comparison instead of being kept.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    return kivfixtures::randomBytes(n, seed);
}

class PackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so separate test processes and
        // successive tests never share a folder.
        dir_ = fs::temp_directory_path() / ("hxk_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // Runs after the folder is removed and fails the test when the library still counts any
        // open handle.
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a handle was left open";
    }

    // Items default to kBlock-sized blocks in the "public" folder, which is why most lookups below
    // are of the form "\\public\\name".
    static hxk::ItemPlan item(std::string name, std::vector<uint8_t> bytes, uint32_t block = kBlock,
                              std::string folder = "public") {
        hxk::ItemPlan s;
        s.folder = std::move(folder);
        s.name = std::move(name);
        s.bytes = std::move(bytes);
        s.blockSize = block;
        return s;
    }
    std::string build(hxk::PackagePlan plan, const std::string& name = "p.kiv") {
        // Every package built here gets 1000 iterations, overriding whatever the plan carries;
        // tests that call writePackage directly set iterations themselves.
        plan.iterations = 1000;
        std::string path = (dir_ / name).string();
        // An empty message means success. The path is returned even on failure, so the later open
        // is what fails.
        std::string err = hxk::writePackage(plan, path);
        EXPECT_EQ(err, "");
        return path;
    }
    static std::vector<uint8_t> readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the file as raw bytes; a missing file yields an empty vector.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
        // Truncates first, so writing a shorter prefix leaves none of the previous, longer content
        // behind.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static HNDFPACKAGE open(const std::string& path, const std::string& pw = "") {
        // The password is passed as a pointer and a length; an empty string gives length 0.
        return NDF_Open(path.c_str(), reinterpret_cast<const unsigned char*>(pw.data()),
                        static_cast<int>(pw.size()));
    }
    // Reads the whole item in chunks of `chunk` bytes; returns false on a read error.
    static bool readItem(HNDFPACKAGE h, const char* inner, size_t chunk, std::vector<uint8_t>& out) {
        HNDFFILE f = NDF_OpenFile(h, inner);
        if (!f) return false;
        out.clear();
        std::vector<uint8_t> buf(chunk);
        bool ok = true;
        for (;;) {
            // On input len is the capacity of buf. On output it is the number of bytes delivered,
            // and 0 marks the end of the item.
            int64_t len = static_cast<int64_t>(chunk);
            if (NDF_ReadFile(h, f, buf.data(), &len) != 0) {
                ok = false;
                break;
            }
            if (len == 0) break;
            out.insert(out.end(), buf.begin(), buf.begin() + len);
        }
        // The item is closed on both the success path and the error path, so TearDown's handle
        // count stays at zero.
        NDF_CloseFile(h, f);
        return ok;
    }

    fs::path dir_;
};

TEST_F(PackageTest, RoundTripAcrossKindsPasswordsSizesAndChunks) {
    // Sizes are empty, one byte short of a block, exactly one block, one byte over, and
    // 3*1024*1024+17 = 3145745 bytes, which is 768 full blocks plus a 17-byte tail.
    const std::vector<size_t> sizes = {0, kBlock - 1, kBlock, kBlock + 1, 3 * 1024 * 1024 + 17};
    // Chunk sizes fall below a block, at a block, above a block and above the largest item, so
    // reads cross block borders in every alignment.
    const std::vector<size_t> chunks = {1, 7, kBlock, 10000, 8 * 1024 * 1024};
    for (uint16_t kind : {1, 2, 3}) {
        for (std::string pw : {"", "s\xC3\xA9same-24-bytes-password"}) {
            hxk::PackagePlan plan;
            plan.kind = kind;
            plan.password = pw;
            for (size_t i = 0; i < sizes.size(); ++i)
                plan.items.push_back(
                    item("item" + std::to_string(i) + ".bin", pattern(sizes[i], uint32_t(i))));
            std::string path = build(plan);
            SCOPED_TRACE("kind " + std::to_string(kind) + " password '" + pw + "'");
            // The kind and the presence of a password are readable from the path alone, without
            // opening the package.
            EXPECT_EQ(NDF_GetDrmFileType(path.c_str()), kind);
            EXPECT_EQ(NDF_IsExistPassword(path.c_str()), pw.empty() ? 0 : 1);
            HNDFPACKAGE h = open(path, pw);
            ASSERT_NE(h, nullptr) << NDF_GetLastError();
            for (size_t i = 0; i < sizes.size(); ++i) {
                // Inner names start with a backslash and the folder name, using backslash
                // separators.
                std::string inner = "\\public\\item" + std::to_string(i) + ".bin";
                for (size_t chunk : chunks) {
                    if (sizes[i] > 100000 && chunk < 4096)
                        continue; // a byte at a time over megabytes adds nothing
                    std::vector<uint8_t> got;
                    ASSERT_TRUE(readItem(h, inner.c_str(), chunk, got)) << inner << " chunk " << chunk;
                    EXPECT_EQ(got, pattern(sizes[i], uint32_t(i))) << inner << " chunk " << chunk;
                }
            }
            NDF_Close(h);
        }
    }
}

TEST_F(PackageTest, SizeQueryBlockSizeAndEndOfItem) {
    hxk::PackagePlan plan;
    plan.items.push_back(item("a.mp4", pattern(10000, 1)));
    auto whole = item("b.pdf", pattern(5000, 2));
    // With advertiseBlockSize off, the item reports block size 0, which is checked on b.pdf at the
    // end of the test.
    whole.advertiseBlockSize = false;
    plan.items.push_back(whole);
    std::string path = build(plan);
    HNDFPACKAGE h = open(path);
    ASSERT_NE(h, nullptr);
    HNDFFILE f = NDF_OpenFile(h, "\\public\\a.mp4");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(NDF_GetFileEncryptBlockSize(h, f), kBlock);

    std::vector<uint8_t> buf(20000);
    int64_t len = 100;
    // Reading the first 100 bytes moves the position to 100.
    ASSERT_EQ(NDF_ReadFile(h, f, buf.data(), &len), 0);
    EXPECT_EQ(len, 100);
    len = 0;
    // A null buffer with len 0 is a size query. It answers the total size, 10000, not the 9900
    // bytes that remain, and leaves the position at 100.
    ASSERT_EQ(NDF_ReadFile(h, f, nullptr, &len), 0);
    EXPECT_EQ(len, 10000) << "a size query gives the whole size";
    len = 20000;
    // Asking for 20000 bytes yields only the 9900 bytes left after position 100.
    ASSERT_EQ(NDF_ReadFile(h, f, buf.data(), &len), 0);
    EXPECT_EQ(len, 9900) << "the size query did not move the position";
    const auto expected = pattern(10000, 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 9900),
              std::vector<uint8_t>(expected.begin() + 100, expected.end()));
    len = 50;
    EXPECT_EQ(NDF_ReadFile(h, f, buf.data(), &len), 0);
    EXPECT_EQ(len, 0) << "at the end a read gives nothing and succeeds";
    // A negative length is refused even though the handle is valid.
    len = -1;
    EXPECT_NE(NDF_ReadFile(h, f, buf.data(), &len), 0);
    NDF_CloseFile(h, f);

    f = NDF_OpenFile(h, "\\public\\b.pdf");
    EXPECT_EQ(NDF_GetFileEncryptBlockSize(h, f), 0u) << "read-at-once items say 0";
    NDF_CloseFile(h, f);
    NDF_Close(h);
}

TEST_F(PackageTest, ListingPatternsAndFolders) {
    hxk::PackagePlan plan;
    plan.items.push_back(item("z-first.mp4", pattern(10, 1)));
    plan.items.push_back(item("a-second.SITE", pattern(10, 2)));
    plan.items.push_back(item("\xE4\xB8\xAD\xE6\x96\x87.pdf", pattern(10, 3)));
    plan.items.push_back(item("a-second.webpage.ini", pattern(10, 4), kBlock, "vipvip"));
    std::string path = build(plan);
    HNDFPACKAGE h = open(path);
    ASSERT_NE(h, nullptr);

    NDF_FIND_DATA d{};
    HNDFFIND find = NDF_FindFirstFile(h, "\\public\\*.*", &d);
    ASSERT_NE(find, nullptr);
    // The first entry comes back from NDF_FindFirstFile itself, so it is collected before the
    // NDF_FindNextFile loop starts.
    std::vector<std::string> names = {d.cFileName};
    // These fields describe the first stored entry, z-first.mp4, which holds 10 bytes.
    EXPECT_EQ(d.nFileType, 1);
    EXPECT_EQ(d.nFileSize, 10);
    while (NDF_FindNextFile(h, find, &d))
        names.push_back(d.cFileName);
    // Entries come back in the order they were written, not sorted, so "z-first.mp4" comes before
    // "a-second.SITE". The vipvip item does not appear in the public listing.
    EXPECT_EQ(names,
              (std::vector<std::string>{"z-first.mp4", "a-second.SITE", "\xE4\xB8\xAD\xE6\x96\x87.pdf"}))
        << "stored order";
    EXPECT_EQ(NDF_FindNextFile(h, find, &d), 0) << "past the end stays at the end";

    NDF_FIND_DATA v{};
    ASSERT_NE(NDF_FindFirstFile(h, "\\vipvip\\*.*", &v), nullptr);
    EXPECT_STREQ(v.cFileName, "a-second.webpage.ini");

    // Refused patterns: an unknown folder, no leading backslash, a mask other than "*.*", no mask
    // at all, an empty string, and an empty folder name.
    for (const char* bad : {"\\missing\\*.*", "public\\*.*", "\\public\\*", "\\public", "", "\\\\*.*"}) {
        NDF_FIND_DATA x{};
        EXPECT_EQ(NDF_FindFirstFile(h, bad, &x), nullptr) << bad;
    }
    // Refused lookups: an absent name, no leading backslash, a ".." step, forward slashes, and a
    // folder with no item name. Each refusal must set a last error.
    for (const char* bad : {"\\public\\nope.mp4", "public\\z-first.mp4", "\\public\\..\\z-first.mp4",
                            "/public/z-first.mp4", "\\public\\"}) {
        EXPECT_EQ(NDF_OpenFile(h, bad), nullptr) << bad;
        EXPECT_NE(NDF_GetLastError(), 0u);
    }
    NDF_Close(h);

    // This package holds only a vipvip folder, so listing public must fail rather than return an
    // empty search.
    hxk::PackagePlan empty;
    empty.items.push_back(item("only.ini", pattern(3, 1), kBlock, "vipvip"));
    HNDFPACKAGE e = open(build(empty, "empty.kiv"));
    ASSERT_NE(e, nullptr);
    NDF_FIND_DATA x{};
    EXPECT_EQ(NDF_FindFirstFile(e, "\\public\\*.*", &x), nullptr) << "a missing folder lists nothing";
    NDF_Close(e);
}

TEST_F(PackageTest, PasswordsAndConfigurationWithoutPassword) {
    hxk::PackagePlan plan;
    plan.kind = 2;
    plan.password = "right";
    // The title contains multi-byte text, and strcpy writes it into the fixed config buffer.
    std::strcpy(plan.config.szPlayerTitle, "Title \xE6\xA0\x87\xE9\xA2\x98");
    plan.config.nWatermarkClr = 0xFF;
    plan.config.dwHXFileType = 0;
    plan.items.push_back(item("x.mp4", pattern(100, 9)));
    std::string path = build(plan);

    NDF_PLAYER_CONFIG cfg{};
    // The configuration is readable from the path even though the package needs a password to
    // open.
    ASSERT_EQ(NDF_GetPlayerConfig(path.c_str(), &cfg), 0) << "readable without the password";
    EXPECT_STREQ(cfg.szPlayerTitle, "Title \xE6\xA0\x87\xE9\xA2\x98");
    EXPECT_EQ(cfg.nWatermarkClr, 0xFFu);

    // No password gives PASSWORD_NEEDED and a wrong one gives WRONG_PASSWORD. A prefix of the
    // right password is also refused, so a partial match is not accepted.
    EXPECT_EQ(open(path), nullptr);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_PASSWORD_NEEDED));
    EXPECT_EQ(open(path, "wrong"), nullptr);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_WRONG_PASSWORD));
    EXPECT_EQ(open(path, "righ"), nullptr);
    // Exactly pwLen bytes are taken: the trailing bytes of the buffer do not count.
    const unsigned char buf[] = "rightXYZ";
    // Length 5 of "rightXYZ" covers exactly "right".
    HNDFPACKAGE h = NDF_Open(path.c_str(), buf, 5);
    ASSERT_NE(h, nullptr);
    NDF_Close(h);
}

TEST_F(PackageTest, ChangedBytesAreErrorsNeverData) {
    hxk::PackagePlan plan;
    plan.password = "pw";
    plan.items.push_back(item("a.bin", pattern(3 * kBlock, 5)));
    std::string path = build(plan);
    const auto good = readAll(path);
    // The data starts at 12652 and each of the 3 blocks takes kBlock + 16 bytes, so dataEnd =
    // 12652 + 3*4112 = 24988; the index follows.
    const size_t headerEnd = 12652, dataEnd = headerEnd + 3 * (kBlock + 16);
    // Each case flips one bit at an offset spread over header fields, data blocks, their tags, the
    // index and its tag.
    struct Case {
        const char* what;
        size_t offset;
    } cases[] = {
        {"magic", 0},
        {"kind", 10},
        {"iterations", 20},
        {"wrapped key", 70},
        {"index offset", 118},
        {"configuration", 500},
        {"header digest", 12630},
        {"first block", headerEnd + 5},
        {"block tag", headerEnd + kBlock + 3},
        {"last block", dataEnd - 1},
        {"index", dataEnd + 2},
        {"index tag", good.size() - 1},
    };
    for (const auto& c : cases) {
        auto bad = good;
        // XOR with 0x40 changes exactly one bit of the byte.
        bad[c.offset] ^= 0x40;
        std::string p = (dir_ / "bad.kiv").string();
        writeAll(p, bad);
        HNDFPACKAGE h = open(p, "pw");
        // Damage caught at open is acceptable, provided an error code is set.
        if (!h) {
            EXPECT_NE(NDF_GetLastError(), 0u) << c.what;
            continue;
        }
        // Through the reader's block buffer (small chunks) and straight into the caller's (whole blocks).
        for (size_t chunk : {size_t(1000), size_t(3 * kBlock)}) {
            std::vector<uint8_t> got;
            bool ok = readItem(h, "\\public\\a.bin", chunk, got);
            EXPECT_FALSE(ok) << c.what << ", chunk " << chunk << ": a changed byte was read as data";
            // Damage that gets past open must be reported as an authentication failure at read
            // time, whatever chunk size is used.
            EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_AUTH_FAILED)) << c.what << ", chunk " << chunk;
        }
        HNDFFILE f = NDF_OpenFile(h, "\\public\\a.bin");
        // The buffer is prefilled with 0xA5, so any bytes left behind by a failed read would show.
        std::vector<uint8_t> buf(3 * kBlock, 0xA5);
        int64_t len = static_cast<int64_t>(buf.size());
        EXPECT_NE(NDF_ReadFile(h, f, buf.data(), &len), 0) << c.what;
        EXPECT_EQ(len, 0) << c.what;
        // A failed read must report length 0 and zero the whole caller buffer, not just return an
        // error.
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }))
            << c.what << ": unauthenticated bytes were left in the caller's buffer";
        NDF_CloseFile(h, f);
        NDF_Close(h);
    }
}

TEST_F(PackageTest, TruncatedAndHostileFilesFailCleanly) {
    hxk::PackagePlan plan;
    plan.items.push_back(item("a.bin", pattern(2 * kBlock + 7, 5)));
    std::string path = build(plan);
    const auto good = readAll(path);
    std::string p = (dir_ / "cut.kiv").string();
    // Steps of 97 bytes cover the first 13000 bytes, which include the whole header up to 12652,
    // then steps of 1013 go to the end. Every prefix is shorter than the full file.
    for (size_t len = 0; len < good.size(); len += (len < 13000 ? 97 : 1013)) {
        writeAll(p, std::vector<uint8_t>(good.begin(), good.begin() + len));
        NDF_PLAYER_CONFIG cfg{};
        // These results are ignored. The calls only have to return on a truncated file; the open
        // below is what must fail.
        NDF_GetDrmFileType(p.c_str());
        NDF_GetPlayerConfig(p.c_str(), &cfg);
        HNDFPACKAGE h = open(p);
        EXPECT_EQ(h, nullptr) << "truncated at " << len;
        if (h) NDF_Close(h);
    }

    // A header with a huge index size and a recomputed digest is refused before any allocation.
    hxk::Header h;
    h.kind = 1;
    h.iterations = 1;
    h.indexOffset = 12652;
    // This value is near the top of the 64-bit range, so indexOffset + indexSize wraps around. The
    // file holds nothing beyond the header.
    h.indexSize = ~0ull - 8;
    auto bytes = hxk::serializeHeader(h);
    writeAll(p, bytes);
    EXPECT_EQ(NDF_Open(p.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_FORMAT));
    h.indexSize = 10;
    // The largest 32-bit iteration count. The index size is made small again, so only the
    // iteration count is wrong.
    h.iterations = 0xFFFFFFFF;
    writeAll(p, hxk::serializeHeader(h));
    NDF_PLAYER_CONFIG cfg{};
    EXPECT_NE(NDF_GetPlayerConfig(p.c_str(), &cfg), 0) << "an absurd iteration count is refused";

    // A path that does not exist, a directory and a device: the type query gives 0, the password
    // query gives a negative result, and open fails.
    for (const char* notPackage : {"/nonexistent/x.kiv", "/", "/dev/null"}) {
        EXPECT_EQ(NDF_GetDrmFileType(notPackage), 0) << notPackage;
        EXPECT_LT(NDF_IsExistPassword(notPackage), 0) << notPackage;
        EXPECT_EQ(NDF_Open(notPackage, nullptr, 0), nullptr) << notPackage;
    }
    EXPECT_EQ(NDF_GetDrmFileType(nullptr), 0);
    // A negative password length is refused even for a valid package.
    EXPECT_EQ(NDF_Open(path.c_str(), nullptr, -1), nullptr);
}

TEST_F(PackageTest, NamesAreCheckedWhenWriting) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"movie.mp4", true},
        {std::string(127, 'x'), true},
        {"\xE4\xB8\xAD.pdf", true},
        {std::string(128, 'x'), false},
        {"a\\b", false},
        {"a/b", false},
        {"..", false},
        {".", false},
        {"", false},
        {std::string("a\0b", 3), false},
        {"tab\tname", false},
        {"\xC3(", false},
    };
    for (const auto& c : cases) {
        hxk::PackagePlan plan;
        plan.iterations = 1000;
        plan.items.push_back(item(c.name, pattern(1, 1)));
        // Every case writes to the same path; refused names must not leave a stray file there.
        std::string err = hxk::writePackage(plan, (dir_ / "n.kiv").string());
        EXPECT_EQ(err.empty(), c.ok) << "name '" << c.name << "': " << err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "n.kiv.part")) << "a refused package leaves no partial file";
}

TEST_F(PackageTest, DuplicateNamesAreRefusedWithinAFolderOnly) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> items; // folder, name
        bool ok;
    } cases[] = {
        {"same name in two folders", {{"public", "a.mp4"}, {"vipvip", "a.mp4"}}, true},
        {"names differing in case", {{"public", "a.mp4"}, {"public", "A.mp4"}}, true},
        {"same name twice", {{"public", "a.mp4"}, {"public", "b.mp4"}, {"public", "a.mp4"}}, false},
        {"same name twice, other folder between",
         {{"public", "x"}, {"vipvip", "x"}, {"public", "y"}, {"vipvip", "x"}},
         false},
    };
    for (const auto& c : cases) {
        hxk::PackagePlan plan;
        plan.iterations = 1;
        // An index is built beside the plan, so parseIndex is checked against the same duplicate
        // rule as writePackage.
        hxk::Index index;
        for (const auto& entry : c.items) {
            const std::string& folder = entry.first;
            const std::string& name = entry.second;
            plan.items.push_back(item(name, pattern(1, 1), kBlock, folder));
            auto f = std::find_if(index.folders.begin(), index.folders.end(),
                                  [&](const hxk::Folder& x) { return x.name == folder; });
            // Folders are added in first-seen order, with items appended under their folder,
            // mirroring how the plan lists them.
            if (f == index.folders.end()) f = index.folders.insert(f, hxk::Folder{folder, {}});
            hxk::Item it;
            it.name = name;
            // Every item points at kHeaderSize; only the names matter to this check.
            it.dataOffset = hxk::kHeaderSize;
            f->items.push_back(it);
        }
        std::string err = hxk::writePackage(plan, (dir_ / "d.kiv").string());
        EXPECT_EQ(err.empty(), c.ok) << c.what << ": " << err;
        hxk::Index parsed;
        // The parser must refuse exactly the cases the writer refuses: a repeated name within one
        // folder, but not across folders and not across case.
        EXPECT_EQ(hxk::parseIndex(hxk::serializeIndex(index), 1 << 20, parsed) == NDF_OK, c.ok) << c.what;
    }
}

TEST_F(PackageTest, HandlesAcrossThreadsAndStaleHandles) {
    hxk::PackagePlan plan;
    const auto data = pattern(200000, 7);
    plan.items.push_back(item("a.bin", data));
    std::string path = build(plan);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Six threads each open their own handle and read with a different chunk size, from 1000 up to
    // 1000 + 777*5 = 4885 bytes.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            HNDFPACKAGE h = open(path);
            std::vector<uint8_t> got;
            // A failure is counted in an atomic instead of asserting, because gtest assertions
            // cannot end the test from another thread.
            if (!h || !readItem(h, "\\public\\a.bin", 1000 + 777 * size_t(t), got) || got != data) ++failures;
            if (h) NDF_Close(h);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    HNDFPACKAGE h = open(path);
    HNDFFILE f = NDF_OpenFile(h, "\\public\\a.bin");
    NDF_Close(h); // an item may outlive its package handle and be closed after it
    NDF_CloseFile(h, f);
    NDF_Close(h); // a second close is ignored
    // This size query goes through the handles after both have been closed.
    int64_t len = 0;
    EXPECT_NE(NDF_ReadFile(h, f, nullptr, &len), 0) << "a closed handle is refused";
}

TEST_F(PackageTest, PipesFoldersAndDevicesAreRefusedWithoutWaiting) {
    const std::string fifo = (dir_ / "pipe.kiv").string();
    // Opening a FIFO for reading blocks until a writer appears, so any call that opens this path
    // plainly would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    NDF_PLAYER_CONFIG cfg{};
    struct Call {
        const char* what;
        std::function<bool(const char*)> fails; // true: refused
    } calls[] = {
        {"NDF_GetDrmFileType", [](const char* p) { return NDF_GetDrmFileType(p) == 0; }},
        {"NDF_IsExistPassword", [](const char* p) { return NDF_IsExistPassword(p) < 0; }},
        {"NDF_GetPlayerConfig", [&](const char* p) { return NDF_GetPlayerConfig(p, &cfg) != 0; }},
        {"NDF_Open",
         [](const char* p) {
             HNDFPACKAGE h = NDF_Open(p, nullptr, 0);
             if (h) NDF_Close(h);
             return !h;
         }},
        {"MediaPlayer_Create",
         [](const char* p) {
             MEDIA_PLAYER_HANDLE m = MediaPlayer_Create(p, nullptr, 0);
             if (m) MediaPlayer_Close(m);
             return !m;
         }},
        {"MediaPlayer_OpenFile",
         [](const char* p) {
             // The player is created without a file and then pointed at the path. A failed create
             // returns false, which counts as not refused.
             MEDIA_PLAYER_HANDLE m = MediaPlayer_Create(nullptr, nullptr, 0);
             if (!m) return false;
             int rc = MediaPlayer_OpenFile(m, p);
             MediaPlayer_Close(m);
             return rc != 0;
         }},
    };
    for (const auto& c : calls) {
        for (const std::string& path : {fifo, dir_.string(), std::string("/dev/null")}) {
            // Each call runs asynchronously, so a call that blocks is detected by the timeout
            // instead of hanging the whole test.
            auto done = std::async(std::launch::async, [&] {
                bool refused = c.fails(path.c_str());
                // The last error is read inside the task, on the thread that made the call.
                return std::make_pair(refused, NDF_GetLastError());
            });
            if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << c.what << " waits on " << path;
                int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // lets the waiting open return
                if (w >= 0) ::close(w);
            }
            // After the writer was opened, get still waits for the blocked call to finish.
            auto [refused, code] = done.get();
            EXPECT_TRUE(refused) << c.what << " " << path;
            // Every call must refuse the FIFO, the directory and the device with NOT_A_FILE.
            EXPECT_EQ(code, uint32_t(NDF_ERR_NOT_A_FILE)) << c.what << " " << path;
        }
    }
}

TEST_F(PackageTest, AHandleOfOneKindIsRefusedWhereAnotherIsExpected) {
    hxk::PackagePlan plan;
    plan.items.push_back(item("a.bin", pattern(5000, 3)));
    HNDFPACKAGE h = open(build(plan));
    ASSERT_NE(h, nullptr);
    HNDFFILE f = NDF_OpenFile(h, "\\public\\a.bin");
    ASSERT_NE(f, nullptr);
    NDF_FIND_DATA d{};
    HNDFFIND find = NDF_FindFirstFile(h, "\\public\\*.*", &d);
    ASSERT_NE(find, nullptr);
    // The handles are cast to other kinds, so the library must tell handle kinds apart instead of
    // trusting the declared type.
    auto asItem = reinterpret_cast<HNDFFILE>(h);
    auto asPackage = reinterpret_cast<HNDFPACKAGE>(f);
    uint8_t buf[64];
    struct Case {
        const char* what;
        std::function<bool()> refused;
    } cases[] = {
        {"package as item to NDF_ReadFile",
         [&] {
             int64_t len = sizeof buf;
             return NDF_ReadFile(h, asItem, buf, &len) != 0;
         }},
        {"package as item to a size query",
         [&] {
             int64_t len = 0;
             return NDF_ReadFile(h, asItem, nullptr, &len) != 0;
         }},
        {"package as item to NDF_GetFileEncryptBlockSize",
         [&] { return NDF_GetFileEncryptBlockSize(h, asItem) == 0; }},
        {"item as package to NDF_ReadFile",
         [&] {
             int64_t len = sizeof buf;
             return NDF_ReadFile(asPackage, f, buf, &len) != 0;
         }},
        {"item as package to NDF_OpenFile",
         [&] { return NDF_OpenFile(asPackage, "\\public\\a.bin") == nullptr; }},
        {"item as package to NDF_FindFirstFile",
         [&] { return NDF_FindFirstFile(asPackage, "\\public\\*.*", &d) == nullptr; }},
        {"item as package to NDF_FindNextFile", [&] { return NDF_FindNextFile(asPackage, find, &d) == 0; }},
        {"find as item to NDF_ReadFile",
         [&] {
             int64_t len = sizeof buf;
             return NDF_ReadFile(h, reinterpret_cast<HNDFFILE>(find), buf, &len) != 0;
         }},
        {"package as player",
         [&] { return MediaPlayer_Play(reinterpret_cast<MEDIA_PLAYER_HANDLE>(h)) != 0; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.refused()) << c.what;
        // Each wrong-kind handle must also set BAD_ARGUMENT, not a different error.
        EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT)) << c.what;
    }
    // Closing through the wrong kind frees nothing: both handles still work afterwards.
    NDF_CloseFile(h, asItem);
    NDF_Close(asPackage);
    // Still two, so neither wrong-kind close freed the package or the item.
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 2);
    int64_t len = sizeof buf;
    EXPECT_EQ(NDF_ReadFile(h, f, buf, &len), 0);
    EXPECT_EQ(len, int64_t(sizeof buf));
    NDF_CloseFile(h, f);
    NDF_Close(h);
}

TEST_F(PackageTest, ThePackageDigestTellsPackagesApartAndFollowsTheirCopies) {
    hxk::PackagePlan plan;
    plan.items.push_back(item("a.bin", pattern(5000, 3)));
    // The same plan is written twice, so the two files differ only in what each write produces
    // anew.
    const std::string first = build(plan, "first.kiv"), again = build(plan, "again.kiv");
    const std::string copy = (dir_ / "copy.kiv").string();
    fs::copy_file(first, copy);
    const auto digestOf = [](const std::string& path) {
        HNDFPACKAGE h = open(path);
        EXPECT_NE(h, nullptr) << path;
        // The buffer is prefilled with 'x' so that a missing terminator shows up: strnlen then
        // stops at 65 characters.
        char out[65];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(NDF_GetPackageDigest(h, out), 0);
        NDF_Close(h);
        return std::string(out, strnlen(out, sizeof out));
    };
    // The digest as the header stores it, after the configuration.
    const std::vector<uint8_t> bytes = readAll(first);
    ASSERT_GE(bytes.size(), size_t(12652));
    std::string stored;
    // Bytes 12620 to 12651 are 32 bytes, formatted as 64 lowercase hex characters. That fits
    // out[65] with its terminator.
    for (size_t i = 12620; i < 12652; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        stored += two;
    }
    EXPECT_EQ(digestOf(first), stored);
    EXPECT_EQ(digestOf(copy), stored) << "a copy of the file is the same package";
    // Writing the same items again gives a different digest, so the digest does not depend on the
    // items alone.
    EXPECT_NE(digestOf(again), stored) << "the same items written again make another package";

    // Refused without a live package handle or an output.
    HNDFPACKAGE h = open(first);
    ASSERT_NE(h, nullptr);
    // The buffer starts empty, and the checks at the end show that failed calls wrote nothing into
    // it.
    char out[65] = {};
    EXPECT_EQ(NDF_GetPackageDigest(h, nullptr), int(NDF_ERR_BAD_ARGUMENT));
    NDF_Close(h);
    EXPECT_EQ(NDF_GetPackageDigest(h, out), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(NDF_GetPackageDigest(nullptr, out), int(NDF_ERR_BAD_ARGUMENT));
    EXPECT_EQ(NDF_GetLastError(), uint32_t(NDF_ERR_BAD_ARGUMENT));
    EXPECT_STREQ(out, "");
}

// GetMD5Code writes the MD5 of a C string as lowercase hex text, returns 0 on success, and refuses
// a null input.
TEST(Digest, Md5Text) {
    char buf[2048] = {};
    ASSERT_EQ(GetMD5Code("abc", buf), 0);
    EXPECT_STREQ(buf, "900150983cd24fb0d6963f7d28e17f72");
    char buf2[2048] = {};
    ASSERT_EQ(GetMD5Code("", buf2), 0);
    EXPECT_STREQ(buf2, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_NE(GetMD5Code(nullptr, buf2), 0);
}

} // namespace
