// The transport bar's pop-ups on the window with fake players: which panel opens when, where, what the
// rows and sliders send, mute, the stored volume of a new player, and hovering and clicking with the
// pointer through the window.
#include "present_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <cstring>

#include "controls/QVGraphicButton.h"
#include "controls/QVLabel.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "platform/geometry/Frame.h"
#include "concerns/popups/PopupPanels.h"

namespace {

SUBTITLE_TRACK_INFO subtitleRecord(int index, const char* lang, const char* title) {
    SUBTITLE_TRACK_INFO r;
    std::memset(&r, 0, sizeof r);
    r.index = index;
    std::strncpy(r.lang, lang, sizeof r.lang - 1);
    std::strncpy(r.title, title, sizeof r.title - 1);
    return r;
}

AUDIO_TRACK_INFO audioRecord(int index, const char* lang, const char* title) {
    AUDIO_TRACK_INFO r;
    std::memset(&r, 0, sizeof r);
    r.index = index;
    std::strncpy(r.lang, lang, sizeof r.lang - 1);
    std::strncpy(r.title, title, sizeof r.title - 1);
    return r;
}

} // namespace

class Popups : public Present {
  protected:
    // A plain media file shown with a paused fake player.
    void showMedia() {
        listFiles({f.touch("clip.mkv"), f.touch("next.mkv")});
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        ASSERT_TRUE(player());
    }
    PopupController& controller() const { return f.vc->popups(); }
    const PopupState& popups() const { return controller().state(); }
    int openCount() const { return popups().openCount(); }
    // The stored speed or volume, set as the user does: the panel's slider moved there, the panel closed.
    void setSpeed(float speed) {
        f.vc->videoSpeedAction();
        ASSERT_TRUE(popups().speedSlider);
        controller().actionProgressForProgressSliderBlock(popups().speedSlider, popups::speedProgress(speed));
        f.vc->videoSpeedAction();
        ASSERT_EQ(openCount(), 0);
    }
    void setVolume(float volume) {
        f.vc->videoVolumeAction();
        ASSERT_TRUE(popups().volumeSlider);
        controller().actionProgressForProgressSliderBlock(popups().volumeSlider,
                                                          popups::volumeProgress(volume));
        f.vc->videoVolumeAction();
        ASSERT_EQ(openCount(), 0);
    }
    // The calls the player was sent since the last look.
    QStringList calls() {
        QStringList out = script->calls.mid(_mark);
        _mark = script->calls.size();
        return out;
    }
    QList<QVGraphicButton*> trackRows() const {
        QWidget* content = popups()._subtitleAndChanceView;
        QList<QVGraphicButton*> rows = content->findChildren<QVGraphicButton*>();
        std::sort(rows.begin(), rows.end(),
                  [](QVGraphicButton* a, QVGraphicButton* b) { return a->viewTag() < b->viewTag(); });
        return rows;
    }

