// The show on its own: the views it touches, a list, fake players and a host of the test. Each kind goes
// where it is shown (a site, a document and the item held go to the host; pictures and players are shown
// here), what cannot be shown is said once through the host, a package that no longer takes its password
// is handed back to be opened again, a file is asked for unless the selection said it is gone, the track
// lists of a new player, the step buttons of plain pictures, what a new selection clears, and the
// transport controls an entry allows.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstring>
#include <optional>

#include "FakePlayer.h"
#include "NDFErrors.h"
#include "NDFPackage.h"
#include "concerns/show/ShowController.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/Records.h"
#include "loop_fixtures.h"
#include "model/ItemFailures.h"
#include "model/ListState.h"
#include "model/Outlets.h"
#include "model/PlaybackState.h"
#include "model/WorkState.h"
#include "present_fixture.h"
#include "qt_fixtures.h"

namespace {

// Bound for each wait on the show's after callback; select() fails its check if after has not run
// by then.
constexpr int kWaitMs = 20000;

// Builds a root widget whose Outlets are plain widgets, a player factory driven by script, and a
// ShowHost whose callbacks only record into calls and alerts. Each test fills the list with
// files() or items(), runs select() and then reads the log, the made players and the widgets'
// visibility.
class ShowAlone : public ::testing::Test {
  protected:
    void SetUp() override {
        root.resize(900, 600);
        o.backgroundView = new ZYKView(&root);
        // The player's view must end up inside this left content view, as host.playerInstalled
        // checks.
        o.leftContentView = new ZYKView(QRectF(0, 60, 600, 540), o.backgroundView);
        o.rightContentView = new ZYKView(QRectF(600, 60, 300, 540), o.backgroundView);
        o.kivShowImageView = new KivShowImageView(o.leftContentView);
        o.unAddFileBackgroundView = new UnAddFileBackgroundView(o.leftContentView);
        o.imageTabbarView = new ZYKView(&root);
        o.playerProgressSlider = new WTProgressSlider(QRectF(0, 0, 300, 20), &root);
        o.currentTimeLabel = new QLabel(&root);
        o.timeLabel = new QLabel(&root);
        o.pageLabel = new QLabel(&root);
        o.pdfItemTextBox = new QWidget(&root);
        o.pdfItemTextField = new QLineEdit(o.pdfItemTextBox);
        o.speedBackgroundView = new QWidget(&root);
        o.volumeBackgroundView = new QWidget(&root);
        o.full_left = new QPushButton(&root);
        o.full_right = new QPushButton(&root);
        // Gives every listed button outlet a live 20 x 20 ZYKButton owned by root, so
        // enableControls and resetViews have a real widget behind each of them.
        for (ZYKButton** b : {&o.playpauseBtn, &o.stopBtn, &o.volumeBtn, &o.zoomBtn, &o.upFileBtn,
                              &o.nextFileBtn, &o.menuMoreBtn, &o.subtitleAndChanceBtn, &o.leftshowBtn,
                              &o.rightshowBtn, &o.pdfstepperUpBtn, &o.pdfstepperDownBtn})
            *b = new ZYKButton(QRectF(0, 0, 20, 20), &root);
        // Players come from the shared script: tests set script->fail, audio and subtitles before
        // a select, and read script->made and script->calls after it.
        playback.factory = fakeFactory(script);

        // The host is moved into the ShowController at the end of SetUp, so its callbacks capture
        // this and write to fixture members rather than to locals.
        ShowHost host;
        host.itemAlert = [this](const QString& m) { alerts << m; };
        host.locateFile = [this](const QString& path) { calls << "locate " + path; };
        // The opened item is kept in held so tests can ask held.ok(); select() and TearDown reset
        // it.
        host.holdItem = [this](presentation::OpenedItem opened) {
            calls << "hold";
            held = std::move(opened);
        };
        host.keepTransportBar = [this] { calls << "bar"; };
        // Logs the package, the temp path and the key's password, or "-" when there is no key or
        // no password, e.g. "site p.kiv \public\shop.site secret". after runs at once, so the
        // show's own callback can follow.
        host.showSite = [this](const std::optional<presentation::PackageKey>& key, const QString& package,
                               const QString& tempPath, std::function<void()> after) {
            calls << QString("site %1 %2 %3")
                         .arg(package, tempPath, key && key->password ? QString(key->password->data()) : "-");
            if (after) after();
        };
        host.prepareDocument = [this] { calls << "prepare"; };
        // Returns "digest " plus the byte count, so a PDF of n bytes is logged by showDocument as
        // "document digest n", which is what the PDF case expects.
        host.documentDigest = [](const QByteArray& bytes) {
            return "digest " + QByteArray::number(bytes.size());
        };
        // Copies size bytes out of the buffer into document, so a test can compare them with the
        // PDF it wrote.
        host.showDocument = [this](kiv::NdfBuffer bytes, qint64 size, QByteArray digest,
                                   std::function<void()> after) {
            calls << "document " + QString::fromLatin1(digest);
            document = QByteArray(reinterpret_cast<const char*>(bytes.get()), size);
            if (after) after();
        };
        // Halves the picture: a 50 x 40 item shows as 25 x 20 while the view's original image
        // stays 50 x 40.
        host.watermarked = [this](const QImage& picture) {
            calls << "mark";
            return picture.scaled(picture.size() / 2);
        };
        host.fitPicture = [this] { calls << "fit"; };
        // isNeedPlay is logged as 0 or 1, matching the "%1" arguments that the tests build from a
        // bool.
        host.reopenForPassword = [this](const QString& tempPath, bool isNeedPlay,
                                        std::function<void()> after) {
            calls << QString("reopen %1 %2").arg(tempPath).arg(isNeedPlay);
            if (after) after();
        };
        host.markVideo = [this](MoviePlayer&) { calls << "video mark"; };
        // Checks at the moment of the call that a player exists and that its view already sits in
        // leftContentView.
        host.playerInstalled = [this](bool isNeedPlay) {
            calls << QString("installed %1").arg(isNeedPlay);
            ASSERT_TRUE(playback._wtPlayer);
            EXPECT_EQ(playback._wtPlayer->view()->parentWidget(), o.leftContentView);
        };
        // show is an optional so that it is built only once the outlets and the host exist, and
        // can be destroyed in TearDown before the work jobs.
        show.emplace(o, list, playback, work, std::move(host));
    }
    // Releases the player, the show, the jobs and the held item in this order, then requires that
    // no NDF handle is still open.
    void TearDown() override {
        playback._wtPlayer.reset();
        show.reset();
        work.jobs.reset();
        held = {};
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }

