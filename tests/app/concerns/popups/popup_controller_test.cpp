// The pop-ups' controller on its own, over a root view with its four buttons and a host of the test: the
// table's rows need what they say of the host's player, the play-mode rows set the host's mode, the
// track rows and mute reach the host's player.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPair>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "FakePlayer.h"
#include "controls/QVGraphicButton.h"
#include "controls/ZYKButton.h"
#include "concerns/popups/PopupController.h"
#include "model/Outlets.h"

namespace {

using popups::Kind;

void runPosted() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class PopupControllerAlone : public ::testing::Test {
  protected:
    PopupControllerAlone() {
        root.resize(800, 600);
        o.volumeBtn = new ZYKButton(QRectF(500, 10, 30, 30), &root);
        o.videoSpeedBtn = new ZYKButton(QRectF(540, 10, 30, 30), &root);
        o.subtitleAndChanceBtn = new ZYKButton(QRectF(580, 10, 30, 30), &root);
        o.menuMoreBtn = new ZYKButton(QRectF(620, 10, 30, 30), &root);
        o.volumeBackgroundView = o.volumeBtn;
        o.speedBackgroundView = o.videoSpeedBtn;
        subtitles = {{"No Subtitles", "", -1, TrackModel::Subtitle, false},
                     {"Hello", "eng", 2, TrackModel::Subtitle, true}};
        audio = {{"English", "eng", 0, TrackModel::Audio, true}};
        PopupControllerHost host;
        host.player = [this] { return player.get(); };
        host.playMode = [this] { return mode; };
        host.setPlayMode = [this](qint64 m) { chosen << m; };
        popups = std::make_unique<PopupController>(&root, o, subtitles, audio, host);
        for (Kind k : {Kind::volume, Kind::speed, Kind::subtitleAndChance, Kind::menuMore})
            popups->wireButton(k);
    }
    // A player whose view is shown in the root view.
    void showPlayer() {
        player = std::make_unique<FakePlayer>(script);
        player->view()->setParent(&root);
        player->view()->show();
    }
    QList<QVGraphicButton*> rows(Kind kind) const {
        QList<QVGraphicButton*> list = popups->state().panel(kind)->findChildren<QVGraphicButton*>();
        std::sort(list.begin(), list.end(),
                  [](QVGraphicButton* a, QVGraphicButton* b) { return a->viewTag() < b->viewTag(); });
        return list;
    }

    QWidget root;
    Outlets o;
    QList<TrackModel> subtitles, audio;
    std::shared_ptr<FakePlayerScript> script = std::make_shared<FakePlayerScript>();
    std::unique_ptr<FakePlayer> player;
    qint64 mode = 1;
    QList<qint64> chosen;
    std::unique_ptr<PopupController> popups;
};

TEST_F(PopupControllerAlone, EachRowOpensOverItsButtonWhenTheHostsPlayerAllows) {
    struct Case {
        Kind kind;
        bool withoutPlayer;
    } cases[] = {{Kind::volume, false},
                 {Kind::speed, false},
                 {Kind::subtitleAndChance, false},
                 {Kind::menuMore, true}};
    for (bool shown : {false, true}) {
        if (shown) showPlayer();
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.kind) + 10 * shown);
            // The pointer enters the button: the panel opens on the main loop, the others close.
            popups->entered(c.kind);
            runPosted();
            const bool open = shown || c.withoutPlayer;
            EXPECT_EQ(bool(popups->state().panel(c.kind)), open);
            EXPECT_EQ(popups->state().openCount(), open ? 1 : 0);
            if (open) {
                EXPECT_EQ(popups->state().panel(c.kind)->parentWidget(), &root);
            }
        }
        popups->closeAll();
        EXPECT_EQ(popups->state().openCount(), 0);
    }
}

TEST_F(PopupControllerAlone, RowsReachTheHost) {
    // The play-mode panel shows the host's mode; its rows set it, single stopping the next play.
    popups->toggle(Kind::menuMore);
    QList<QVGraphicButton*> modes = rows(Kind::menuMore);
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[1]->buttonState(), 3u);
    for (int i : {0, 2})
        modes[i]->action()(modes[i]);
    EXPECT_EQ(chosen, (QList<qint64>{0, 2}));

    showPlayer();
    popups->toggle(Kind::subtitleAndChance);
    QList<QVGraphicButton*> tracks = rows(Kind::subtitleAndChance);
    ASSERT_EQ(tracks.size(), 3);
    tracks[0]->action()(tracks[0]);
    EXPECT_TRUE(subtitles[0].selected);
    EXPECT_FALSE(subtitles[1].selected);
    // Mute on the volume button's click, at once.
    popups->clicked(Kind::volume);
    EXPECT_TRUE(popups->isMute());
    EXPECT_TRUE(o.volumeBtn->isChecked());
    EXPECT_EQ(script->calls, QStringList({"subtitle -1", "volume 0"}));
}

} // namespace
