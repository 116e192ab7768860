// Every way a selection reaches the presentation shows it once: one player made, one end address
// opened, one box for one fault. Packages are written at test time; players are the tests' own.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <functional>

#include "controls/FileTableCellView.h"
#include "qt_fixtures.h"
#include "loop_fixtures.h"
#include "present_fixture.h"

namespace {

class OneOpening : public Present {
  protected:
    // A package holding a clip and a PDF, whose end address is set.
    QString clipPackage(const QString& name, const QString& password = {}) {
        NDF_PLAYER_CONFIG config{};
        std::strcpy(config.szEndPlayUrl, "http://end.example/");
        return writeTestPackage(f.dir.filePath(name),
                                {{"film.mp4", 1}, {"book.pdf", 3, pdffixture::makeNumberedPdf(2)}}, password,
                                &config);
    }
    void click(qint64 row, bool isNeedPlay = false) {
        const auto& cells = f.vc->tableCells();
        f.vc->actionMouseDownForFileTableCellViewBlock(row < cells.size() ? cells[row] : nullptr, row,
                                                       isNeedPlay);
        EXPECT_TRUE(f.settle());
    }
    void doubleClick(qint64 row) {
        const auto& cells = f.vc->tableCells();
        f.vc->actionMouseDoubleDownForFileTableCellViewBlock(row < cells.size() ? cells[row] : nullptr, row);
        EXPECT_TRUE(f.settle());
    }
};

} // namespace

TEST_F(OneOpening, EveryWayToTheFirstItemShowsItOnce) {
    UrlRecorder urls;
    const QString open = clipPackage("open.kiv");
    const QString locked = clipPackage("locked.kiv", "right");
    const QString other = f.touch("other.mp4");
    struct Case {
        const char* name;
        std::function<void()> select;
    } cases[] = {
        {"the launch refresh",
         [&] {
             listFiles({other, open}, 1);
             f.vc->refreshView();
             EXPECT_TRUE(f.settle());
         }},
        {"a click on the current package row",
         [&] {
             listFiles({open}, 0);
             click(0);
         }},
        {"a click on the current row after the password box was cancelled",
         [&] {
             listFiles({locked}, 0);
             f.passwordAnswers = {std::nullopt};
             click(0);
             EXPECT_EQ(script->count, 0);
             f.passwordAnswers = {QString("right")};
             click(0);
         }},
        {"a click on another row",
         [&] {
             listFiles({other, open}, 0);
             click(1);
         }},
        {"a double click on another row",
         [&] {
             listFiles({other, open}, 0);
             doubleClick(1);
         }},
        {"a file added",
         [&] {
             listFiles({other}, 0);
             f.vc->addfileWithFilelist({open});
             EXPECT_TRUE(f.settle());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.vc->setWtPlayer(nullptr);
        f.vc->package().setPlayerConfig(nullptr);
        *script = FakePlayerScript();
        urls.opened.clear();
        f.alerts.clear();
        c.select();
        EXPECT_EQ(script->made.size(), 1) << script->made.join(" | ").toStdString();
        EXPECT_EQ(script->count, 1);
        EXPECT_NE(player(), nullptr);
        EXPECT_EQ(urls.opened, QStringList{"http://end.example/"});
        EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    }
}

TEST_F(OneOpening, ADamagedFirstItemIsOneFaultAndOneBox) {
    const QString open = clipPackage("open.kiv");
    script->fail = true;
    for (bool launch : {true, false}) {
        SCOPED_TRACE(launch ? "launch" : "click");
        f.vc->package().setPlayerConfig(nullptr);
        listFiles({open}, 0);
        f.alerts.clear();
        script->made.clear();
        if (launch) {
            f.vc->refreshView();
            EXPECT_TRUE(f.settle());
        } else {
            click(0);
        }
        EXPECT_EQ(script->made.size(), 1);
        ASSERT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
        EXPECT_TRUE(messages().first().contains(QString::fromUtf8("初始化播放器失败")));
        EXPECT_EQ(player(), nullptr);
    }
}

// A clip's package replaced since it was listed: the open made off the main thread answers for it. With
// another password, that password is asked for (the package listed again) and the clip plays; with no
// package there any more, the failure is reported with the open's own code. The player is never made
// with the password that failed, so no key is derived on the main thread.
TEST_F(OneOpening, AClipWhosePackageNoLongerOpensIsAnsweredFromItsOpen) {
    MoviePlayerFactory factory = fakeFactory(script);
    // The opens the player tried on the main thread and that failed: each derived a key in vain there.
    int failedMainThreadOpens = 0;
    // As the engine's player: it opens the package itself, with the password it is given.
    factory.initKan = [&, make = factory.initKan](const QString& kan, const unsigned char* pw, int len,
                                                  const QString& item,
                                                  const QRectF& frame) -> std::unique_ptr<MoviePlayer> {
        if (kiv::PackageHandle::open(kan, pw, len)) return make(kan, pw, len, item, frame);
        ++failedMainThreadOpens;
        return nullptr;
    };
    f.vc->usePlayerFactory(factory);

    struct Case {
        const char* name;
        bool otherPassword; // else the file is no package any more
    } cases[] = {{"another password", true}, {"no package", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script->made.clear();
        f.alerts.clear();
        f.passwordPrompts.clear();
        f.vc->setWtPlayer(nullptr);
        const std::vector<PackageItem> items = {{"book.pdf", 3, pdffixture::makeNumberedPdf(2)},
                                                {"film.mp4", 1}};
        const QString pkg =
            writeTestPackage(f.dir.filePath(QString("%1.kiv").arg(c.otherPassword)), items, "one");
        listItems(pkg, items, 1, "one");
        uint32_t code = 0;
        if (c.otherPassword) {
            writeTestPackage(pkg, items, "two", nullptr, 20000);
            f.passwordAnswers = {QString("two")};
        } else {
            kivfixtures::writeFile(pkg, "no package at all");
            kiv::PackageHandle::open(pkg, reinterpret_cast<const unsigned char*>("one"), 3);
            code = NDF_GetLastError();
        }
        failedMainThreadOpens = 0;
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(failedMainThreadOpens, 0);
        if (c.otherPassword) {
            EXPECT_EQ(f.passwordPrompts.size(), 1);
            EXPECT_EQ(messages(), QStringList());
            EXPECT_EQ(script->made, QStringList({QString("kan %1 two 3 \\public\\film.mp4").arg(pkg)}));
            EXPECT_TRUE(f.vc->wtPlayer());
            EXPECT_EQ(f.vc->listState().currentSelectKivIndex, 1) << "the clip stays chosen";
        } else {
            EXPECT_TRUE(f.passwordPrompts.isEmpty());
            EXPECT_EQ(script->made, QStringList());
            EXPECT_EQ(
                messages(),
                QStringList({QString::fromUtf8("line:5160,error:初始化播放器失败,errorCode:%1").arg(code)}));
            EXPECT_FALSE(f.vc->wtPlayer());
        }
    }
}
