// The package reader's key cache: one key derivation per package file and password in a process, over
// every open the program makes (listing, item reads, the media player's own open), and a new one whenever
// the file or the password differs. The package calls and the media player are compiled into this
// program, so the derivations they run are counted here.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "MediaPlayer.h"
#include "NDFPackage.h"
#include "keycache.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

class KeyCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("keycache_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a handle was left open";
    }

    std::string write(const std::string& name, const std::string& password, uint32_t iterations = 1000) {
        hxk::PackagePlan plan;
        plan.password = password;
        plan.iterations = iterations;
        hxk::ItemPlan item;
        item.name = "a.bin";
        item.bytes.assign(5000, 7);
        item.blockSize = 4096;
        plan.items.push_back(item);
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(hxk::writePackage(plan, path), "");
        return path;
    }

    static HNDFPACKAGE open(const std::string& path, const std::string& pw) {
        return NDF_Open(path.c_str(), reinterpret_cast<const unsigned char*>(pw.data()),
                        static_cast<int>(pw.size()));
    }

    // Opens the package and closes it again; 0 or the failure code.
    static uint32_t openAndClose(const std::string& path, const std::string& pw) {
        HNDFPACKAGE h = open(path, pw);
        if (!h) return NDF_GetLastError();
        NDF_Close(h);
        return 0;
    }

    // What the program does for one selected item: lists the package, reads the item, and has the media
    // player open the package on its own.
    static void listReadAndPlay(const std::string& path, const std::string& pw) {
        HNDFPACKAGE h = open(path, pw);
        ASSERT_NE(h, nullptr) << NDF_GetLastError();
        NDF_FIND_DATA d{};
        EXPECT_NE(NDF_FindFirstFile(h, "\\public\\*.*", &d), nullptr);
        NDF_Close(h);

        h = open(path, pw);
        ASSERT_NE(h, nullptr) << NDF_GetLastError();
        HNDFFILE f = NDF_OpenFile(h, "\\public\\a.bin");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> buf(5000);
        int64_t len = static_cast<int64_t>(buf.size());
        EXPECT_EQ(NDF_ReadFile(h, f, buf.data(), &len), 0);
        EXPECT_EQ(len, 5000);
        NDF_CloseFile(h, f);
        NDF_Close(h);

        MEDIA_PLAYER_HANDLE m = MediaPlayer_Create(
            path.c_str(), reinterpret_cast<const unsigned char*>(pw.data()), static_cast<int>(pw.size()));
        ASSERT_NE(m, nullptr) << NDF_GetLastError();
        MediaPlayer_Close(m);
    }

    static uint64_t derivationsOf(const std::function<void()>& step) {
        const uint64_t before = hxk::keyDerivationCount();
        step();
        return hxk::keyDerivationCount() - before;
    }

    fs::path dir_;
};

TEST_F(KeyCacheTest, TheSameFileAndPasswordDeriveOnceOverEveryKindOfOpen) {
    for (const std::string pw : {"pw", ""}) {
        SCOPED_TRACE("password '" + pw + "'");
        const std::string path = write("p" + std::to_string(pw.size()) + ".kiv", pw);
        EXPECT_EQ(derivationsOf([&] {
                      for (int selection = 0; selection < 3; ++selection)
                          listReadAndPlay(path, pw);
                  }),
                  1u);
    }
}

TEST_F(KeyCacheTest, AnotherPasswordOrAChangedFileDerivesAgainAndIsStillChecked) {
    const std::string path = write("p.kiv", "pw");
    ASSERT_EQ(openAndClose(path, "pw"), 0u);
    const std::string copy = (dir_ / "copy.kiv").string();

    // Rewrites the header in place with one configuration byte changed and its digest made right, so only
    // the authentication of the index can tell.
    auto changeHeader = [&] {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<uint8_t> header(12652);
        f.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
        header[500] ^= 1;
        const auto digest = hxk::sha256(std::span(header).first(12620));
        std::memcpy(header.data() + 12620, digest.data(), digest.size());
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const std::string* file;
        std::string password;
        uint64_t derivations;
        uint32_t result;
    } steps[] = {
        {"the same file and password", {}, &path, "pw", 0, 0},
        {"a wrong password", {}, &path, "wrong", 1, NDF_ERR_WRONG_PASSWORD},
        {"the same wrong password again: it was never kept", {}, &path, "wrong", 1, NDF_ERR_WRONG_PASSWORD},
        {"the right one after it", {}, &path, "pw", 0, 0},
        {"the file written again (a new salt)", [&] { write("p.kiv", "pw"); }, &path, "pw", 1, 0},
        {"and opened again", {}, &path, "pw", 0, 0},
        {"another iteration count", [&] { write("p.kiv", "pw", 1001); }, &path, "pw", 1, 0},
        {"the same bytes in another file", [&] { fs::copy_file(path, copy); }, &copy, "pw", 1, 0},
        {"a changed header", changeHeader, &path, "pw", 1, NDF_ERR_AUTH_FAILED},
        {"the changed header again: still refused", {}, &path, "pw", 0, NDF_ERR_AUTH_FAILED},
        {"the copy is untouched", {}, &copy, "pw", 0, 0},
    };
    for (const Step& s : steps) {
        if (s.change) s.change();
        uint32_t result = 0;
        EXPECT_EQ(derivationsOf([&] { result = openAndClose(*s.file, s.password); }), s.derivations)
            << s.what;
        EXPECT_EQ(result, s.result) << s.what;
    }
}

