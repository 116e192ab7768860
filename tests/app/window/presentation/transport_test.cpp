// Media transport with fake players: play and pause, the slider, stop, skips, the tick, the end of play
// by play mode and list mode, stale and duplicate ends, the watermark's place and moves, and the
// package's web addresses.
#include "present_fixture.h"

#include <QLabel>
#include <QTest>
#include <deque>

#include "qt_fixtures.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "controls/PictureView.h"
#include "kit/NSBundle_Language.h"
#include "platform/geometry/Frame.h"

namespace {

// Calls made since the mark, and a new mark.
QStringList since(const std::shared_ptr<FakePlayerScript>& s, qsizetype& mark) {
    // Copies the calls recorded from the mark onward and moves the mark to the end, so each call
    // returns only what happened since the one before; with five calls recorded and the mark at 3,
    // it returns the last two and leaves the mark at 5.
    QStringList out = s->calls.mid(mark);
    mark = s->calls.size();
    return out;
}

} // namespace

TEST_F(Present, PlayPauseAndTheSliderWhilePlayingAndPaused) {
    listFiles({f.touch("clip.mp4")});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_TRUE(player());
    // Counting from zero, the first since() returns every call the new player has received, not
    // only those of a later step.
    qsizetype mark = 0;
    // A new player takes the stored volume.
    EXPECT_EQ(since(script, mark), QStringList({"seek 0", "volume 1"}));
    EXPECT_FALSE(playback().isPlaying);
    EXPECT_EQ(player()->view()->parentWidget(), o().leftContentView);
    WTProgressSlider* slider = o().playerProgressSlider;

    // Each step runs one action and then checks the player calls made since the step before, the
    // play state, the tick timer, the play button and the two time labels. An empty label text
    // skips that label's check. The labels show a total of 100 s, so slider fractions turn into
    // seconds by that length: 0.5 gives 00:00:50.00 and a seek to 50, and 0.75 gives 00:01:15.00
    // and a seek to 75.
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList calls;
        bool playing, timer, selected;
        QString current, total;
    } steps[] = {
        {"play", [&] { f.vc->playPausePlayer(); }, {"speed 1", "play"}, true, true, true, "", ""},
        {"tick",
         [&] {
             // 25 s of the 100 s clip. The labels change only through changePlayerSlider, so it is
             // called directly instead of waiting for the tick.
             script->cur = 25;
             f.vc->changePlayerSlider();
         },
         {},
         true,
         true,
         true,
         "00:00:25.00",
         "/ 00:01:40.00"},
        {"press while playing",
         [&] { slider->delegate()->actionMouseDownForProgressSliderBlock(slider, 0.25f); },
         {"pause"},
         true,
         false,
         false,
         "00:00:25.00",
         "/ 00:01:40.00"},
        {"drag",
         [&] { slider->delegate()->actionProgressForProgressSliderBlock(slider, 0.5f); },
         {},
         true,
         false,
         false,
         "00:00:50.00",
         "/ 00:01:40.00"},
        {"release",
         [&] { slider->delegate()->actionMouseUpForProgressSliderBlock(slider, 0.5f); },
         {"seek 50", "speed 1", "play"},
         true,
         true,
         true,
         "00:00:50.00",
         "/ 00:01:40.00"},
        {"pause",
         [&] { f.vc->playPausePlayer(); },
         {"pause"},
         false,
         false,
         false,
         "00:00:50.00",
         "/ 00:01:40.00"},
        {"press while paused",
         [&] { slider->delegate()->actionMouseDownForProgressSliderBlock(slider, 0.5f); },
         {},
         false,
         false,
         false,
         "00:00:50.00",
         "/ 00:01:40.00"},
        {"drag while paused",
         [&] { slider->delegate()->actionProgressForProgressSliderBlock(slider, 0.75f); },
         {},
         false,
         false,
         false,
         "00:01:15.00",
         "/ 00:01:40.00"},
        {"release while paused",
         [&] { slider->delegate()->actionMouseUpForProgressSliderBlock(slider, 0.75f); },
         {"seek 75"},
         false,
         false,
         false,
         "00:01:15.00",
         "/ 00:01:40.00"},
        {"play again", [&] { f.vc->playPausePlayer(); }, {"speed 1", "play"}, true, true, true, "", ""},
        {"stop", [&] { f.vc->stopAction(); }, {"stop"}, false, false, false, "", ""},
    };
    // The steps share one player and one mark, so their order matters: each step starts from the
    // state the step before left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // drain() runs the work the action queued, so the checks see its result and not the state
        // halfway through.
        drain();
        EXPECT_EQ(since(script, mark), s.calls);
        EXPECT_EQ(playback().isPlaying, s.playing);
        EXPECT_EQ(f.vc->transport().timerRunning(), s.timer);
        EXPECT_EQ(o().playpauseBtn->selected(), s.selected);
        // Steps that can't know the position, such as play and stop, leave their label texts empty
        // and are not checked.
        if (!s.current.isEmpty()) {
            EXPECT_EQ(o().currentTimeLabel->text(), s.current);
        }
        if (!s.total.isEmpty()) {
            EXPECT_EQ(o().timeLabel->text(), s.total);
        }
    }
    // Stopped: the player stays, the empty background shows, and the next end starts nothing.
    EXPECT_TRUE(f.vc->wtPlayer());
    // Stop sets this flag, so the next end of play starts nothing.
    EXPECT_TRUE(f.vc->isNotPlayNext());
    EXPECT_FALSE(o().unAddFileBackgroundView->isHidden());
    // Stopping hides the video's view along with the slider, while the player object itself is
    // kept.
    EXPECT_TRUE(player()->view()->isHidden());
    EXPECT_TRUE(o().playerProgressSlider->isHidden());
}

