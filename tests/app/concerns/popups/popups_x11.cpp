// The transport bar's pop-ups in the whole program on a real X server (KIV_TEST_DISPLAY), over a clip
// with two audio tracks (1 kHz "eng", 3 kHz "fra") and a subtitle track "Hello" (green) that plays with
// the disk audio driver: the pointer opens each panel over its button, the track rows change the tone
// heard and turn the subtitle off, the sliders show and change their values. Skipped (77) without a
// display. KIV_SHOT_DIR, when set, receives the screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <memory>

#include "controls/QVGraphicButton.h"
#include "controls/QVLabel.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "fixtures.h"
#include "shell/MainInterface.h"
#include "kit/NSBundle_Language.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/geometry/Frame.h"
#include "window/ViewController.h"
#include "../../window/TestDisplay.h"

namespace {

QString audioFile;
constexpr double kClipSeconds = 14;

// What the program plays is written to a file by SDL's disk audio driver, chosen before any test runs.
class DiskAudio : public ::testing::Environment {
  public:
    void SetUp() override {
        dir = std::make_unique<QTemporaryDir>();
        audioFile = dir->filePath("sound.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", audioFile.toLocal8Bit());
    }
    std::unique_ptr<QTemporaryDir> dir;
};
[[maybe_unused]] ::testing::Environment* const diskAudio = ::testing::AddGlobalTestEnvironment(new DiskAudio);

// Tone frequencies of the recorded left channel, one per tenth of a second (0: silence). Each is measured
// between the tenth's first and last sign change, so a tone that starts or stops inside the tenth (at the
// clip's end) reads as its own frequency, not as a lower one.
std::vector<int> toneTenths() {
    QFile f(audioFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> left;
    for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
        int16_t s;
        std::memcpy(&s, bytes.constData() + i, 2);
        left.push_back(s);
    }
    std::vector<int> tenths;
    for (size_t from = 0; from + 4410 <= left.size(); from += 4410) {
        int crossings = 0, peak = 0;
        size_t first = 0, last = 0;
        for (size_t i = from + 1; i < from + 4410; ++i) {
            if ((left[i - 1] < 0) != (left[i] < 0)) {
                if (crossings++ == 0) first = i;
                last = i;
            }
            peak = std::max(peak, std::abs(int(left[i])));
        }
        const bool sounds = peak >= 1000 && crossings >= 2;
        tenths.push_back(sounds ? int(std::lround((crossings - 1) * 44100.0 / (2.0 * double(last - first))))
                                : 0);
    }
    return tenths;
}

// Seconds of sound the program has played so far: the disk driver writes 16-bit stereo 44.1 kHz as it
// plays it, at the pace of a real device.
double soundSeconds() {
    return double(QFileInfo(audioFile).size()) / (4 * 44100.0);
}

// Generous bound for the program's own work on a loaded machine.
constexpr int kWorkMs = 30000;

class PopupsOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        clip = dir.filePath("tracks.mkv");
        kivfixtures::ClipOptions opts;
        opts.width = 320;
        opts.height = 240;
        opts.seconds = kClipSeconds;
        kivfixtures::ToneTrack eng, fra;
        eng.frequency = 1000.0;
        eng.language = "eng";
        eng.title = "English";
        fra.frequency = 3000.0;
        fra.language = "fra";
        fra.title = "Français";
        opts.tones = {eng, fra};
        opts.subtitles = {kivfixtures::SubtitleLine{0.0, kClipSeconds, "Hello"}};
        opts.subtitleLanguage = "eng";
        ASSERT_EQ(kivfixtures::makeClip(clip.toStdString(), opts), "");