    // The window shown and active, the pointer outside every control.
    void showWindow() {
        f.window->show();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        move(QPoint(f.window->width() - 2, f.window->height() / 2));
    }
    QWindow* win() const { return f.window->windowHandle(); }
    QPoint at(const QWidget* w, QPointF p) const { return w->mapTo(f.window.get(), p.toPoint()); }
    QPoint centre(const QWidget* w) const { return at(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }
    void move(QPoint p) {
        QTest::mouseMove(win(), p);
        drain();
    }
    void click(QPoint p) {
        QTest::mouseClick(win(), Qt::LeftButton, {}, p);
        drain();
    }
    // Press at the first point, move through the others, release at the last.
    void drag(const QList<QPoint>& path) {
        QTest::mousePress(win(), Qt::LeftButton, {}, path.first());
        for (const QPoint& p : path.mid(1))
            QTest::mouseMove(win(), p);
        QTest::mouseRelease(win(), Qt::LeftButton, {}, path.last());
        drain();
    }
    // A point of a vertical 10 x 120 slider at a position from 0 (bottom) to 1 (top), in the window.
    QPoint sliderAt(const WTProgressSlider* s, double position) const {
        // The 8-point thumb's centre travels from 4 to 116.
        return at(s, QPointF(5, 120 - (4 + 112 * position)));
    }

  private:
    qsizetype _mark = 0;
};

TEST_F(Popups, OnePanelAtATimeAndOnlyOverAShownPlayer) {
    ViewController* vc = f.vc;
    // Without a player only the play-mode panel opens.
    vc->videoSpeedAction();
    vc->videoVolumeAction();
    vc->subtitleAndChanceViewAction();
    EXPECT_EQ(openCount(), 0);
    vc->menuMoreViewAction();
    EXPECT_TRUE(popups().panel(popups::Kind::menuMore));
    vc->menuMoreViewAction();
    EXPECT_EQ(openCount(), 0);

    showMedia();
    struct Step {
        const char* name;
        void (ViewController::*action)();
        popups::Kind open;
    } steps[] = {
        {"speed", &ViewController::videoSpeedAction, popups::Kind::speed},
        {"volume", &ViewController::videoVolumeAction, popups::Kind::volume},
        {"tracks", &ViewController::subtitleAndChanceViewAction, popups::Kind::subtitleAndChance},
        {"play mode", &ViewController::menuMoreViewAction, popups::Kind::menuMore},
        {"speed again", &ViewController::videoSpeedAction, popups::Kind::speed},
    };
    for (const Step& s : steps) {
        (vc->*s.action)();
        EXPECT_TRUE(popups().panel(s.open)) << s.name;
        EXPECT_EQ(openCount(), 1) << s.name;
        EXPECT_EQ((popups().panel(s.open))->parentWidget(), vc->view()) << s.name;
    }
    // The same action closes its own panel; closing leaves nothing behind.
    vc->videoSpeedAction();
    EXPECT_EQ(openCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vc->view()->findChildren<WTProgressSlider*>(QStringLiteral("speedSlider")).isEmpty());

    // With the player's view hidden, only the play-mode panel opens.
    player()->view()->hide();
    vc->videoSpeedAction();
    vc->videoVolumeAction();
    vc->subtitleAndChanceViewAction();
    EXPECT_EQ(openCount(), 0);
    vc->menuMoreViewAction();
    EXPECT_EQ(openCount(), 1);
    // Opening the track panel closes the play-mode panel even when it opens nothing itself.
    vc->subtitleAndChanceViewAction();
    EXPECT_EQ(openCount(), 0);
}

TEST_F(Popups, PanelsStandOverTheirButtons) {
    script->subtitles = {subtitleRecord(2, "eng", "Hello"), subtitleRecord(3, "fra", "Bonjour")};
    script->audio = {audioRecord(1, "eng", "English")};
    showMedia();
    ViewController* vc = f.vc;
    QWidget* root = vc->view();
    const double rootWidth = kiv::bounds(root).width();
    auto p = [root](QWidget* anchor) { return popups::anchorPoint(root, anchor); };

    vc->menuMoreViewAction();
    const QRectF mode = kiv::frame(popups().panel(popups::Kind::menuMore));
    EXPECT_EQ(mode, QRectF(rootWidth - 160, p(o().menuMoreBtn).y() - 5, 160, 140));
    EXPECT_EQ(mode.right(), rootWidth);

    vc->subtitleAndChanceViewAction();
    // Two subtitle tracks and the row that turns them off, one audio track.
    const QPointF tp = p(o().subtitleAndChanceBtn);
    EXPECT_EQ(kiv::frame(popups().panel(popups::Kind::subtitleAndChance)),
              QRectF(tp.x() - 80, tp.y() - 5, 160, 250));
    EXPECT_EQ(kiv::frame(popups()._subtitleAndChanceView), QRectF(0, 0, 160, 200));

    for (auto [action, anchor] : {std::pair{&ViewController::videoSpeedAction, o().speedBackgroundView},
                                  std::pair{&ViewController::videoVolumeAction, o().volumeBackgroundView}}) {
        (vc->*action)();
        ZYKButton* panel = popups().panel(popups::Kind::speed) ? popups().panel(popups::Kind::speed)
                                                               : popups().panel(popups::Kind::volume);
        ASSERT_TRUE(panel);
        EXPECT_EQ(kiv::frame(panel), QRectF(p(anchor), QSizeF(40, 200)));
        // The lower strip lies over the button.
        const QRect strip = QRect(panel->mapTo(root, QPoint(0, 150)), QSize(40, 50));
        EXPECT_TRUE(strip.contains(QRect(anchor->mapTo(root, QPoint(0, 0)), anchor->size())));
    }
}

TEST_F(Popups, SpeedSliderOpensAtTheSpeedAndSendsOneChangePerRelease) {
    showMedia();
    showWindow();
    struct Case {
        float speed, progress;
        const char* text;
    } cases[] = {{1.0f, 0.9f / 3.9f, "1.0"}, {2.05f, 0.5f, "2.0"}, {4.0f, 1.0f, "4.0"}, {0.1f, 0.0f, "0.1"}};
    for (const Case& c : cases) {
        setSpeed(c.speed);
        f.vc->videoSpeedAction();
        WTProgressSlider* slider = popups().speedSlider;
        ASSERT_TRUE(slider);
        EXPECT_NEAR(slider->progress(), c.progress, 1e-6) << c.speed;
        EXPECT_NEAR(popups::speedForProgress(slider->progress()), c.speed, 1e-6) << c.speed;
        ASSERT_TRUE(slider->valueLabel());
        EXPECT_EQ(slider->valueLabel()->text(), c.text) << c.speed;
        EXPECT_TRUE(slider->valueLabel()->isVisible());
        f.vc->videoSpeedAction();
    }

    setSpeed(1.0f);
    f.vc->videoSpeedAction();
    WTProgressSlider* slider = popups().speedSlider;
    calls();
    // Dragging changes the stored speed and the text, not the player; the release sends it once.
    drag({sliderAt(slider, 0.2), sliderAt(slider, 0.4), sliderAt(slider, 0.7), sliderAt(slider, 0.5)});
    EXPECT_NEAR(controller().speedValue(), 2.05f, 0.01f);
    EXPECT_EQ(slider->valueLabel()->text(), "2.0");
    const QStringList sent = calls();
    ASSERT_EQ(sent.size(), 1) << sent.join(", ").toStdString();
    EXPECT_TRUE(sent[0].startsWith("speed 2.0")) << sent[0].toStdString();
    // The next start of play applies it again.
    f.vc->playPausePlayer();
    drain();
    EXPECT_TRUE(calls().first().startsWith("speed 2.0"));
}

TEST_F(Popups, VolumeDragSendsTwiceThePositionAndUnmutes) {
    showMedia();
    showWindow();
    calls();
    controller().clicked(popups::Kind::volume); // mute
    EXPECT_EQ(calls(), QStringList{"volume 0"});
    EXPECT_TRUE(o().volumeBtn->isChecked());
    // Opened while muted, the slider shows the volume from before muting.
    f.vc->videoVolumeAction();
    WTProgressSlider* slider = popups().volumeSlider;
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->progress(), 0.5f);
    EXPECT_EQ(slider->valueLabel()->text(), "0.5");