// Enlarging, shrinking and enlarging again: the video's view fills the content area at every size, and the
// progress bar's fill ends under the middle of its knob.
TEST_F(Present, TheVideoAndTheProgressBarFollowTheWindow) {
    listFiles({f.touch("clip.mp4")});
    // The window is shown, so resizes reach the layout and the widget geometry can be measured.
    f.window->resize(1366, 695); // content area 1066 x 600
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_TRUE(player());
    f.vc->playPausePlayer();
    // 33 s of 100 s puts the knob at 0.33 of its travel, which the last check in the loop relies
    // on.
    script->cur = 33;
    f.vc->changePlayerSlider();
    WTProgressSlider* slider = o().playerProgressSlider;
    // 1600 x 1000 comes twice, so returning to a size already used must give the same layout as
    // the first time.
    for (QSize size : {QSize(1600, 1000), QSize(800, 500), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        f.window->resize(size);
        // A resize is laid out through the event loop, so the test polls until the view has the
        // new size before it measures anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->size() == size; }));
        EXPECT_EQ(player()->view()->geometry(), o().leftContentView->rect());
        // The content area is the window minus 300 px: 1600 gives 1300, and 1366 gives the 1066
        // noted above.
        EXPECT_EQ(player()->view()->width(), size.width() - 300);
        const QRectF knob = kiv::frame(slider->tickMarkView());
        const QRectF fill = kiv::frame(slider->progressTintView());
        const QRectF track = kiv::frame(slider->progressBackView());
        EXPECT_NEAR(track.width(), kiv::frame(slider).width(), 0.5);
        EXPECT_NEAR(fill.x(), 0, 0.5);
        // With a 1 px tolerance the fill's right edge must meet the knob's centre, so the fill
        // neither stops short nor runs past the knob.
        EXPECT_NEAR(fill.x() + fill.width(), knob.center().x(), 1.0);
        // The knob stands where the position puts it on the new track.
        EXPECT_NEAR(knob.x(), 0.33 * (kiv::frame(slider).width() - knob.width()), 1.0);
    }
}

// Each initPlayer(true) asks for play. The first player is cleared before the second is made, so
// the first request must find its player replaced and do nothing.
TEST_F(Present, APlayRequestForAReplacedPlayerIsDropped) {
    // Two items shown in quick succession, each asked to play at once: the second plays, once.
    listFiles({f.touch("a.mp4"), f.touch("b.mp4")}, 0);
    f.vc->initPlayer(true);
    // Clearing the player here makes the next initPlayer build a new one instead of keeping the
    // existing one.
    f.vc->setWtPlayer(nullptr);
    listFiles({f.touch("a.mp4"), f.touch("b.mp4")}, 1);
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    // settle() and drain() together let both queued play requests run before the counts are taken.
    drain();
    EXPECT_TRUE(playback().isPlaying);
    // One play and no pause: the stale request neither plays again nor pauses the second player.
    EXPECT_EQ(script->calls.count("play"), 1);
    EXPECT_EQ(script->calls.count("pause"), 0);
}

TEST_F(Present, TheTickRunsEveryTenthOfASecondAndProgressStaysInRange) {
    listFiles({f.touch("clip.mp4")});
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    ASSERT_TRUE(playback().isPlaying);
    script->cur = 10;
    // 250 ms is long enough for ticks every 100 ms to fire more than once, so the labels update
    // without a direct changePlayerSlider call.
    QTest::qWait(250);
    EXPECT_EQ(o().currentTimeLabel->text(), "00:00:10.00");
    // 10 s of the 100 s clip gives 0.1.
    EXPECT_FLOAT_EQ(o().playerProgressSlider->progress(), 0.1f);
    // A duration of zero, below zero or NaN must give progress 0 and not the result of a division
    // by it.
    for (double dur : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        script->dur = dur;
        f.vc->changePlayerSlider();
        EXPECT_EQ(o().playerProgressSlider->progress(), 0.0f) << dur;
    }
}

TEST_F(Present, SkipsForwardAndBack) {
    listFiles({f.touch("clip.mp4")});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    struct Case {
        bool next;
        double cur, dur, target;
    } cases[] = {{true, 10, 100, 40}, {true, 80, 100, 100}, {false, 50, 100, 40}, {false, 4, 100, 0}};
    for (const Case& c : cases) {
        script->cur = c.cur;
        script->dur = c.dur;
        script->seeks.clear();
        // With media on show, next and previous skip within the clip and do not change the entry.
        c.next ? f.vc->nextAction() : f.vc->forwardAction();
        // Exactly one seek for each skip, cleared before every case.
        ASSERT_EQ(script->seeks.size(), 1);
        EXPECT_NEAR(script->seeks[0], c.target, 1e-6) << c.next << " " << c.cur;
        EXPECT_FALSE(playback().isPlaying) << "a skip leaves the play state";
    }
}

TEST_F(Present, WithoutMediaStopLeavesAPictureAndPlayDoesNothing) {
    const QString png = f.dir.filePath("a.png");
    EXPECT_TRUE(kivfixtures::writeSolidPng(png, 8, 8, "red"));
    listFiles({png});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_FALSE(o().kivShowImageView->isHidden());
    // Stop and play on a picture: neither must hide the picture or start anything.
    f.vc->stopAction();
    f.vc->playPausePlayer();
    drain();
    EXPECT_FALSE(o().kivShowImageView->isHidden());
    EXPECT_FALSE(o().imageTabbarView->isHidden());
    // Stop without media must not set the flag that blocks the next end.
    EXPECT_FALSE(f.vc->isNotPlayNext());
    EXPECT_FALSE(playback().isPlaying);
}

TEST_F(Present, TheEndOfPlayReturnsToTheStoppedLook) {
    listFiles({f.touch("clip.mp4")});
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // A position equal to the 100 s duration, as at the end of a clip.
    script->cur = 100;
    f.vc->changePlayerSlider();
    // The mark is set from the calls so far, so only the end's own calls are compared.
    qsizetype mark = script->calls.size();
    player()->end();
    EXPECT_TRUE(playback().isPlaying) << "nothing happens on the library's thread";
    drain();
    // The end seeks back to the start and pauses instead of closing the player.
    EXPECT_EQ(since(script, mark), (QStringList{"seek 0", "pause"}));
    EXPECT_FALSE(playback().isPlaying);
    EXPECT_FALSE(f.vc->transport().timerRunning());
    EXPECT_EQ(o().playerProgressSlider->progress(), 0.0f);
    EXPECT_FALSE(o().playpauseBtn->selected());
    EXPECT_TRUE(player()->view()->isHidden());
    EXPECT_TRUE(o().playerProgressSlider->isHidden());
    EXPECT_TRUE(o().currentTimeLabel->isHidden());
    EXPECT_FALSE(o().unAddFileBackgroundView->isHidden()) << "a plain file counts as type 0";
    EXPECT_EQ(o().currentTimeLabel->text(), "00:00:00.00");

    // The same end reported again is dropped; after playing again an end counts again.
    player()->end();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(since(script, mark), QStringList());
    f.vc->playPausePlayer();
    drain();
    player()->end();
    EXPECT_TRUE(f.settle());
    // After playing again the calls are the play's speed and play, then the end's seek and pause.
    EXPECT_EQ(since(script, mark), (QStringList{"speed 1", "play", "seek 0", "pause"}));
}

// Next and previous through a package's items without a player: an item that shows nothing in the
// content area (a note, bytes that are no picture) leaves the empty state on show, not a black area; a
// picture takes its place.
TEST_F(Present, StepsToItemsThatShowNothingLeaveTheEmptyState) {
    // Item 0 and item 3 are pictures of two item types, item 1 is a note and item 2 has bytes that
    // are no picture.
    const std::vector<PackageItem> items = {
        {"photo.png", 11, kivfixtures::solidPng(40, 30, Qt::green)},
        {"notes.lumnote", 1},
        {"broken.png", 11, QByteArray("not a picture")},
        {"other.png", 12, kivfixtures::solidPng(40, 30, Qt::red)},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("album.kiv"), items);
    ASSERT_FALSE(pkg.isEmpty());
    listItems(pkg, items, 0);
    // Switches the list to the package's items, so next and previous step through items rather
    // than through opened files.
    ASSERT_TRUE(f.vc->kivListBtnAction());
    f.vc->initPlayer(false);
    ASSERT_TRUE(f.settle());
    ASSERT_FALSE(o().kivShowImageView->image().isNull());
    struct Step {
        bool next;
        qint64 item;
        bool picture;
    } steps[] = {{true, 1, false},  {true, 2, false},  {true, 3, true},
                 {false, 2, false}, {false, 1, false}, {false, 0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        s.next ? f.vc->nextAction() : f.vc->forwardAction();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.vc->listState().currentSelectKivIndex, s.item);
        // The empty background is hidden exactly when a picture is shown.
        EXPECT_EQ(o().unAddFileBackgroundView->isHidden(), s.picture);
        EXPECT_EQ(o().kivShowImageView->isHidden(), !s.picture);
        EXPECT_TRUE(o().playerProgressSlider->isHidden());
    }
    EXPECT_EQ(messages(), QStringList());
}

// The media cannot be read on: not the end. The window pauses where it stopped, says why, and the play
// mode starts nothing, in sequential and in loop mode.
TEST_F(Present, AReadFailureIsShownAndPlaysNothingNext) {
    // The play modes checked are sequential (1) and loop (2); neither may go on to b.mp4 after a
    // read failure.
    for (const qint64 mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // A fresh player and message list for each mode, so the first pass leaves nothing behind.
        f.vc->setWtPlayer(nullptr);
        f.alerts.clear();
        listFiles({f.touch("a.mp4"), f.touch("b.mp4")}, 0);
        f.vc->transport().choosePlayMode(mode);
        f.vc->initPlayer(true);
        EXPECT_TRUE(f.settle());
        drain();
        ASSERT_TRUE(playback().isPlaying);
        // The number of players made so far; a new entry starting would raise it.
        const int made = script->count;
        // 30 s of the 100 s clip, so the progress kept after the failure is 0.3.
        script->cur = 30;
        qsizetype mark = script->calls.size();
        // Reports a read failure with code 1001 from the player, which the message must end with.
        player()->fail(1001);
        EXPECT_TRUE(playback().isPlaying) << "nothing happens on the library's thread";
        drain();
        EXPECT_EQ(since(script, mark), QStringList{"pause"}) << "no seek back to the start";
        EXPECT_FALSE(playback().isPlaying);
        EXPECT_FALSE(f.vc->transport().timerRunning());
        EXPECT_FALSE(o().playpauseBtn->selected());
        EXPECT_FALSE(player()->view()->isHidden()) << "the picture where it stopped stays";
        EXPECT_EQ(o().playerProgressSlider->progress(), 0.3f);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].endsWith("errorCode:1001")) << messages()[0].toStdString();
        EXPECT_EQ(script->count, made) << "nothing played next";
        // The play index stays on the first entry: the failure moved nothing on.
        EXPECT_EQ(f.vc->listState().currentPlayIndex, 0);
    }
}