TEST_F(KeyCacheTest, OpensAtTheSameTimeWaitForOneDerivation) {
    // Long enough a derivation for the threads to meet while it runs.
    const std::string path = write("slow.kiv", "pw", 100000);
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(6, 1);
    const uint64_t derived = derivationsOf([&] {
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&, i] { results[i] = openAndClose(path, "pw"); });
        for (auto& t : threads)
            t.join();
    });
    EXPECT_EQ(derived, 1u);
    EXPECT_EQ(results, std::vector<uint32_t>(6, 0));
}

TEST_F(KeyCacheTest, HoldsEightKeysTheLeastRecentlyUsedGoesFirst) {
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i)
        paths.push_back(write("p" + std::to_string(i) + ".kiv", "pw"));
    EXPECT_EQ(derivationsOf([&] {
                  for (int i = 0; i < 8; ++i)
                      openAndClose(paths[i], "pw");
              }),
              8u);
    EXPECT_EQ(derivationsOf([&] { openAndClose(paths[0], "pw"); }), 0u) << "kept, and now the most recent";
    EXPECT_EQ(derivationsOf([&] { openAndClose(paths[8], "pw"); }), 1u) << "a ninth key";
    EXPECT_EQ(derivationsOf([&] { openAndClose(paths[0], "pw"); }), 0u);
    EXPECT_EQ(derivationsOf([&] { openAndClose(paths[1], "pw"); }), 1u) << "the least recently used left";
}

// The program lets a package go (its entry leaves the list): the keys derived for it are wiped, those of
// other packages stay, and the next open derives again.
TEST_F(KeyCacheTest, AForgottenPackageKeepsNoKeyAndTheOthersKeepTheirs) {
    const std::string a = write("a.kiv", "pw"), b = write("b.kiv", "pw"), plain = write("plain.kiv", "");
    for (const std::string* path : {&a, &b, &plain})
        listReadAndPlay(*path, path == &plain ? "" : "pw");
    EXPECT_EQ(NDF_DebugKeptKeyCount(a.c_str()), 1);
    EXPECT_EQ(NDF_DebugKeptKeyCount(plain.c_str()), 1);

    NDF_ForgetKeys(a.c_str());
    NDF_ForgetKeys(plain.c_str());
    EXPECT_EQ(NDF_DebugKeptKeyCount(a.c_str()), 0);
    EXPECT_EQ(NDF_DebugKeptKeyCount(plain.c_str()), 0);
    EXPECT_EQ(NDF_DebugKeptKeyCount(b.c_str()), 1);
    EXPECT_EQ(derivationsOf([&] { EXPECT_EQ(openAndClose(b, "pw"), 0u); }), 0u);
    EXPECT_EQ(derivationsOf([&] { EXPECT_EQ(openAndClose(a, "pw"), 0u); }), 1u);
    EXPECT_EQ(derivationsOf([&] { EXPECT_EQ(openAndClose(a, "pw"), 0u); }), 0u) << "kept again";
    // A path never opened, and no path: nothing happens.
    NDF_ForgetKeys((dir_ / "none.kiv").c_str());
    NDF_ForgetKeys(nullptr);
    EXPECT_EQ(NDF_DebugKeptKeyCount(b.c_str()), 1);
}

// The package is let go while an open of it derives its key (the program dropped an opening that cannot
// stop): that open still succeeds, but its key is not kept; a later open derives and keeps it.
TEST_F(KeyCacheTest, AKeyBeingDerivedWhenItsPackageIsForgottenIsNotKept) {
    // Long enough a derivation for the package to be let go while it runs.
    const std::string path = write("slow.kiv", "pw", 1000000);
    const uint64_t before = hxk::keyDerivationCount();
    uint32_t result = 1;
    std::thread opening([&] { result = openAndClose(path, "pw"); });
    while (hxk::keyDerivationCount() == before)
        std::this_thread::yield();
    NDF_ForgetKeys(path.c_str());
    opening.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(NDF_DebugKeptKeyCount(path.c_str()), 0);
    EXPECT_EQ(derivationsOf([&] { EXPECT_EQ(openAndClose(path, "pw"), 0u); }), 1u);
    EXPECT_EQ(NDF_DebugKeptKeyCount(path.c_str()), 1);
}

} // namespace
