// The transport on its own, with a fake player, the views it touches and a recording host: what the
// end of play starts by play mode and list mode, stale and repeated end reports, read failures, the
// slider's press and release, and the skips.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "FakePlayer.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/Records.h"
#include "concerns/transport/TransportController.h"

namespace {

void drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct Rig {
    Rig() {
        o.playpauseBtn = button();
        o.kivListBtn = button();
        o.playListBtn = button();
        for (ZYKButton** b : {&o.rightshowBtn, &o.leftshowBtn, &o.showbiliBtn, &o.scaleOutBtn, &o.scaleInBtn,
                              &o.negativeRotationBtn, &o.clockwiseRotationBtn, &o.fullscreenBtn})
            *b = button();
        o.playerProgressSlider = new WTProgressSlider(QRectF(0, 0, 300, 20), &root);
        o.currentTimeLabel = new QLabel(&root);
        o.timeLabel = new QLabel(&root);
        o.unAddFileBackgroundView = new UnAddFileBackgroundView(&root);
        o.kivShowImageView = new KivShowImageView(&root);
        o.imageTabbarView = new ZYKView(&root);
        o.pdfItemTextField = new QLineEdit(&root);
        o.full_left = new QPushButton(&root);
        o.full_right = new QPushButton(&root);

        TransportHost h;
        h.activeConfig = [] { return nullptr; };
        h.itemAlert = [this](const QString& message) { alerts << message; };
        h.fileGone = [] {};
        h.showContentArea = [](presentation::ContentMoment) {};
        h.speed = [] { return 1.5f; };
        h.moveWatermark = [](double) {};
        h.playEnded = [this] { ++ended; };
        // What follows is the window's to do; the transport only says what it is.
        h.playNext = [this](const transport::NextStep& step) {
            steps << step;
            if (step.row) rows << *step.row;
        };
        t = std::make_unique<TransportController>(playback, list, o, std::move(h));
    }
    ZYKButton* button() { return new ZYKButton(QRectF(0, 0, 20, 20), &root); }

    // A player becomes current, as the window installs one.
    FakePlayer* install() {
        auto p = std::make_unique<FakePlayer>(script);
        TransportController::PlayerBlocks blocks = t->playerInstalled();
        p->setPlayerDidEndBlock(blocks.didEnd);
        p->setPlayerDidFailBlock(blocks.didFail);
        playback._wtPlayer = std::move(p);
        return player();
    }
    FakePlayer* player() const { return static_cast<FakePlayer*>(playback._wtPlayer.get()); }
    void play() {
        t->playPause();
        drain();
    }
    // count plain files listed in file-list mode, current the current one; each file exists.
    void files(int count, qint64 current) {
        list.kivFiles.clear();
        for (int i = 0; i < count; ++i)
            list.kivFiles.append(FileEntry(QCoreApplication::applicationFilePath()));
        list.currentPlayIndex = current;
        list.isSelectedKivList = true;
    }
    // One package of count items in item-list mode, current the current item.
    void items(int count, qint64 current) {
        FileEntry entry(QCoreApplication::applicationFilePath());
        QList<std::shared_ptr<KivFileInfo>> infos;
        for (int i = 0; i < count; ++i) {
            auto info = std::make_shared<KivFileInfo>();
            info->setNFileType(1);
            infos.append(info);
        }
        entry.items = infos;
        list.kivFiles = {entry};
        list.currentPlayIndex = 0;
        list.currentSelectKivIndex = current;
        list.isSelectedKivList = false;
        o.kivListBtn->setSelected(true);
    }

    QWidget root;
    Outlets o;
    PlaybackState playback;
    ListState list;
    std::shared_ptr<FakePlayerScript> script = std::make_shared<FakePlayerScript>();
    QStringList alerts;
    // The steps handed on after an end of play, and their rows.
    QList<transport::NextStep> steps;
    QList<qint64> rows;
    int ended = 0;
    std::unique_ptr<TransportController> t;
};

} // namespace