TEST_F(Present, AnEndFromAReplacedPlayerIsDropped) {
    listFiles({f.touch("a.mp4")});
    f.vc->transport().choosePlayMode(2);
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // Keeps the first player's end callback so it can be fired after that player has been
    // replaced.
    const std::function<void()> stale = player()->endBlock();
    f.vc->setWtPlayer(nullptr);
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // Two players made: the first and its replacement.
    ASSERT_EQ(script->count, 2);
    qsizetype mark = script->calls.size();
    // Fires the stale end from another thread, as a playback library would; join waits for it, so
    // drain then runs whatever it queued.
    std::thread([stale] { stale(); }).join();
    drain();
    EXPECT_EQ(since(script, mark), QStringList());
    EXPECT_TRUE(playback().isPlaying);
    EXPECT_EQ(script->count, 2) << "nothing started";
}

TEST_F(Present, StopThenEndStartsNothingOnce) {
    listFiles({f.touch("a.mp4"), f.touch("b.mp4")}, 0);
    f.vc->transport().choosePlayMode(1);
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // Stop sets the flag that blocks the next end; that end must start nothing and clear the flag,
    // so only one end is blocked.
    f.vc->stopAction();
    player()->end();
    EXPECT_TRUE(f.settle());
    EXPECT_FALSE(f.vc->isNotPlayNext());
    EXPECT_EQ(script->count, 1);
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 0);
    // The next end follows the play mode again.
    f.vc->playPausePlayer();
    drain();
    // A position above zero, so the entry counts as played and its end follows the play mode.
    script->cur = 5;
    f.vc->changePlayerSlider();
    player()->end();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(script->count, 2);
    // In sequential mode the end moves on to the second entry and makes a second player.
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 1);
}