    // Plain files, current the current one.
    void files(const QStringList& paths, qint64 current = 0) {
        list.kivFiles.clear();
        for (const QString& p : paths)
            list.kivFiles.append(FileEntry(p));
        list.currentPlayIndex = current;
        // Marks the plain-file list as selected, unlike items(), which selects an item inside a
        // package.
        list.isSelectedKivList = true;
    }
    // A listed package, its item current current.
    void items(const QString& package, const std::vector<PackageItem>& all, qint64 current,
               const QString& password = {}) {
        FileEntry entry(package);
        // The item infos carry the password the list believes in; a password other than the one
        // the package was written with triggers the reopen path.
        entry.items = itemInfos(all, password);
        list.kivFiles = {entry};
        list.currentPlayIndex = 0;
        // The package is always entry 0; current picks the item within it.
        list.currentSelectKivIndex = current;
        list.isSelectedKivList = false;
    }
    // What a new selection does first, then the show; waits until after has run (once).
    void select(bool isNeedPlay = false) {
        // Clears what the previous case left before doing what a new selection does: newSelection,
        // then resetViews, then clearShown, then show.
        playback._wtPlayer.reset();
        held = {};
        calls.clear();
        alerts.clear();
        work.jobs->newSelection();
        show->resetViews();
        show->clearShown();
        // Counting the after calls shows it ran exactly once, not merely at least once.
        int afters = 0;
        show->show(isNeedPlay, [&afters] { ++afters; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return afters > 0; }, kWaitMs));
        EXPECT_EQ(afters, 1);
    }
    // Valid only because every player here comes from the fake factory.
    FakePlayer* player() const { return static_cast<FakePlayer*>(playback._wtPlayer.get()); }

