// The open package over a window of the test's own: opening, the password box and listing, the
// configuration it keeps, and the package and item it holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "NDFPackage.h"
#include "kit/Records.h"
#include "kivpack_fixture.h"
#include "model/site/SiteCache.h"
#include "model/BackgroundWork.h"
#include "model/ListState.h"
#include "concerns/package/OpenPackage.h"

namespace {

// Password the locked packages are built with. It is five bytes in UTF-8, which matches the
// lengths expected below.
const QString kRight = "right";

// The window around the open package: what it was asked, and the password box's answers.
struct FakeWindow {
    // Each host callback the tests observe records into a field of the fake. The callbacks they do
    // not observe do nothing.
    FakeWindow() {
        OpenPackageHost host;
        host.jobs = [this]() -> kiv::BackgroundWork& { return jobs; };
        host.workChanged = [] {};
        host.selectionStarts = [this] { ++selections; };
        host.reportMissingFile = [this](const QString& path) { missing << path; };
        host.alert = [this](const QString& message) { alerts << message; };
        host.clearIsOpenFile = [] {};
        host.checkButtonsEnable = [] {};
        // Items count as shown only when the list's current entry exists and has items loaded.
        host.showItems = [this] {
            const FileEntry* entry = list.currentEntry();
            return entry && entry->hasItems();
        };
        // Answers are used in order, and once they run out the prompt counts as cancelled.
        // whileAsked runs during each prompt, so a test can act while the box is up.
        host.askPassword = [this](const kiv::PasswordPrompt&) -> std::optional<QString> {
            ++prompts;
            if (whileAsked) whileAsked();
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
        host.siteCache = [this]() -> kiv::web::SiteCache& { return cache; };
        host.pdfListed = [this] { pdfListed = true; };
        package = std::make_unique<OpenPackage>(list, std::move(host));
    }
    // Opens path as the only entry; the answer, or nothing when none came.
    std::optional<bool> open(const QString& path) {
        // Replaces the whole list with this one entry and makes it current before opening.
        list.kivFiles = {FileEntry(path)};
        list.currentPlayIndex = 0;
        std::optional<bool> result;
        package->chooseKiv([&result](bool opened) { result = opened; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        return result;
    }

    QTemporaryDir dir;
    ListState list;
    kiv::BackgroundWork jobs;
    kiv::web::SiteCache cache{dir.filePath("data")};
    QStringList alerts, missing;
    QList<std::optional<QString>> answers;
    std::function<void()> whileAsked;
    int prompts = 0, selections = 0;
    bool pdfListed = false;
    // Declared last, so it is built after the list, jobs and cache its host refers to, and
    // destroyed before them.
    std::unique_ptr<OpenPackage> package;
};

class Open : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(NDF_DebugOpenHandleCount(), 0) << "a package was left open"; }
    // Runs kivpack to store 3000 'b' bytes twice: as clip.mp4, and as doc.pdf with type 3. The
    // extra options go before the items. Empty tool output means success.
    QString package(const QString& name, const QStringList& extra) {
        const QString bytes = w.dir.filePath("bytes.bin");
        EXPECT_TRUE(kivfixtures::writeFile(bytes, QByteArray(3000, 'b')));
        const QString path = w.dir.filePath(name);
        EXPECT_EQ(
            kivpack(QStringList{"-o", path} + extra +
                    QStringList{"--name", "clip.mp4", bytes, "--type", "3", "--name", "doc.pdf", bytes}),
            "");
        return path;
    }
    FakeWindow w;
};

} // namespace

TEST_F(Open, APasswordPackageIsListedWithThePasswordOfItsEntry) {
    const QString path = package("locked.kiv", {"--config", "dwHXFileType=0", "--password", kRight});
    // The first answer is wrong and the second right, so two prompts are expected.
    w.answers = {QString("wrong"), kRight};
    EXPECT_EQ(w.open(path), true);
    EXPECT_EQ(w.prompts, 2);
    EXPECT_TRUE(w.alerts.isEmpty()) << w.alerts.join(" | ").toStdString();
    EXPECT_EQ(w.selections, 1);
    EXPECT_TRUE(w.pdfListed);
    const FileEntry& entry = w.list.kivFiles.first();
    EXPECT_EQ(entry.password, kRight);
    // "right" is five bytes in UTF-8.
    EXPECT_EQ(entry.passwordLength, 5);
    ASSERT_TRUE(entry.hasItems());
    ASSERT_EQ(entry.items->size(), 2);
    // Every listed item carries the entry's password, not only the entry itself.
    for (const auto& item : *entry.items) {
        EXPECT_EQ(item->password(), kRight);
        EXPECT_EQ(item->pwLenth(), 5);
    }
    ASSERT_NE(w.package->playerConfig(), nullptr);
    EXPECT_EQ(w.package->playerConfig()->password(), kRight);
    // Once the listing is done, the prompt is no longer reported as up.
    EXPECT_FALSE(w.package->askingPassword());
    // Nothing of the opening is held: the package was closed once listed.
    EXPECT_EQ(w.package->hobj(), nullptr);
}

// The list changes while the box is up. The typed password is then stored on no entry, and the
// opening answers false.
TEST_F(Open, APasswordTypedWhileTheListChangedStaysOutOfIt) {
    const QString path = package("locked.kiv", {"--config", "dwHXFileType=0", "--password", kRight});
    const QString other = package("other.kiv", {});
    w.answers = {kRight};
    w.whileAsked = [&] {
        EXPECT_TRUE(w.package->askingPassword());
        // A second opening while the box is up does nothing.
        std::optional<bool> second;
        w.package->chooseKiv([&second](bool opened) { second = opened; });
        // A call made while prompting answers false at once rather than waiting.
        EXPECT_EQ(second, false);
        // Prepending puts the other package at index 0, where currentPlayIndex still points.
        w.list.kivFiles.prepend(FileEntry(other));
    };
    EXPECT_EQ(w.open(path), false);
    for (const FileEntry& entry : w.list.kivFiles) {
        EXPECT_FALSE(entry.password.has_value()) << entry.path.toStdString();
        EXPECT_FALSE(entry.hasItems()) << entry.path.toStdString();
    }
}

TEST_F(Open, WhatIsNotOpened) {
    // A file that is gone is reported by the window, a plain file is not opened at all.
    EXPECT_EQ(w.open(w.dir.filePath("gone.kiv")), false);
    // Only the missing path is reported; the plain file further down adds nothing to this list.
    EXPECT_EQ(w.missing, QStringList{w.dir.filePath("gone.kiv")});
    const QString plain = w.dir.filePath("plain.mp4");
    ASSERT_TRUE(kivfixtures::writeFile(plain, "not a package"));
    EXPECT_EQ(w.open(plain), false);
    // Neither attempt leaves a configuration behind.
    EXPECT_EQ(w.package->playerConfig(), nullptr);
    EXPECT_TRUE(w.alerts.isEmpty());
    EXPECT_EQ(w.prompts, 0);
}

TEST(OpenPackageState, TheCellConfigurationFollowsTheConfigurationThatHasOne) {
    ListState list;
    OpenPackage package(list, OpenPackageHost{});
    auto kiv = std::make_shared<PlayerConfig>();
    auto cell = std::make_shared<NoPwCellConfig>();
    // The cell is attached to the configuration before that configuration is handed to the open
    // package.
    kiv->setNoPasswordCellCfg(cell);
    package.setPlayerConfig(kiv);
    EXPECT_EQ(package.playerConfig(), kiv);
    EXPECT_EQ(package.nopwConfig(), cell);
    // The configuration keeps only a weak reference: the package keeps the cell alive.
    cell.reset();
    EXPECT_NE(kiv->noPasswordCellCfg(), nullptr);
    // A "qeb" configuration has no cell: the one before stays.
    auto qeb = std::make_shared<PlayerConfig>();
    package.setPlayerConfig(qeb);
    EXPECT_EQ(package.playerConfig(), qeb);
    // A configuration without a cell keeps the cell of the earlier configuration.
    EXPECT_EQ(package.nopwConfig(), kiv->noPasswordCellCfg());
    package.setPlayerConfig(nullptr);
    EXPECT_EQ(package.playerConfig(), nullptr);
}

TEST(OpenPackageState, AnItemIsHeldOnlyWithItsOwnPackage) {
    QTemporaryDir dir;
    const QString bytes = dir.filePath("b.bin"), path = dir.filePath("p.kiv");
    ASSERT_TRUE(kivfixtures::writeFile(bytes, "bytes"));
    ASSERT_EQ(kivpack({"-o", path, "--name", "a.mp4", bytes}), "");
    {
        ListState list;
        OpenPackage package(list, OpenPackageHost{});
        // Two separate handles on the same file, so an item opened through one is foreign to the
        // other.
        kiv::PackageHandle held = kiv::PackageHandle::open(path), other = kiv::PackageHandle::open(path);
        ASSERT_TRUE(held && other);
        kiv::ItemHandle foreign = kiv::ItemHandle::open(other, "\\public\\a.mp4");
        kiv::ItemHandle own = kiv::ItemHandle::open(held, "\\public\\a.mp4");
        ASSERT_TRUE(foreign && own);
        package.setPackage(std::move(held));
        // Refused because the item belongs to the other handle; hFile stays null.
        EXPECT_FALSE(package.setItem(std::move(foreign)));
        EXPECT_EQ(package.hFile(), nullptr);
        EXPECT_TRUE(package.setItem(std::move(own)));
        EXPECT_NE(package.hFile(), nullptr);
        package.close();
        EXPECT_EQ(package.hobj(), nullptr);
        EXPECT_EQ(package.hFile(), nullptr);
        // A package held when the open package goes is closed with it.
        package.setPackage(std::move(other));
    }
    // The block has ended, and every handle opened in it is closed by now, including the refused
    // item and the package set after close().
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}