    drag({sliderAt(slider, 0.5), sliderAt(slider, 1.0), sliderAt(slider, 0.25)});
    EXPECT_EQ(calls(), QStringList({"volume 1", "volume 2", "volume 0.5"}));
    EXPECT_FALSE(controller().isMute());
    EXPECT_FLOAT_EQ(controller().volumeValue(), 0.5f);
    EXPECT_FALSE(o().volumeBtn->isChecked());
    EXPECT_EQ(slider->valueLabel()->text(), "0.3");
}

TEST_F(Popups, MuteRoundTripAndTheStoredVolumeOfANewPlayer) {
    showMedia();
    setVolume(2.0f);
    f.vc->videoVolumeAction();
    WTProgressSlider* slider = popups().volumeSlider;
    EXPECT_FLOAT_EQ(slider->progress(), 1.0f);
    calls();
    struct Step {
        const char* name;
        QStringList sent;
        bool muted;
        float progress;
    } steps[] = {{"mute", {"volume 0"}, true, 0.0f}, {"unmute", {"volume 2"}, false, 1.0f}};
    for (const Step& s : steps) {
        controller().clicked(popups::Kind::volume);
        EXPECT_EQ(calls(), s.sent) << s.name;
        EXPECT_EQ(controller().isMute(), s.muted) << s.name;
        EXPECT_EQ(o().volumeBtn->isChecked(), s.muted) << s.name;
        EXPECT_FLOAT_EQ(slider->progress(), s.progress) << s.name;
        EXPECT_FLOAT_EQ(controller().volumeValue(), 2.0f) << s.name;
    }

    // A new item plays at the stored volume; muting ends with the item shown, so the button follows.
    controller().clicked(popups::Kind::volume);
    EXPECT_TRUE(o().volumeBtn->isChecked());
    f.vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 1);
    drain();
    EXPECT_EQ(script->count, 2);
    EXPECT_TRUE(calls().contains("volume 2"));
    EXPECT_FALSE(controller().isMute());
    EXPECT_FALSE(o().volumeBtn->isChecked());
}

