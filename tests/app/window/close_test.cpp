// Closing the window releases every handle the controller holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "HXMoviePlayer.h"
#include "model/MoviePlayer.h"
#include "MediaPlayer.h"
#include "NDFPackage.h"
#include "fixtures.h"
#include "loop_fixtures.h"
#include "ViewControllerTestSeam.h"
#include "window_fixture.h"
#include "writer.h"

namespace {

// The single item's 5000 bytes span two 4096-byte blocks.
QString buildPackage(const QTemporaryDir& dir) {
    hxk::PackagePlan package;
    package.iterations = 1000;
    hxk::ItemPlan item;
    item.name = "doc.pdf";
    item.type = 3;
    item.bytes.assign(5000, 7);
    item.blockSize = 4096;
    package.items.push_back(item);
    const QString path = dir.filePath("p.kiv");
    // An empty string from the writer means success.
    EXPECT_EQ(hxk::writePackage(package, path.toStdString()), "");
    return path;
}

// Holds what a shown PDF item holds: the package, the item, and the document with the bytes it reads.
void holdShownItem(WindowFixture& f, const QString& package) {
    kiv::PackageHandle h = kiv::PackageHandle::open(package);
    ASSERT_TRUE(h);
    kiv::ItemHandle item = kiv::ItemHandle::open(h, "\\public\\doc.pdf");
    ASSERT_TRUE(item);
    f.vc->package().setPackage(std::move(h));
    f.vc->package().setItem(std::move(item));
    ASSERT_TRUE(f.showPdf(pdffixture::makeNumberedPdf(1)));
    // One package handle and one item handle are open.
    ASSERT_EQ(NDF_DebugOpenHandleCount(), 2);
}

TEST(Close, ClosingTheWindowReleasesThePackageAndItem) {
    WindowFixture f;
    const QString package = buildPackage(f.dir);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    holdShownItem(f, package);

    // Closing must drop both handles and the PDF document together with its byte buffer.
    f.window->close();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    EXPECT_EQ(f.vc->package().hobj(), nullptr);
    EXPECT_EQ(f.vc->package().hFile(), nullptr);
    EXPECT_FALSE(f.vc->pages().state().document);
    EXPECT_EQ(f.vc->pages().state()._pdfBuff, nullptr);

    // Another window's closing is not the controller's.
    holdShownItem(f, package);
    QWidget other;
    // A notification about any other widget must leave the held handles open.
    f.vc->closeNotification(&other);
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 2);
    f.vc->closeNotification(f.window.get());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

// Destroying the fixture without closing the window must still release both handles.
TEST(Close, AControllerThatGoesReleasesWhatItHolds) {
    QTemporaryDir dir;
    const QString package = buildPackage(dir);
    {
        WindowFixture f;
        holdShownItem(f, package);
    }
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

TEST(Close, ClosingTheWindowStopsAndClosesAPlayingOrPausedPlayer) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4"), package = dir.filePath("media.kiv");
    ASSERT_EQ(kivfixtures::makeRedBlueClip(clip.toStdString()), "");
    ASSERT_EQ(kivfixtures::putInPackage(clip.toStdString(), package.toStdString(), "clip.mp4"), "");

    // The same release is checked with a started player and with one that was never played.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        WindowFixture f;
        f.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
        std::unique_ptr<MoviePlayer> player = wrapEngine(
            HXMoviePlayer::initKan(package, nullptr, 0, "\\public\\clip.mp4", QRectF(0, 0, 320, 240)));
        ASSERT_TRUE(player);
        // Placing the view inside the window's content view puts it under the window.
        player->view()->setParent(f.vc->outlets().leftContentView);
        if (playing) {
            ASSERT_EQ(player->play(), 0u);
            // Playback is started directly rather than through the controller, so the seam marks
            // the controller's state to match.
            ViewControllerTestSeam::setPlaying(*f.vc, true);
        }
        // The QPointer turns null once the view is deleted, so it shows the view's fate after the
        // player is handed over.
        QPointer<QWidget> view = player->view();
        f.vc->setWtPlayer(std::move(player));
        ASSERT_EQ(MediaPlayer_DebugOpenCount(), 1);

        // Closing must stop the player, clear the playing flag, delete the player with its view
        // and close the engine and package handles.
        f.window->close();
        EXPECT_EQ(f.vc->wtPlayer(), nullptr);
        EXPECT_FALSE(f.vc->playbackState().isPlaying);
        EXPECT_FALSE(view) << "the player and its view are gone";
        EXPECT_EQ(MediaPlayer_DebugOpenCount(), 0);
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }
}

} // namespace