    QTemporaryDir dir;
    QWidget root;
    Outlets o;
    ListState list;
    PlaybackState playback;
    WorkState work;
    std::optional<ShowController> show;
    std::shared_ptr<FakePlayerScript> script = std::make_shared<FakePlayerScript>();
    QStringList calls, alerts;
    presentation::OpenedItem held;
    QByteArray document;
};

// Writes a few bytes so the path exists; the fake player never reads them, while a path that does
// not exist takes the "gone" route.
QString touch(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not read by a fake player");
    return file.fileName();
}

} // namespace

// For each kind, the host calls are checked in order along with the players made, whether a player
// is installed, the alerts, the picture view and the empty-state view. A note item asks nothing of
// the host; an unlisted package only gets a locate.
TEST_F(ShowAlone, EachKindGoesWhereItIsShown) {
    const QString png = dir.filePath("a.PNG");
    ASSERT_TRUE(kivfixtures::writeSolidPng(png, 40, 30, "red"));
    const QString clip = touch(dir, "c.mp4");
    const QByteArray pdf = pdffixture::makeNumberedPdf(2);
    const std::vector<PackageItem> all = {
        {"notes.lumnote", 1},  {"shop.site", 1},
        {"guide.pdf", 3, pdf}, {"photo.png", 12, kivfixtures::solidPng(50, 40, Qt::green)},
        {"film.mp4", 1},
    };
    const QString pkg = writeTestPackage(dir.filePath("p.kiv"), all, "secret");
    ASSERT_FALSE(pkg.isEmpty());
    struct Case {
        const char* name;
        std::function<void()> select;
        bool isNeedPlay;
        QStringList calls; // what the host was asked, in order
        QStringList made;  // the players made
        bool picture, emptyState;
    } cases[] = {
        {"package not listed", [&] { files({pkg}); }, false, {"locate " + pkg}, {}, false, true},
        {"plain picture", [&] { files({png}); }, false, {"locate " + png, "fit"}, {}, true, false},
        {"plain media",
         [&] { files({clip}); },
         true,
         {"locate " + clip, "installed 1"},
         {"file " + clip},
         false,
         true},
        {"note", [&] { items(pkg, all, 0, "secret"); }, false, {}, {}, false, true},
        {"site",
         [&] { items(pkg, all, 1, "secret"); },
         false,
         {"bar", "locate " + pkg, QString("site %1 \\public\\shop.site secret").arg(pkg)},
         {},
         false,
         true},
        {"PDF",
         [&] { items(pkg, all, 2, "secret"); },
         false,
         {"bar", "locate " + pkg, "prepare", "hold", QString("document digest %1").arg(pdf.size())},
         {},
         false,
         true},
        {"picture",
         [&] { items(pkg, all, 3, "secret"); },
         false,
         {"bar", "locate " + pkg, "hold", "mark", "fit"},
         {},
         true,
         false},
        {"media",
         [&] { items(pkg, all, 4, "secret"); },
         false,
         {"bar", "video mark", "installed 0"},
         {QString("kan %1 secret 6 \\public\\film.mp4").arg(pkg)},
         false,
         true},
    };
    // script->made and document are cleared per case, so each expectation reflects that case
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script->made.clear();
        document.clear();
        c.select();
        select(c.isNeedPlay);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(script->made, c.made);
        EXPECT_EQ(playback._wtPlayer != nullptr, !c.made.isEmpty());
        EXPECT_EQ(alerts, QStringList());
        // A picture counts as shown only when the view is visible and holds an image.
        EXPECT_EQ(!o.kivShowImageView->isHidden() && !o.kivShowImageView->image().isNull(), c.picture);
        EXPECT_EQ(!o.unAddFileBackgroundView->isHidden(), c.emptyState);
    }
    // The document's bytes were handed over whole; the picture item is shown watermarked.
    items(pkg, all, 2, "secret");
    select();
    EXPECT_EQ(document, pdf);
    EXPECT_TRUE(held.ok());
    items(pkg, all, 3, "secret");
    select();
    EXPECT_EQ(o.kivShowImageView->orginImage().size(), QSize(50, 40));
    EXPECT_EQ(o.kivShowImageView->image().size(), QSize(25, 20));
    EXPECT_TRUE(held.ok()) << "the package and the item are the window's to hold";
}