// Which entry or item plays next is the window's table (by outcome); here only what crosses to the window:
// the step the play mode says, or none, and the list left as it was.
TEST(TransportController, TheEndOfPlayHandsOnTheStepThePlayModeSays) {
    struct Case {
        const char* name;
        qint64 mode;
        bool fileList;
        std::optional<qint64> row;
        transport::NextStep::Button button;
    } cases[] = {
        {"single, files", 0, true, {}, transport::NextStep::NoButton},
        {"sequential, files", 1, true, 2, transport::NextStep::PlayListButton},
        {"loop, items", 2, false, 2, transport::NextStep::KivListButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        if (c.fileList)
            r.files(3, 1);
        else
            r.items(3, 1);
        r.t->choosePlayMode(c.mode);
        r.t->takeNotPlayNextFromMode(false);
        r.install();
        r.play();
        ASSERT_TRUE(r.playback.isPlaying);
        r.script->cur = 5;
        r.player()->end();
        drain();
        EXPECT_FALSE(r.playback.isPlaying);
        EXPECT_FALSE(r.t->timerRunning());
        EXPECT_EQ(r.ended, 1);
        EXPECT_EQ(r.o.currentTimeLabel->text(), "00:00:00.00");
        if (c.row) {
            ASSERT_EQ(r.steps.size(), 1);
            EXPECT_EQ(r.steps[0].row, c.row);
            EXPECT_EQ(r.steps[0].button, c.button);
        } else {
            EXPECT_TRUE(r.steps.isEmpty());
        }
        EXPECT_EQ(r.list.currentPlayIndex, c.fileList ? 1 : 0) << "the list is the window's to move";
        EXPECT_EQ(r.list.currentSelectKivIndex, c.fileList ? 0 : 1);
    }
}

TEST(TransportController, StaleRepeatedAndStoppedEndsStartNothing) {
    Rig r;
    r.files(3, 0);
    r.t->choosePlayMode(1);
    r.t->takeNotPlayNextFromMode(false);
    FakePlayer* first = r.install();
    std::function<void()> staleEnd = first->endBlock();
    r.install();
    r.play();
    // The end of a player replaced since is dropped.
    staleEnd();
    drain();
    EXPECT_TRUE(r.playback.isPlaying);
    EXPECT_TRUE(r.rows.isEmpty());
    // Stop: the end that follows starts nothing and clears the flag.
    r.t->stop();
    EXPECT_TRUE(r.t->isNotPlayNext());
    r.player()->end();
    drain();
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_FALSE(r.t->isNotPlayNext());
    // An end already handled is not acted on again; after playing again the mode is followed.
    r.player()->end();
    drain();
    EXPECT_TRUE(r.rows.isEmpty());
    r.play();
    r.player()->end();
    r.player()->end();
    drain();
    EXPECT_EQ(r.rows, QList<qint64>({1}));
}

TEST(TransportController, AReadFailurePausesWhereItStoppedAndPlaysNothingNext) {
    Rig r;
    r.files(2, 0);
    r.t->choosePlayMode(2);
    r.t->takeNotPlayNextFromMode(false);
    r.install();
    r.play();
    r.script->cur = 12;
    r.player()->fail(7);
    drain();
    EXPECT_FALSE(r.playback.isPlaying);
    EXPECT_FALSE(r.t->timerRunning());
    EXPECT_FALSE(r.o.playpauseBtn->selected());
    EXPECT_EQ(r.o.currentTimeLabel->text(), "00:00:12.00");
    EXPECT_EQ(r.alerts, QStringList({"line:5160,error:NDF_ReadFile fail,errorCode:7"}));
    EXPECT_TRUE(r.rows.isEmpty());
}

TEST(TransportController, TheSliderPausesWhileHeldAndSeeksOnRelease) {
    Rig r;
    r.files(1, 0);
    r.install();
    r.play();
    ASSERT_TRUE(r.t->timerRunning());
    r.script->calls.clear();
    r.t->actionMouseDownForProgressSliderBlock(r.o.playerProgressSlider, 0.1f);
    EXPECT_TRUE(r.playback.isPlaying) << "held, it still counts as playing";
    EXPECT_FALSE(r.t->timerRunning());
    r.t->actionProgressForProgressSliderBlock(r.o.playerProgressSlider, 0.25f);
    EXPECT_EQ(r.o.currentTimeLabel->text(), "00:00:25.00");
    r.t->actionMouseUpForProgressSliderBlock(r.o.playerProgressSlider, 0.5f);
    EXPECT_EQ(r.script->calls, QStringList({"pause", "seek 50", "speed 1.5", "play"}));
    EXPECT_TRUE(r.t->timerRunning());
    // Another slider's reports do nothing; released while paused, the position moves only.
    WTProgressSlider other(QRectF(0, 0, 10, 10));
    r.t->actionMouseDownForProgressSliderBlock(&other, 0.1f);
    r.t->actionMouseUpForProgressSliderBlock(&other, 0.1f);
    r.play();
    r.script->calls.clear();
    r.t->actionMouseUpForProgressSliderBlock(r.o.playerProgressSlider, 0.1f);
    EXPECT_EQ(r.script->calls, QStringList({"seek 10"}));
    EXPECT_FALSE(r.t->timerRunning());
}

TEST(TransportController, SkipsMoveTheMediaOnlyAndTickAtOnce) {
    Rig r;
    r.files(1, 0);
    // Without media nothing moves.
    r.t->skipForward();
    r.t->skipBack();
    EXPECT_EQ(r.o.currentTimeLabel->text(), "");
    r.install();
    r.script->calls.clear();
    r.script->cur = 95;
    r.t->skipForward();
    EXPECT_EQ(r.script->calls, QStringList({"seek 100"}));
    EXPECT_EQ(r.o.currentTimeLabel->text(), "00:01:35.00") << "the tick at once";
    r.script->calls.clear();
    r.t->skipBack();
    EXPECT_EQ(r.script->calls, QStringList({"seek 85"}));
    EXPECT_FALSE(r.playback.isPlaying) << "the play state stays";
    EXPECT_TRUE(r.rows.isEmpty());
}

TEST(TransportController, ThePlayModeAsChosenSetsWhetherTheEndGoesOn) {
    Rig r;
    for (qint64 mode : {1, 2, 0}) {
        r.t->choosePlayMode(mode);
        EXPECT_EQ(r.t->menuMoreIndex(), mode);
        EXPECT_EQ(r.t->isNotPlayNext(), mode == 0);
        r.t->takeNotPlayNextFromMode(true);
        EXPECT_TRUE(r.t->isNotPlayNext()) << "a click on a row plays that row only";
    }
}