TEST_F(Popups, TrackRowsChooseTracks) {
    script->subtitles = {subtitleRecord(2, "eng", "<i>Hello</i>"), subtitleRecord(3, "fra", "Bonjour")};
    script->audio = {audioRecord(0, "eng", "English"), audioRecord(1, "fra", "Français")};
    showMedia();
    f.vc->subtitleAndChanceViewAction();
    QList<QVGraphicButton*> rows = trackRows();
    ASSERT_EQ(rows.size(), 5);
    QStringList titles;
    QList<quint64> states;
    for (QVGraphicButton* r : rows) {
        titles << r->titleLabel()->text();
        states << r->buttonState();
    }
    EXPECT_EQ(titles, QStringList({"No Subtitles", "eng-<i>Hello</i>", "fra-Bonjour", "eng-English",
                                   "fra-Français"}));
    EXPECT_EQ(states, QList<quint64>({0, 3, 0, 3, 0}));

    calls();
    struct Step {
        int row;
        QString sent;
        QList<quint64> states;
    } steps[] = {
        {0, "subtitle -1", {3, 0, 0, 3, 0}},
        {4, "audio 1", {3, 0, 0, 0, 3}},
        {2, "subtitle 3", {0, 0, 3, 0, 3}},
    };
    for (const Step& s : steps) {
        rows[s.row]->action()(rows[s.row]);
        EXPECT_EQ(calls(), QStringList{s.sent}) << s.row;
        QList<quint64> now;
        for (QVGraphicButton* r : rows)
            now << r->buttonState();
        EXPECT_EQ(now, s.states) << s.row;
    }
    EXPECT_TRUE(playback()._subtitleTracks[2].selected);
    EXPECT_FALSE(playback()._subtitleTracks[0].selected);
    EXPECT_TRUE(playback()._audioTracks[1].selected);
    EXPECT_TRUE(popups().panel(popups::Kind::subtitleAndChance)); // the panel stays open
}