        kiv::UserDefaults::standard().removeObjectForKey("kOPENFILEPATHS");
        ui = MainInterface::load();
        vc = ui->controller;
        vc->dialogs().alert = [this](const QString&, const QString& m, const QString&) { alerts << m; };
        ui->window->resize(1280, 720);
        ui->window->show();
        ui->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ui->window.get()));
        QTest::qWait(300);
    }
    void TearDown() override {
        EXPECT_EQ(alerts, QStringList());
        ui.reset();
    }

    QImage shot(const QString& name) { return kivtest::windowShot(ui->window.get(), name); }
    QRect inWindow(const QWidget* w) const {
        return QRect(w->mapTo(ui->window.get(), QPoint(0, 0)), w->size());
    }
    QPoint centre(const QWidget* w) const { return inWindow(w).center(); }
    double mediaSeconds() const { return CMTimeGetSeconds(vc->wtPlayer()->currentTime()); }
    // Waits until the player's view shows the subtitle (or no longer shows it).
    bool subtitleShown(bool shown) {
        return QTest::qWaitFor(
            [&] {
                const QImage img = ui->window->screen()->grabWindow(ui->window->winId()).toImage();
                return (greenPixels(img.convertToFormat(QImage::Format_RGB32)) > 100) == shown;
            },
            kWorkMs);
    }
    QWindow* win() const { return ui->window->windowHandle(); }
    void move(QPoint p) {
        QTest::mouseMove(win(), p);
        QTest::qWait(150);
    }
    void click(QPoint p) {
        QTest::mouseClick(win(), Qt::LeftButton, {}, p);
        QTest::qWait(150);
    }
    void drag(const QList<QPoint>& path) {
        QTest::mousePress(win(), Qt::LeftButton, {}, path.first());
        for (const QPoint& p : path.mid(1))
            QTest::mouseMove(win(), p);
        QTest::mouseRelease(win(), Qt::LeftButton, {}, path.last());
        QTest::qWait(150);
    }
    // A point of a panel's 10 x 120 slider at a position from 0 (bottom) to 1 (top).
    QPoint sliderAt(const WTProgressSlider* s, double position) const {
        return inWindow(s).topLeft() + QPoint(5, int(120 - (4 + 112 * position)));
    }
    // Green subtitle pixels in the player's view.
    int greenPixels(const QImage& img) const {
        const QRect view = inWindow(vc->wtPlayer()->view());
        int n = 0;
        for (int y = view.top(); y < view.bottom(); ++y)
            for (int x = view.left(); x < view.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.green() > 150 && c.red() < 100 && c.blue() < 100;
            }
        return n;
    }
    // The track panel's row titled text.
    QVGraphicButton* trackRow(const QString& text) const {
        for (QVGraphicButton* r :
             vc->popups().state()._subtitleAndChanceView->findChildren<QVGraphicButton*>())
            if (r->titleLabel()->text() == text) return r;
        return nullptr;
    }

    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<MainInterface> ui;
    ViewController* vc = nullptr;
    QStringList alerts;
};