TEST_F(Present, TheEndOfPlayGoesOnByPlayModeAndListMode) {
    const std::vector<PackageItem> three = {{"a.mp4", 1}, {"b.mp4", 1}, {"c.mp4", 1}};
    const QString pkg = writeTestPackage(f.dir.filePath("three.kiv"), three);
    const QString single = writeTestPackage(f.dir.filePath("one.kiv"), {{"a.mp4", 1}});
    const QStringList files = {f.touch("a.mp4"), f.touch("b.mp4"), f.touch("c.mp4")};
    // Mode 0 plays a single entry, 1 goes on and stops after the last, and 2 goes on and wraps to
    // the first. Each mode is checked on opened files and on package items, from the middle and
    // from the last.
    struct Case {
        const char* name;
        qint64 mode;
        bool fileList;
        qint64 from;
        std::optional<qint64> to; // the entry or item that plays next; none: nothing starts
    } cases[] = {
        {"single, files, middle", 0, true, 1, {}},     {"single, items, middle", 0, false, 1, {}},
        {"sequential, files, middle", 1, true, 1, 2},  {"sequential, files, last", 1, true, 2, {}},
        {"sequential, items, middle", 1, false, 1, 2}, {"sequential, items, last", 1, false, 2, {}},
        {"loop, files, middle", 2, true, 1, 2},        {"loop, files, last", 2, true, 2, 0},
        {"loop, items, middle", 2, false, 1, 2},       {"loop, items, last", 2, false, 2, 0},
        {"loop, single item", 2, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.vc->setWtPlayer(nullptr);
        if (c.fileList)
            listFiles(files, c.from);
        else if (c.from < 0)
            listItems(single, {{"a.mp4", 1}}, 0);
        else
            listItems(pkg, three, c.from);
        // A from of -1 stands for the one-item package, whose only item is at index 0.
        const qint64 from = c.from < 0 ? 0 : c.from;
        f.vc->transport().choosePlayMode(c.mode);
        f.vc->initPlayer(true);
        EXPECT_TRUE(f.settle());
        drain();
        ASSERT_TRUE(playback().isPlaying);
        const int made = script->count;
        script->cur = 3; // it played
        f.vc->changePlayerSlider();
        player()->end();
        EXPECT_TRUE(f.settle());
        // Opened files are followed by the play index and package items by the selected item
        // index.
        const qint64 now =
            c.fileList ? f.vc->listState().currentPlayIndex : f.vc->listState().currentSelectKivIndex;
        if (c.to) {
            EXPECT_EQ(script->count, made + 1) << "a new player";
            EXPECT_EQ(now, *c.to);
            EXPECT_TRUE(playback().isPlaying);
            if (!c.fileList) {
                // The new player was made for the item the mode led to, checked by the name it was
                // given.
                EXPECT_TRUE(script->made.last().endsWith(three[*c.to].name));
            }
        } else {
            EXPECT_EQ(script->count, made);
            EXPECT_EQ(now, from);
            EXPECT_FALSE(playback().isPlaying);
        }
    }
}

TEST_F(Present, ALoopOfItemsThatPlayNothingStopsAfterOnePass) {
    listFiles({f.touch("a.mp4"), f.touch("b.mp4"), f.touch("c.mp4")}, 0);
    f.vc->transport().choosePlayMode(2);
    // A position of 0 at every end: no entry counts as played.
    script->cur = 0;
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // At most ten ends, and the loop stops as soon as an end makes no new player, so a looping
    // list can't hang the test.
    for (int i = 0; i < 10 && player(); ++i) {
        const int before = script->count;
        player()->end();
        EXPECT_TRUE(f.settle());
        if (script->count == before) break;
    }
    // Three players, one for each entry: after one pass in which nothing played, the loop stops
    // instead of going round again.
    EXPECT_EQ(script->count, 3) << "each entry tried once";
    EXPECT_FALSE(playback().isPlaying);
}

TEST_F(Present, TheVideoMarkIsPlacedByItsMode) {
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"), {{"film.mp4", 1}});
    struct Case {
        int mode;
        // Each check takes the mark's position and the size of its picture. Modes 3 to 5 count
        // from the right or bottom edge by the mark's size, and mode 6 gives fractions of a 640 x
        // 360 frame: 20/640 and 10/360.
        std::function<bool(double, double, QSize)> at;
    } cases[] = {
        {0, [](double x, double y, QSize) { return x == 20 && y == 10; }},
        {3, [](double x, double y, QSize m) { return x == -20 - m.width() && y == 10; }},
        {4, [](double x, double y, QSize m) { return x == 20 && y == -10 - m.height(); }},
        {5, [](double x, double y, QSize m) { return x == -20 - m.width() && y == -10 - m.height(); }},
        {6, [](double x, double y, QSize) { return x == 20.0 / 640 && y == 10.0 / 360; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        f.vc->setWtPlayer(nullptr);
        listItems(pkg, {{"film.mp4", 1}}, 0);
        cell().setSzWatermark("Mark");
        // The pixel check below expects this value to draw red text.
        config().setNWatermarkClr(0x0000FF);
        config().setNWatermarkFontSize(20);
        config().setNWatermarkRandom(c.mode);
        config().setNWatermarkLeft(20);
        config().setNWatermarTop(10);
        script->marks.clear();
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        // Exactly one mark is placed when the item is shown.
        ASSERT_EQ(script->marks.size(), 1);
        const QPointF at = script->marks[0];
        // The picture handed to the player for the mark; its size is used by the position checks.
        const QImage picture = QImage::fromData(player()->markData);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(c.at(at.x(), at.y(), picture.size())) << at.x() << ", " << at.y();
        // Red text, nearly opaque.
        bool red = false;
        // Stops at the first nearly opaque, strongly red pixel; the wide limits allow for softened
        // edges of the text.
        for (int y = 0; y < picture.height() && !red; ++y)
            for (int x = 0; x < picture.width() && !red; ++x) {
                const QColor px = picture.pixelColor(x, y);
                red = px.alpha() > 200 && px.red() > 200 && px.green() < 60 && px.blue() < 60;
            }
        EXPECT_TRUE(red);
    }

    // Sound only: no mark; a plain file after the package: no mark either.
    f.vc->setWtPlayer(nullptr);
    // A frame width of 0 stands for sound only, which must get no mark.
    script->frameWidth = 0;
    qsizetype mark = script->calls.size();
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    // Only calls starting with "mark " count, so other player calls don't matter.
    EXPECT_EQ(since(script, mark).filter("mark ").size(), 0);
    script->frameWidth = 640;
    f.vc->setWtPlayer(nullptr);
    listFiles({f.touch("plain.mp4")});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    // The mark moved on at the check above, so only the plain file's calls are looked at.
    EXPECT_EQ(since(script, mark).filter("mark ").size(), 0);
}

TEST_F(Present, TheVideoMarkMovesOnItsSchedule) {
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"), {{"film.mp4", 1}});
    listItems(pkg, {{"film.mp4", 1}}, 0);
    cell().setSzWatermark("Mark");
    config().setNWatermarkRandom(2);
    // With moves every 60 s on a 125 s clip, the slots below are 0, 60, 120 and 180.
    config().setNWatermarkFreq(60);
    script->dur = 125;
    auto numbers = std::make_shared<std::deque<uint32_t>>(std::deque<uint32_t>{130, 245, 7, 50});
    // Replaces the random source with the queue above, taken in order and giving 0 once it is
    // empty, so the positions of the moves are fixed.
    ViewControllerTestSeam::useWatermarkRandom(*f.vc, [numbers] {
        const uint32_t v = numbers->empty() ? 0 : numbers->front();
        if (!numbers->empty()) numbers->pop_front();
        return v;
    });
    qsizetype mark = 0;
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    std::vector<int32_t> times;
    for (const watermark::Slot& s : playback().freqLists)
        times.push_back(s.time);
    EXPECT_EQ(times, (std::vector<int32_t>{0, 60, 120, 180}));
    // Showing runs one tick at once: the slot at 0 moves the mark.
    EXPECT_EQ(since(script, mark).filter("move "), QStringList{"move 0 0.3 0.45"});
    // 30 s lies in the slot at 0, which has already moved.
    script->cur = 30;
    f.vc->changePlayerSlider();
    EXPECT_EQ(since(script, mark).filter("move "), QStringList());
    // Just past 60 s enters the second slot, which moves the mark once.
    script->cur = 60.1;
    f.vc->changePlayerSlider();
    EXPECT_EQ(since(script, mark).filter("move "), QStringList{"move 0 0.07 0.5"});
    // Within the same slot again, and then back at 0: slots already used move nothing.
    f.vc->changePlayerSlider();
    script->cur = 0;
    f.vc->changePlayerSlider();
    EXPECT_EQ(since(script, mark).filter("move "), QStringList()) << "each slot moves once";
}

TEST_F(Present, WebAddressesOfThePackageOnShowOnly) {
    // Collects the addresses the window asks to open, so nothing leaves the test.
    UrlRecorder urls;
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"), {{"film.mp4", 1}});
    const QString plain = f.touch("plain.mp4");
    struct Case {
        const char* name;
        uint32_t type;
        double at;
        QString start, end;
        QStringList onShow, onPlay;
    } cases[] = {
        {"start at 0.3", 2, 0.3, "https://start.example/", "", {}, {"https://start.example/"}},
        {"resumed at 0.5", 2, 0.5, "https://start.example/", "", {}, {}},
        {"type 1", 1, 0.0, "https://start.example/", "", {}, {}},
        {"end on show", 2, 1.0, "", "http://end.example/", {"http://end.example/"}, {}},
        {"other schemes", 7, 0.0, "javascript:alert(1)", "file:///etc/passwd", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.vc->setWtPlayer(nullptr);
        listItems(pkg, {{"film.mp4", 1}}, 0);
        config().setDwHXFileType(c.type);
        config().setSzStartPlayUrl(c.start);
        config().setSzEndPlayUrl(c.end);
        urls.opened.clear();
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        drain();
        EXPECT_EQ(urls.opened, c.onShow);
        urls.opened.clear();
        // The position at which play is pressed, which decides whether the start address opens.
        script->cur = c.at;
        f.vc->playPausePlayer();
        drain();
        EXPECT_EQ(urls.opened, c.onPlay);
    }
    // A plain file shown after the package opens none of its addresses, at show, play or end.
    config().setSzStartPlayUrl("https://start.example/");
    config().setSzEndPlayUrl("https://end.example/");
    f.vc->setWtPlayer(nullptr);
    listFiles({plain});
    urls.opened.clear();
    script->cur = 0;
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    drain();
    // The end is fired too, so the end address is also checked.
    player()->end();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(urls.opened, QStringList());
}

TEST_F(Present, PicturesGetThePackagesMarkOnlyWhileItIsShown) {
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"),
                                         {{"a.png", 11, kivfixtures::solidPng(200, 150, Qt::white)}});
    listItems(pkg, {{"a.png", 11}}, 0);
    cell().setSzWatermark("WATERMARK");
    // A black mark on the white picture, so the mark changes pixels.
    config().setNWatermarkClr(0x000000);
    config().setNWatermarkFontSize(30);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    const QImage shown = o().kivShowImageView->image();
    ASSERT_FALSE(shown.isNull());
    // The same bytes decoded without the mark, to compare against what is shown.
    const QImage plainItem = QImage::fromData(kivfixtures::solidPng(200, 150, Qt::white));
    // Both are converted to one format, so only a difference in pixels makes them unequal.
    EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), plainItem.convertToFormat(QImage::Format_ARGB32))
        << "the tiled mark is drawn";

    const QString png = f.dir.filePath("plain.png");
    EXPECT_TRUE(kivfixtures::writeSolidPng(png, 200, 150, "white"));
    listFiles({png});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    const QImage plainPicture = o().kivShowImageView->orginImage();
    // A plain picture redrawn through getNewImage comes back unchanged.
    EXPECT_EQ(f.vc->getNewImage(plainPicture).convertToFormat(QImage::Format_ARGB32),
              plainPicture.convertToFormat(QImage::Format_ARGB32))
        << "no mark on a plain picture, also when redrawn";
    // A rotation step of 1 turns the view to -90.
    f.vc->pages().refreshShowImageWithRotation(1);
    EXPECT_EQ(o().kivShowImageView->rotateValue(), -90);
}

// Next and previous without media or a document step through the opened files: the entry moved to is
// activated and plays, the list shows the files with it current, never past the ends; with media they
// skip and the list stays.
TEST_F(Present, NextAndPreviousStepThroughTheOpenedFilesWithoutMedia) {
    listFiles({f.touch("a.mp4"), f.touch("b.mp4"), f.touch("c.mp4")}, 0);
    struct Step {
        bool next;
        qint64 current;
        const char* plays; // null: nothing starts
    } steps[] = {
        {false, 0, nullptr}, {true, 1, "b.mp4"}, {true, 2, "c.mp4"}, {true, 2, nullptr}, {false, 1, "b.mp4"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.next ? "next to " : "previous to ") << s.current);
        // Without a player the step works on the list; with one it would skip within the clip.
        f.vc->setWtPlayer(nullptr);
        const int made = script->count;
        s.next ? f.vc->nextAction() : f.vc->forwardAction();
        EXPECT_TRUE(f.settle());
        drain();
        EXPECT_EQ(f.vc->listState().currentPlayIndex, s.current);
        if (s.plays) {
            ASSERT_EQ(script->count, made + 1);
            EXPECT_TRUE(script->made.last().endsWith(s.plays));
            EXPECT_TRUE(playback().isPlaying);
            EXPECT_FALSE(f.vc->isNotPlayNext()) << "its end follows the play mode";
        } else {
            EXPECT_EQ(script->count, made);
        }
        EXPECT_TRUE(f.vc->listState().isSelectedKivList);
        ASSERT_EQ(f.vc->tableCells().size(), 3);
        // The list is redrawn with all three files and the current one marked.
        EXPECT_TRUE(f.vc->tableCells()[s.current]->selectedRow());
    }
    // The last step left b.mp4 playing, so the next call is a skip within it.
    ASSERT_TRUE(player());
    script->seeks.clear();
    f.vc->nextAction();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(script->seeks.size(), 1) << "a skip";
    // The skip keeps the list on the second entry.
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 1);
}

