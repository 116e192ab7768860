/*
 * Runs the package-building command-line tool on small input files and checks its output through
 * the package reader: settings, sizes, block sizes, folders and item names read back, and refused
 * arguments leave no file. SetUp makes a temporary folder holding a clip, a PDF and an ini file.
 * TearDown deletes the folder. run() builds a shell command from the tool's path and the
 * arguments, silences its output and returns the status from std::system, where zero means the
 * tool succeeded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "NDFPackage.h"

namespace fs = std::filesystem;

namespace {

class KivpackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named by process id only, so every test in a run reuses the same path;
        // TearDown removing it is what gives each test fresh inputs.
        dir_ = fs::temp_directory_path() / ("kivpack_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The 70000 bytes come back as the listed size of clip.mp4 in the first test.
        std::ofstream(dir_ / "clip.mp4") << std::string(70000, 'v');
        std::ofstream(dir_ / "doc.pdf") << "%PDF-1.4 tiny";
        std::ofstream(dir_ / "site.ini") << "[site]\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    int run(const std::string& args) {
        // Arguments go into the shell line as they are, so values with spaces or shell characters
        // carry their own single quotes.
        std::string cmd = std::string(KIVPACK_PATH) + " " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    }
    fs::path dir_;
};

TEST_F(KivpackTest, BuildsAPackageWithSettingsThatReadsBack) {
    const std::string out = (dir_ / "demo.wyn").string();
    ::setenv("KIVPACK_TEST_PW", "geheim", 1);
    // Each --block, --type, --folder and --name applies to the inputs after it, as the reads below
    // check: clip.mp4 gets blocks of 8192, doc.pdf gets 0, and site.ini goes into folder vipvip
    // under a new name.
    int rc = run("-o " + out +
                 " --kind wyn --password-env KIVPACK_TEST_PW --iterations 1000 "
                 "--config 'szPlayerTitle=Demo title' --config szStartPlayUrl=example.org "
                 "--config nWatermarkClr=0xff0000 --config nWatermarkFontSize=24 --config 'szWatermark=WM' "
                 "--block 8192 " +
                 (dir_ / "clip.mp4").string() + " --block 0 --type 3 " + (dir_ / "doc.pdf").string() +
                 " --folder vipvip --name clip.webpage.ini " + (dir_ / "site.ini").string());
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(NDF_GetDrmFileType(out.c_str()), 2);
    EXPECT_EQ(NDF_IsExistPassword(out.c_str()), 1);
    NDF_PLAYER_CONFIG cfg{};
    ASSERT_EQ(NDF_GetPlayerConfig(out.c_str(), &cfg), 0);
    EXPECT_STREQ(cfg.szPlayerTitle, "Demo title");
    EXPECT_STREQ(cfg.szStartPlayUrl, "example.org");
    EXPECT_STREQ(cfg.szWatermark, "WM");
    EXPECT_EQ(cfg.nWatermarkClr, 0xff0000u);
    EXPECT_EQ(cfg.nWatermarkFontSize, 24);
    EXPECT_EQ(cfg.dwHXFileType, 0u) << "a password package asks for its password";

    HNDFPACKAGE h = NDF_Open(out.c_str(), reinterpret_cast<const unsigned char*>("geheim"), 6);
    ASSERT_NE(h, nullptr);
    NDF_FIND_DATA d{};
    ASSERT_NE(NDF_FindFirstFile(h, "\\public\\*.*", &d), nullptr);
    EXPECT_STREQ(d.cFileName, "clip.mp4");
    EXPECT_EQ(d.nFileSize, 70000);
    HNDFFILE f = NDF_OpenFile(h, "\\public\\clip.mp4");
    EXPECT_EQ(NDF_GetFileEncryptBlockSize(h, f), 8192u);
    NDF_CloseFile(h, f);
    f = NDF_OpenFile(h, "\\public\\doc.pdf");
    EXPECT_EQ(NDF_GetFileEncryptBlockSize(h, f), 0u);
    NDF_CloseFile(h, f);
    NDF_FIND_DATA v{};
    ASSERT_NE(NDF_FindFirstFile(h, "\\vipvip\\*.*", &v), nullptr);
    EXPECT_STREQ(v.cFileName, "clip.webpage.ini");
    NDF_Close(h);
}

TEST_F(KivpackTest, ShortNamesInTheLastFolderReadBack) {
    // Names shorter than the fixed fields of an index entry, last in the index.
    const std::string clip = (dir_ / "clip.mp4").string(), site = (dir_ / "site.ini").string();
    struct Case {
        std::string args;
        const char* pattern;
        const char* name;
    } cases[] = {
        {"--name abcd " + clip, "\\public\\*.*", "abcd"},
        {"--name CON " + clip, "\\public\\*.*", "CON"},
        {"--name 'a ' " + clip, "\\public\\*.*", "a "},
        {clip + " --folder vipvip --name a.js " + site, "\\vipvip\\*.*", "a.js"},
    };
    const std::string out = (dir_ / "short.kiv").string();
    for (const auto& c : cases) {
        ASSERT_EQ(run("-o " + out + " --iterations 1 " + c.args), 0) << c.args;
        // A package built without a password opens with a null password of length zero.
        HNDFPACKAGE h = NDF_Open(out.c_str(), nullptr, 0);
        ASSERT_NE(h, nullptr) << c.args << ": code " << NDF_GetLastError();
        NDF_FIND_DATA d{};
        EXPECT_NE(NDF_FindFirstFile(h, c.pattern, &d), nullptr) << c.args;
        EXPECT_STREQ(d.cFileName, c.name);
        NDF_Close(h);
    }
}

TEST_F(KivpackTest, RefusesBadInputWithoutWritingAnything) {
    const std::string clip = (dir_ / "clip.mp4").string();
    const std::string out = (dir_ / "x.kiv").string();
    const std::string cases[] = {
        "--name 'a/b' " + clip,
        "--name '..' " + clip,
        "--name " + std::string(128, 'n') + " " + clip,
        "--kind zip " + clip,
        "--config nosuchfield=1 " + clip,
        "--config szWatermark=" + std::string(64, 'w') + " " + clip,
        "--block 100 " + clip,
        "--password 1234567890123456789012345 " + clip,
        (dir_ / "missing.mp4").string(),
    };
    for (const auto& args : cases) {
        // The output must be missing after every case, so the tool has to refuse before it creates
        // the file, and no earlier case may leave one behind.
        EXPECT_NE(run("-o " + out + " " + args), 0) << args;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
}

} // namespace