TEST_F(PopupsOnX, EachPanelOpensOverItsButtonAndChangesWhatPlays) {
    vc->addfileWithFilelist({clip});
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->listState().kivFiles.size() == 1; }, kWorkMs));
    if (!vc->playbackState().isPlaying) vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->playbackState().isPlaying; }, kWorkMs));
    const Outlets& o = vc->outlets();
    const PopupState& popups = vc->popups().state();
    using popups::Kind;
    const QPoint away(400, 200);
    move(away);
    EXPECT_TRUE(subtitleShown(true)) << "the subtitle shows";
    shot("01-playing");
    // A second and a half of the first track is heard before the switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSeconds() >= 1.5; }, kWorkMs));

    // Tracks: the subtitle and both audio tracks, the first of each chosen.
    ASSERT_TRUE(o.subtitleAndChanceBtn->isVisible());
    move(centre(o.subtitleAndChanceBtn));
    ASSERT_TRUE(popups.panel(Kind::subtitleAndChance));
    const QRect trackPanel = inWindow(popups.panel(Kind::subtitleAndChance));
    EXPECT_TRUE(trackPanel.contains(inWindow(o.subtitleAndChanceBtn)));
    EXPECT_EQ(trackPanel.height(), (2 + 2) * 30 + 130);
    QVGraphicButton* fra = trackRow("fra-Français");
    QVGraphicButton* off = trackRow(NSBundle::localizedStringForKey("无字幕"));
    ASSERT_TRUE(fra && off && trackRow("eng-English"));
    EXPECT_EQ(trackRow("eng-English")->buttonState(), 3u);
    shot("02-tracks");
    // French sound from now on.
    move(centre(fra));
    click(centre(fra));
    ASSERT_TRUE(popups.panel(Kind::subtitleAndChance)) << "the panel stays open";
    EXPECT_EQ(fra->buttonState(), 3u);
    const double switchedAt = CMTimeGetSeconds(vc->wtPlayer()->currentTime());
    // No subtitles.
    move(centre(off));
    click(centre(off));
    ASSERT_TRUE(popups.panel(Kind::subtitleAndChance));
    EXPECT_EQ(off->buttonState(), 3u);
    shot("03-tracks-chosen");
    move(away);
    EXPECT_FALSE(popups.panel(Kind::subtitleAndChance));
    EXPECT_TRUE(subtitleShown(false)) << "the subtitle is gone";
    EXPECT_EQ(greenPixels(shot("04-no-subtitle")), 0) << "the subtitle is gone";

    // Volume: the slider shows half the volume factor; dragging it lower says so.
    move(centre(o.volumeBtn));
    ASSERT_TRUE(popups.panel(Kind::volume));
    EXPECT_TRUE(inWindow(popups.panel(Kind::volume)).contains(inWindow(o.volumeBtn)));
    EXPECT_EQ(popups.volumeSlider->valueLabel()->text(), "0.5");
    shot("05-volume");
    drag({sliderAt(popups.volumeSlider, 0.5), sliderAt(popups.volumeSlider, 0.4)});
    EXPECT_EQ(popups.volumeSlider->valueLabel()->text(), "0.4");
    EXPECT_NEAR(vc->popups().volumeValue(), 0.8, 0.03);
    shot("06-volume-changed");
    move(away);
    EXPECT_FALSE(popups.panel(Kind::volume));

    // Play mode, at the window's right edge.
    move(centre(o.menuMoreBtn));
    ASSERT_TRUE(popups.panel(Kind::menuMore));
    EXPECT_EQ(inWindow(popups.panel(Kind::menuMore)).right(), inWindow(vc->view()).right());
    QList<QVGraphicButton*> modes = popups.panel(Kind::menuMore)->findChildren<QVGraphicButton*>();
    ASSERT_EQ(modes.size(), 3);
    // In order: with one entry, nothing follows the end (a loop would start the clip again).
    const QRect inOrder = inWindow(modes[1]).adjusted(0, 8, 0, 0);
    move(inOrder.center());
    click(inOrder.center());
    ASSERT_TRUE(popups.panel(Kind::menuMore));
    EXPECT_EQ(vc->menuMoreIndex(), 1);
    EXPECT_EQ(modes[1]->buttonState(), 3u);
    EXPECT_EQ(modes[0]->buttonState(), 0u);
    shot("07-play-mode");
    move(away);
    EXPECT_FALSE(popups.panel(Kind::menuMore));

    // Speed: opens at 1.0; a drag to the middle reads 2.0 and plays faster.
    move(centre(o.videoSpeedBtn));
    ASSERT_TRUE(popups.panel(Kind::speed));
    EXPECT_TRUE(inWindow(popups.panel(Kind::speed)).contains(inWindow(o.videoSpeedBtn)));
    EXPECT_EQ(popups.speedSlider->valueLabel()->text(), "1.0");
    shot("08-speed");
    drag({sliderAt(popups.speedSlider, 0.23), sliderAt(popups.speedSlider, 0.5)});
    EXPECT_EQ(popups.speedSlider->valueLabel()->text(), "2.0");
    shot("09-speed-changed");
    // Twice as fast: two seconds of the clip pass for each second of sound played, where at 1x the two
    // keep together (the sound's own pace, which a busy machine cannot hurry, rather than the wall clock).
    // Measured once the new speed has taken over.
    const double changedAt = mediaSeconds();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSeconds() >= changedAt + 0.5; }, kWorkMs));
    const double mediaBefore = mediaSeconds(), soundBefore = soundSeconds();
    ASSERT_LT(mediaBefore, kClipSeconds - 3) << "the clip has room for the measure";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSeconds() >= mediaBefore + 2; }, kWorkMs));
    const double mediaAfter = mediaSeconds(), soundAfter = soundSeconds();
    RecordProperty("speed_measure", QString("media %1..%2 s, sound %3..%4 s")
                                        .arg(mediaBefore, 0, 'f', 3)
                                        .arg(mediaAfter, 0, 'f', 3)
                                        .arg(soundBefore, 0, 'f', 3)
                                        .arg(soundAfter, 0, 'f', 3)
                                        .toStdString());
    EXPECT_GT(mediaAfter - mediaBefore, 1.5 * (soundAfter - soundBefore)) << "twice as fast";
    // A click on the strip over the button closes the panel for good.
    click(centre(o.videoSpeedBtn));
    EXPECT_FALSE(popups.panel(Kind::speed));
    move(centre(o.videoSpeedBtn) + QPoint(1, 0));
    EXPECT_FALSE(popups.panel(Kind::speed));
    move(away);

    // The clip plays to its end; then the sound on record is looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc->playbackState().isPlaying; }, 60000));
    vc->stopAction();
    QTest::qWait(300);
    const std::vector<int> tenths = toneTenths();
    ASSERT_GT(tenths.size(), 20u);
    // 1 kHz first, then 3 kHz, and never 1 kHz again.
    size_t firstHigh = tenths.size(), lastLow = 0, low = 0, high = 0;
    for (size_t i = 0; i < tenths.size(); ++i) {
        if (std::abs(tenths[i] - 1000) <= 60) {
            ++low;
            lastLow = i;
        }
        if (std::abs(tenths[i] - 3000) <= 100) {
            ++high;
            firstHigh = std::min(firstHigh, i);
        }
    }
    QString trace;
    for (int t : tenths)
        trace += QString::number(t) + " ";
    RecordProperty("tone_tenths", trace.toStdString());
    RecordProperty("switched_at", std::to_string(switchedAt));
    EXPECT_GT(low, 10u) << trace.toStdString();
    EXPECT_GT(high, 10u) << trace.toStdString();
    EXPECT_LT(lastLow, firstHigh + 3) << trace.toStdString();
}

} // namespace