TEST_F(ShowAlone, WhatCannotBeShownIsSaidOnceAndNothingIsHeld) {
    const std::vector<PackageItem> all = {
        {"film.mp4", 1},
        {"empty.png", 12, QByteArray()},
        {"empty.pdf", 3, QByteArray()},
        {"noimage.png", 12, QByteArray("not a picture")},
    };
    const QString pkg = writeTestPackage(dir.filePath("p.kiv"), all);
    const QString clip = touch(dir, "c.mp4");
    // Makes every player creation fail, so the two media cases must end in an alert rather than a
    // player.
    script->fail = true;
    // Prefix of the messages for the empty picture and empty PDF items.
    const QString op = "ViewController::initPlayer:";
    struct Case {
        const char* name;
        std::function<void()> select;
        // The one message said; a prefix where it ends with the library's last code.
        QString alert;
        bool prefix = false;
    } cases[] = {
        {"plain media", [&] { files({clip}); }, presentation::fileNotPlayed()},
        {"package media", [&] { items(pkg, all, 0); },
         QString::fromUtf8("line:5160,error:初始化播放器失败,errorCode:"), true},
        {"empty picture", [&] { items(pkg, all, 1); }, op + "line:5123,errorCode:item is empty"},
        {"empty PDF", [&] { items(pkg, all, 2); }, op + "line:4977,errorCode:item is empty"},
        {"bytes that are no picture", [&] { items(pkg, all, 3); }, ""},
        {"a file that is gone", [&] { files({dir.filePath("gone.mp4")}); }, ""},
    };
    // Each case says at most one message. None says anything when the bytes are no picture or the
    // file is gone, and none holds an item, installs a player or leaves a handle open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        select();
        if (c.alert.isEmpty()) {
            EXPECT_EQ(alerts, QStringList());
        } else {
            ASSERT_EQ(alerts.size(), 1);
            if (c.prefix)
                EXPECT_TRUE(alerts[0].startsWith(c.alert)) << alerts[0].toStdString();
            else
                EXPECT_EQ(alerts[0], c.alert);
        }
        EXPECT_FALSE(calls.contains("hold"));
        EXPECT_EQ(playback._wtPlayer, nullptr);
        EXPECT_FALSE(o.unAddFileBackgroundView->isHidden());
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    }
}

// The package is written with "secret" but listed with "changed", so the host is asked to reopen
// it with the item's temp path and the play flag, and no player is made, whether or not play was
// asked.
TEST_F(ShowAlone, APackageThatNoLongerTakesItsPasswordIsOpenedAgain) {
    const std::vector<PackageItem> all = {{"film.mp4", 1}, {"other.mp4", 1}};
    const QString pkg = writeTestPackage(dir.filePath("p.kiv"), all, "secret");
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play);
        items(pkg, all, 1, "changed");
        select(play);
        EXPECT_EQ(calls, (QStringList{"bar", QString("reopen \\public\\other.mp4 %1").arg(play)}));
        EXPECT_EQ(alerts, QStringList());
        EXPECT_TRUE(script->made.isEmpty());
    }
}