// Through a package's items the main window takes the package's player title; without a configuration,
// the next item's own name (previous leaves the title).
TEST_F(Present, AStepThroughTheItemsTitlesTheWindow) {
    const std::vector<PackageItem> items = {{"a.mp4", 1}, {"b.mp4", 1}, {"c.mp4", 1}};
    const QString pkg = writeTestPackage(f.dir.filePath("album.kiv"), items);
    listItems(pkg, items, 0);
    // Switches to the package's items, so the steps move through items.
    ASSERT_TRUE(f.vc->kivListBtnAction());
    config().setSzPlayerTitle("The album");
    f.window->setWindowTitle("before");
    f.vc->nextAction();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.vc->listState().currentSelectKivIndex, 1);
    EXPECT_TRUE(script->made.last().endsWith("b.mp4"));
    EXPECT_EQ(f.window->windowTitle(), "The album");

    // Without a player configuration, the title comes from the item's own name.
    f.vc->package().setPlayerConfig(nullptr);
    for (const bool next : {true, false}) {
        f.vc->setWtPlayer(nullptr);
        f.window->setWindowTitle("before");
        next ? f.vc->nextAction() : f.vc->forwardAction();
        EXPECT_TRUE(f.settle());
        // Next from item 1 goes to c.mp4 and names the window after it; previous returns to item 1
        // and leaves the title as set.
        EXPECT_EQ(f.window->windowTitle(), next ? "c.mp4" : "before");
    }
    EXPECT_EQ(f.vc->listState().currentSelectKivIndex, 1);
}