TEST_F(Popups, ManySubtitleTracksScrollAndKeepTheirOwnTags) {
    for (int i = 0; i < 200; ++i)
        script->subtitles << subtitleRecord(10 + i, "eng", "Sub");
    script->audio = {audioRecord(0, "eng", "English"), audioRecord(1, "fra", "Français")};
    showMedia();
    f.vc->subtitleAndChanceViewAction();
    ZYKButton* panel = popups().panel(popups::Kind::subtitleAndChance);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(f.vc->view()->rect().contains(panel->geometry()));
    auto* scroll = popups()._subtitleAndChanceView->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

    QList<QVGraphicButton*> rows = trackRows();
    ASSERT_EQ(rows.size(), 203);
    calls();
    // The last subtitle row (tag 210) and the first audio row no longer share a tag.
    for (int i : {200, 201}) {
        QVGraphicButton* r = rows[i];
        r->action()(r);
    }
    EXPECT_EQ(calls(), QStringList({"subtitle 209", "audio 0"}));
    EXPECT_EQ(rows[200]->buttonState(), 3u);
    EXPECT_EQ(rows[201]->buttonState(), 3u);
    EXPECT_EQ(rows[202]->buttonState(), 0u);
    EXPECT_EQ(rows[1]->buttonState(), 0u);
}

TEST_F(Popups, PlayModeRowsSetTheModeAndTheNextEnd) {
    f.vc->menuMoreViewAction();
    QList<QVGraphicButton*> rows =
        popups::rowsIn(popups().panel(popups::Kind::menuMore)->findChild<QWidget*>("contentView"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleLabel()->text(), "Play Once");
    EXPECT_EQ(rows[0]->buttonState(), 3u);
    struct Step {
        int row;
        qint64 mode;
        bool notPlayNext;
    } steps[] = {{2, 2, false}, {0, 0, true}, {1, 1, false}};
    for (const Step& s : steps) {
        rows[s.row]->action()(rows[s.row]);
        EXPECT_EQ(f.vc->menuMoreIndex(), s.mode);
        EXPECT_EQ(f.vc->isNotPlayNext(), s.notPlayNext);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows[i]->buttonState(), i == s.row ? 3u : 0u);
    }
}

// The pointer opens each panel over its button, the panel stays while the pointer is over it, a click on
// its lower strip (over the button) closes it for good, and leaving the panel closes it.
TEST_F(Popups, HoverOpensAndAStripClickClosesForGood) {
    script->subtitles = {subtitleRecord(2, "eng", "Hello")};
    script->audio = {audioRecord(0, "eng", "English")};
    showMedia();
    showWindow();
    struct Case {
        const char* name;
        ZYKButton* button;
        popups::Kind open;
    } cases[] = {
        {"speed", o().videoSpeedBtn, popups::Kind::speed},
        {"tracks", o().subtitleAndChanceBtn, popups::Kind::subtitleAndChance},
        {"play mode", o().menuMoreBtn, popups::Kind::menuMore},
    };
    const QPoint away(f.window->width() / 2, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        move(away);
        ASSERT_TRUE(c.button->isVisible());
        move(centre(c.button));
        ZYKButton* panel = popups().panel(c.open);
        ASSERT_TRUE(panel);
        EXPECT_EQ(openCount(), 1);
        // Up into the panel: the button is left, the panel stays.
        move(at(panel, QPointF(panel->width() / 2.0, 20)));
        EXPECT_EQ(popups().panel(c.open), panel);
        // Back down and a click over the button.
        move(centre(c.button));
        click(centre(c.button));
        EXPECT_FALSE(popups().panel(c.open));
        move(centre(c.button) + QPoint(1, 1));
        EXPECT_EQ(openCount(), 0);
        // A click on the uncovered button opens it again; leaving the panel closes it.
        click(centre(c.button) + QPoint(1, 1));
        ASSERT_TRUE(popups().panel(c.open));
        move(away);
        EXPECT_EQ(openCount(), 0);
    }

    // The volume panel's strip mutes instead, and the panel stays.
    move(away);
    move(centre(o().volumeBtn));
    ASSERT_TRUE(popups().panel(popups::Kind::volume));
    calls();
    click(centre(o().volumeBtn));
    EXPECT_TRUE(controller().isMute());
    EXPECT_EQ(calls(), QStringList{"volume 0"});
    EXPECT_TRUE(popups().panel(popups::Kind::volume));
    click(centre(o().volumeBtn));
    EXPECT_FALSE(controller().isMute());
    move(away);
    EXPECT_EQ(openCount(), 0);
}