TEST_F(ShowAlone, AFileIsAskedForUnlessTheSelectionSaidItIsGone) {
    const QString clip = touch(dir, "c.mp4");
    const QString pkg =
        writeTestPackage(dir.filePath("p.kiv"), {{"photo.png", 12, kivfixtures::solidPng(8, 8, Qt::red)}});
    for (const bool said : {false, true}) {
        SCOPED_TRACE(said);
        files({clip});
        // When missingReported already names the selected path, the show must not ask the host to
        // locate it again.
        list.missingReported = said ? clip : QString();
        select();
        EXPECT_EQ(calls.contains("locate " + clip), !said);
        items(pkg, {{"photo.png", 12}}, 0);
        list.missingReported = said ? pkg : QString();
        select();
        EXPECT_EQ(calls.contains("locate " + pkg), !said);
        // The package's picture is still held whether or not the locate call was skipped.
        EXPECT_TRUE(calls.contains("hold"));
    }
}

// Moved from the window's show tests: the track lists a new player offers.
TEST_F(ShowAlone, TracksOfTheMediaOnShow) {
    // Two audio tracks (indexes 3 and 4) and one subtitle (index 9). The player is told subtitle 9
    // and audio 4, not audio 3, and the subtitle title keeps its markup.
    AUDIO_TRACK_INFO a{};
    a.index = 3;
    std::strcpy(a.title, "伴音");
    AUDIO_TRACK_INFO b{};
    b.index = 4;
    SUBTITLE_TRACK_INFO s{};
    s.index = 9;
    std::strcpy(s.title, "<b>English</b>");
    script->audio = {a, b};
    script->subtitles = {s};
    files({touch(dir, "t.mkv")});
    select();
    EXPECT_TRUE(script->calls.contains("subtitle 9"));
    EXPECT_TRUE(script->calls.contains("audio 4"));
    EXPECT_FALSE(script->calls.contains("audio 3"));
    // One entry leads the subtitle list, so a single subtitle makes two entries.
    ASSERT_EQ(playback._subtitleTracks.size(), 2);
    EXPECT_EQ(playback._subtitleTracks[1].title, "<b>English</b>");
    EXPECT_EQ(playback._audioTracks.size(), 2);
    EXPECT_FALSE(o.subtitleAndChanceBtn->isHidden());

    script->audio.clear();
    script->subtitles.clear();
    select();
    // With no tracks only the leading entry remains, selected, and the track button is hidden.
    EXPECT_EQ(playback._subtitleTracks.size(), 1);
    EXPECT_TRUE(playback._subtitleTracks[0].selected);
    EXPECT_TRUE(o.subtitleAndChanceBtn->isHidden());
}

// Moved from the window's show tests: a plain picture's step buttons follow its neighbours.
TEST_F(ShowAlone, PlainPicturesStepButtons) {
    // a and b are pictures (one with an upper-case extension), c is media. At index 0 only the
    // right button works; at index 1 the left one does, and the right one does not, because c is
    // not a picture.
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.JPG"), c = touch(dir, "c.mp4");
    EXPECT_TRUE(kivfixtures::writeSolidPng(a, 4, 4, "red"));
    EXPECT_TRUE(kivfixtures::writeSolidPng(b, 4, 4, "red"));
    files({a, b, c}, 0);
    select();
    EXPECT_FALSE(o.leftshowBtn->isEnabled());
    EXPECT_TRUE(o.rightshowBtn->isEnabled());
    files({a, b, c}, 1);
    select();
    EXPECT_TRUE(o.leftshowBtn->isEnabled());
    EXPECT_FALSE(o.rightshowBtn->isEnabled());
}