// Play asked for while the current entry's file has gone: the window says so, the application is told no
// file is open, and nothing plays.
TEST(TransportWindow, PlayWithTheFileGoneSaysSoAndPlaysNothing) {
    // Its own window fixture, not the shared one, with a fake player factory set by hand below.
    WindowFixture f(true);
    f.vc->viewDidAppear();
    auto script = std::make_shared<FakePlayerScript>();
    f.vc->usePlayerFactory(fakeFactory(script));
    const QString clip = f.touch("clip.mp4");
    f.vc->listController().setEntries({FileEntry(clip)}, 0, true);
    f.vc->initPlayer(false);
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.vc->wtPlayer());
    // Removes the file after its player exists, so only play can notice it is gone.
    ASSERT_TRUE(QFile::remove(clip));
    // Marks a file as open, so the check below shows play clearing it.
    f.delegate->setIsOpenFile(true);
    f.alerts.clear();
    // Cleared, so the last check shows that play reached the player with no call at all.
    script->calls.clear();
    f.vc->playPausePlayer();
    drain();
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].message, NSBundle::localizedStringForKey("strMustPlayInNoFile"));
    EXPECT_FALSE(f.delegate->isOpenFile());
    EXPECT_FALSE(f.vc->playbackState().isPlaying);
    EXPECT_EQ(script->calls, QStringList());
}