// Fills the playback state and the views as an item that was playing would leave them, then
// expects resetViews and clearShown to restore the defaults, e.g. page field "1", times
// "00:00:00.00" and scale 1.0.
TEST_F(ShowAlone, ANewSelectionClearsWhatTheItemBeforeLeft) {
    files({touch(dir, "c.mp4")});
    select(true);
    playback.isPlaying = true;
    playback.freqLists = {watermark::Slot{}};
    playback.videoMark = QSizeF(10, 10);
    o.kivShowImageView->setImage(QImage(8, 8, QImage::Format_RGB32));
    o.kivShowImageView->setOrginImage(QImage(8, 8, QImage::Format_RGB32));
    o.kivShowImageView->setScaleValue(2.0);
    o.pageLabel->setText("/  4");
    o.pdfItemTextField->setText("4");
    o.playerProgressSlider->setProgress(0.5);
    o.full_left->show();
    o.pageLabel->show();
    o.unAddFileBackgroundView->hide();
    show->resetViews();
    show->clearShown();
    EXPECT_FALSE(playback.isPlaying);
    EXPECT_TRUE(playback.freqLists.isEmpty());
    EXPECT_FALSE(playback.videoMark);
    EXPECT_TRUE(playback._subtitleTracks.isEmpty());
    EXPECT_TRUE(o.kivShowImageView->image().isNull());
    EXPECT_TRUE(o.kivShowImageView->orginImage().isNull());
    EXPECT_EQ(o.pageLabel->text(), "");
    EXPECT_EQ(o.pdfItemTextField->text(), "1");
    EXPECT_EQ(o.playerProgressSlider->progress(), 0);
    EXPECT_EQ(o.currentTimeLabel->text(), "00:00:00.00");
    EXPECT_EQ(o.timeLabel->text(), "/ 00:00:00.00");
    for (QWidget* w :
         {(QWidget*)o.full_left, (QWidget*)o.pageLabel, (QWidget*)o.pdfItemTextBox,
          (QWidget*)o.kivShowImageView, (QWidget*)o.playerProgressSlider, (QWidget*)o.subtitleAndChanceBtn})
        EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(o.unAddFileBackgroundView->isHidden());
    EXPECT_EQ(o.kivShowImageView->scaleValue(), 1.0);
}

TEST_F(ShowAlone, TheTransportControlsAnEntryAllows) {
    const QString png = dir.filePath("a.PNG");
    EXPECT_TRUE(kivfixtures::writeSolidPng(png, 4, 4, "red"));
    const QString clip = touch(dir, "c.mp4");
    const QString pkg = writeTestPackage(dir.filePath("p.kiv"), {{"film.mp4", 1}});
    // A default config allows seeking; setNplaySeekEnable(1) keeps the transport but turns off the
    // slider and the previous/next file buttons.
    PlayerConfig seeks, noSeek;
    noSeek.setNplaySeekEnable(1);
    struct Case {
        const char* name;
        std::function<void()> select;
        const PlayerConfig* config;
        bool transport, seek;
    } cases[] = {
        {"picture in capitals", [&] { files({png}); }, nullptr, false, false},
        {"media", [&] { files({clip}); }, nullptr, true, true},
        {"empty list", [&] { files({}); }, nullptr, true, true},
        {"package",
         [&] {
             items(pkg, {{"film.mp4", 1}}, 0);
         },
         &seeks, true, true},
        {"package without seeking",
         [&] {
             items(pkg, {{"film.mp4", 1}}, 0);
         },
         &noSeek, true, false},
    };
    // A picture disables both groups, while media, an empty list and a package enable the
    // transport; seeking follows the config where one is given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        show->enableControls(c.config);
        for (ZYKButton* b : {o.playpauseBtn, o.stopBtn, o.volumeBtn, o.zoomBtn})
            EXPECT_EQ(b->isEnabled(), c.transport);
        // disable() reports whether the slider is turned off, so it must equal the negation of
        // seek.
        EXPECT_EQ(o.playerProgressSlider->disable(), !c.seek);
        EXPECT_EQ(o.upFileBtn->isEnabled(), c.seek);
        EXPECT_EQ(o.nextFileBtn->isEnabled(), c.seek);
    }
}
