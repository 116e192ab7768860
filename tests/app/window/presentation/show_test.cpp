// Showing the selected item in the window: the dispatch by kind, the players made, the handles held and
// closed, and the transport controls each kind allows (the show alone, its tracks and step buttons:
// tests/app/concerns/show/).
#include "present_fixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <cstring>

#include "NDFPackage.h"
#include "edge_marks.h"
#include "loop_fixtures.h"
#include "qt_fixtures.h"
#include "concerns/pages/pdf/TPDFium.h"
#include "controls/FileTableCellView.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "model/PictureFile.h"

#include <QTest>

namespace {

const QString kFailed = QString::fromUtf8("初始化播放器失败");

struct Shown {
    bool picture, background, tabbar, progress;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "picture " << s.picture << " background " << s.background << " tabbar " << s.tabbar << " progress "
        << s.progress;
}

} // namespace

TEST_F(Present, EachKindIsShownItsWay) {
    const QString png = f.dir.filePath("Photo.png"), PNG = f.dir.filePath("Shot.PNG");
    EXPECT_TRUE(kivfixtures::writeSolidPng(png, 40, 30, "red"));
    EXPECT_TRUE(kivfixtures::writeSolidPng(PNG, 40, 30, "blue"));
    const QString clip = f.touch("Clip.MP4");
    const std::vector<PackageItem> items = {
        {"notes.lumnote", 1},
        {"shop.site", 1},
        {"photo.png", 11, kivfixtures::solidPng(50, 40, Qt::green)},
        {"photo14.bin", 14, kivfixtures::solidPng(50, 40, Qt::green)},
        {"film.mp4", 0},
        {"film20.bin", 20},
        {"film11.site.mp4", 1},
        {"guide.pdf", 3, pdffixture::makeNumberedPdf(2)},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("course.kiv"), items, "pässwörd");
    ASSERT_FALSE(pkg.isEmpty());

    struct Case {
        const char* name;
        std::function<void()> select;
        QString made; // the initialiser that ran and its arguments; empty: none
        Shown shown;
        int handles; // package and item handles held afterwards
        QString message = {};
    } cases[] = {
        {"package not listed", [&] { listFiles({pkg}); }, "", {false, true, false, false}, 0},
        {"png", [&] { listFiles({png}); }, "", {true, false, true, false}, 0},
        {"PNG in capitals", [&] { listFiles({PNG}); }, "", {true, false, true, false}, 0},
        {"plain media", [&] { listFiles({clip}); }, "file " + clip, {false, true, false, true}, 0},
        {"lumnote", [&] { listItems(pkg, items, 0, "pässwörd"); }, "", {false, true, false, false}, 0},
        // Its bytes are no archive: said, and nothing of it held.
        {"site",
         [&] { listItems(pkg, items, 1, "pässwörd"); },
         "",
         {false, true, false, false},
         0,
         QString::fromUtf8("解压失败")},
        {"type 11", [&] { listItems(pkg, items, 2, "pässwörd"); }, "", {true, false, true, false}, 2},
        {"type 14", [&] { listItems(pkg, items, 3, "pässwörd"); }, "", {true, false, true, false}, 2},
        {"type 0",
         [&] { listItems(pkg, items, 4, "pässwörd"); },
         QString::fromUtf8("kan %1 pässwörd 10 \\public\\film.mp4").arg(pkg),
         {false, true, false, true},
         0},
        {"type 20",
         [&] { listItems(pkg, items, 5, "pässwörd"); },
         QString::fromUtf8("kan %1 pässwörd 10 \\public\\film20.bin").arg(pkg),
         {false, true, false, true},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.vc->setWtPlayer(nullptr);
        script->made.clear();
        f.alerts.clear();
        // As a clip before left them: the progress bar shown, the empty state shown. What shows nothing
        // of its own leaves the empty state alone, without the progress of the clip before.
        o().kivShowImageView->hide();
        o().imageTabbarView->hide();
        o().unAddFileBackgroundView->show();
        o().playerProgressSlider->show();
        c.select();
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(script->made.join('|'), c.made);
        EXPECT_EQ(f.vc->wtPlayer() != nullptr, !c.made.isEmpty());
        const Shown shown{!o().kivShowImageView->isHidden() && !o().kivShowImageView->image().isNull(),
                          !o().unAddFileBackgroundView->isHidden(), !o().imageTabbarView->isHidden(),
                          !o().playerProgressSlider->isHidden()};
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(NDF_DebugOpenHandleCount(), c.handles);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // The next selection closes the item and the package held.
    listFiles({clip});
    f.vc->setWtPlayer(nullptr);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
}

// A clip named with bytes that are not UTF-8 (kept in the list as lone U+DC80 + byte - 0x80): double
// clicked, it is handed to the player by that name and plays, with no message that it is missing.
TEST_F(Present, AClipWhoseNameIsNotUtf8IsPlayed) {
    const QByteArray bytes = QFile::encodeName(f.dir.path()) + "/caf\xE9 \xFF.mp4";
    {
        QByteArray copy = bytes;
        FILE* file = std::fopen(copy.constData(), "wb");
        ASSERT_TRUE(file);
        std::fputs("not read by a fake player", file);
        std::fclose(file);
    }
    // Qt cannot reach the name to remove it with the fixture's folder.
    const std::unique_ptr<const char, void (*)(const char*)> remove(bytes.constData(),
                                                                    [](const char* p) { std::remove(p); });
    const QString listed = kiv::pathFromNative(bytes);
    ASSERT_TRUE(kiv::holdsNativeBytes(listed));
    listFiles({listed, f.touch("b.mp4")}, 1);
    f.vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 0);
    drain();
    EXPECT_EQ(messages(), QStringList());
    ASSERT_TRUE(player());
    EXPECT_EQ(script->made, QStringList{"file " + listed});
    EXPECT_TRUE(playback().isPlaying);
    EXPECT_TRUE(script->calls.contains("play"));
    // Its name is shown as a file manager shows it: the bytes that are not UTF-8 as replacement characters.
    const QString shown = QString::fromUtf8("caf\uFFFD \uFFFD.mp4");
    EXPECT_EQ(f.window->windowTitle(), shown);
    ASSERT_FALSE(f.vc->tableCells().isEmpty());
    EXPECT_EQ(f.vc->tableCells()[0]->titleLabel()->text(), shown);
}

// A photo named with bytes that are not UTF-8 (a JPEG of a phone, stored on its side) is read by that
// name and shown upright, like any other; its neighbour in the list counts as a picture for paging.
TEST_F(Present, APictureWhoseNameIsNotUtf8IsShown) {
    const QByteArray bytes = QFile::encodeName(f.dir.path()) + "/caf\xE9 \xFF.jpg";
    const QByteArray jpeg = orientedJpeg(edgemarks::bgra(64, 96), 6);
    {
        QByteArray copy = bytes;
        FILE* file = std::fopen(copy.constData(), "wb");
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fwrite(jpeg.constData(), 1, size_t(jpeg.size()), file), size_t(jpeg.size()));
        std::fclose(file);
    }
    const std::unique_ptr<const char, void (*)(const char*)> remove(bytes.constData(),
                                                                    [](const char* p) { std::remove(p); });
    const QString listed = kiv::pathFromNative(bytes);
    ASSERT_TRUE(kiv::holdsNativeBytes(listed));
    EXPECT_EQ(presentation::readPicture(listed).size(), QSize(64, 96));

    const QString next = f.dir.filePath("next.png");
    ASSERT_TRUE(kivfixtures::writeSolidPng(next, 8, 8, Qt::red));
    listFiles({listed, next}, 0);
    f.vc->initPlayer(false);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(edgeColours(o().kivShowImageView->orginImage()), "red blue blue green");
    EXPECT_FALSE(o().kivShowImageView->isHidden());
    EXPECT_TRUE(o().unAddFileBackgroundView->isHidden());
    EXPECT_TRUE(o().rightshowBtn->isEnabled());
}

TEST_F(Present, AnExistingPlayerIsNotReplaced) {
    const QString clip = f.touch("a.mp4");
    listFiles({clip});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    const MoviePlayer* first = f.vc->wtPlayer();
    f.vc->initPlayer(true);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.vc->wtPlayer(), first);
    EXPECT_EQ(script->count, 1);
}

TEST_F(Present, FailuresAreReportedByKind) {
    const std::vector<PackageItem> items = {
        {"film.mp4", 0},
        {"noimage.png", 12, QByteArray("not a picture")},
        {"empty.png", 12, QByteArray()},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"), items);
    const QString clip = f.touch("c.mp4");
    script->fail = true;

    // A file that is gone is reported by the list, not again here.
    listFiles({f.dir.filePath("gone.mp4")});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(script->made.isEmpty());

    listFiles({clip});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(messages(), QStringList{QString("line:5278,error:%1").arg(kFailed)});

    f.alerts.clear();
    listItems(pkg, items, 0);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QString("line:5160,error:%1,errorCode:").arg(kFailed)))
        << messages()[0].toStdString();

    // Picture items: bytes that are no picture show nothing and say nothing; an empty item is refused
    // with a message. Neither keeps the package open.
    f.alerts.clear();
    listItems(pkg, items, 1);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    listItems(pkg, items, 2);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith("line:5123,errorCode:item is empty")) << messages()[0].toStdString();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    for (const QString& m : messages())
        EXPECT_FALSE(m.contains(kFailed)) << "only media reports the player";
}

TEST_F(Present, TransportControlsByKind) {
    const QString png = f.dir.filePath("a.PNG"), bmp = f.dir.filePath("b.bmp");
    EXPECT_TRUE(kivfixtures::writeSolidPng(png, 4, 4, "red"));
    EXPECT_TRUE(kivfixtures::writeSolidPng(bmp, 4, 4, "red"));
    const QString clip = f.touch("c.mp4");
    const QString pkg = writeTestPackage(f.dir.filePath("p.kiv"), {{"film.mp4", 1}});
    struct Case {
        const char* name;
        std::function<void()> select;
        bool transport, seek;
    } cases[] = {
        {"picture in capitals", [&] { listFiles({png}); }, false, false},
        {"picture", [&] { listFiles({bmp}); }, false, false},
        {"media", [&] { listFiles({clip}); }, true, true},
        {"empty list", [&] { listFiles({}); }, true, true},
        {"package",
         [&] {
             listItems(pkg, {{"film.mp4", 1}}, 0);
         },
         true, true},
        {"package without seeking",
         [&] {
             listItems(pkg, {{"film.mp4", 1}}, 0);
             config().setNplaySeekEnable(1);
         },
         true, false},
        {"plain file after that package",
         [&] {
             listItems(pkg, {{"film.mp4", 1}}, 0);
             config().setNplaySeekEnable(1);
             listFiles({clip});
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        f.vc->checkButtonsEnable();
        for (ZYKButton* b : {o().playpauseBtn, o().stopBtn, o().volumeBtn, o().zoomBtn})
            EXPECT_EQ(b->isEnabled(), c.transport) << b->objectName().toStdString();
        EXPECT_EQ(o().playerProgressSlider->disable(), !c.seek);
        EXPECT_EQ(o().upFileBtn->isEnabled(), c.seek);
        EXPECT_EQ(o().nextFileBtn->isEnabled(), c.seek);
        EXPECT_EQ(messages(), QStringList());
    }
}

TEST_F(Present, APdfItemShowsPageOneOfN) {
    const QByteArray pdf = pdffixture::makeNumberedPdf(3);
    QByteArray padded = pdf;
    padded.append(QByteArray(4096 - padded.size() % 4096, '\n'));
    ASSERT_EQ(padded.size() % 4096, 0);
    const std::vector<PackageItem> items = {
        {"guide.pdf", 3, pdf, 4096},          {"exact.pdf", 3, padded, 4096},
        {"whole.pdf", 3, pdf, 4096, false},   {"junk.pdf", 3, QByteArray(5000, 'j'), 4096},
        {"empty.pdf", 3, QByteArray(), 4096},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("docs.kiv"), items);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(items[i].name.toStdString());
        listItems(pkg, items, i);
        f.vc->initPlayer(false);
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(f.vc->pages().state()._pdfCount, 3);
        EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 0);
        EXPECT_EQ(o().pageLabel->text(), "/  3");
        EXPECT_FALSE(o().pageLabel->isHidden());
        EXPECT_FALSE(o().pdfItemTextBox->isHidden());
        EXPECT_FALSE(o().kivShowImageView->isHidden());
        EXPECT_TRUE(o().playerProgressSlider->isHidden());
        EXPECT_TRUE(o().rightshowBtn->isEnabled());
        EXPECT_FALSE(o().leftshowBtn->isEnabled());
        const QImage page = o().kivShowImageView->orginImage();
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.width(), qRound(f.vc->pages().state()._ptSize.width()));
        EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() - 2), QColor(Qt::white));
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 2) << "the package and the item stay open";
    }
    // Paging on (each page once the checker vouched for it): the next page, and back.
    f.vc->nextAction();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 1);
    EXPECT_TRUE(o().leftshowBtn->isEnabled());
    f.vc->nextAction();
    EXPECT_TRUE(f.settle());
    f.vc->nextAction();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 2);
    EXPECT_FALSE(o().rightshowBtn->isEnabled());
    f.vc->forwardAction();
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 1);
    EXPECT_EQ(f.vc->listState().currentSelectKivIndex, 2) << "the pages step, not the list";

    // Bytes that are no PDF show nothing and keep nothing open; an empty item is refused with a message.
    listItems(pkg, items, 3);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(f.vc->pages().state()._pdfCount, 0);
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    listItems(pkg, items, 4);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith("errorCode:item is empty")) << messages()[0].toStdString();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    EXPECT_EQ(TPDFiumLiveObjects(), 0);
}

// A photo stands as its orientation tag says, mirrors included: read upright, shown upright as a plain file
// and as a package item (with the package's mark over the upright picture), and turned from upright.
TEST_F(Present, PhotosStandUprightByTheirOrientation) {
    const QImage landscape = edgemarks::bgra(96, 64);
    const std::string upright = "red blue blue green"; // top, right, bottom, left
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = orientedJpeg(landscape, orientation);
        ASSERT_FALSE(jpeg.isEmpty());
        const QImage read = presentation::readPicture(jpeg);
        EXPECT_EQ(read.size(), QSize(96, 64));
        EXPECT_EQ(edgeColours(read), upright);
    }

    // Taken upright on a phone: stored on its side with orientation 6.
    const QImage portrait = edgemarks::bgra(64, 96);
    const QByteArray phone = orientedJpeg(portrait, 6);
    const QString file = f.dir.filePath("phone.jpg");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(phone);
    }
    EXPECT_EQ(presentation::readPicture(file).size(), QSize(64, 96));
    listFiles({file});
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(o().kivShowImageView->orginImage().size(), QSize(64, 96));
    EXPECT_EQ(edgeColours(o().kivShowImageView->orginImage()), upright);
    EXPECT_EQ(edgeColours(o().kivShowImageView->image()), upright);
    f.vc->pages().clockwiseRotationAction();
    EXPECT_EQ(edgeColours(o().kivShowImageView->image()), "green red blue blue");

    const QString pkg = writeTestPackage(f.dir.filePath("photos.kiv"), {{"phone.jpg", 12, phone}});
    ASSERT_FALSE(pkg.isEmpty());
    listItems(pkg, {{"phone.jpg", 12}}, 0);
    cell().setSzWatermark("W");
    config().setNWatermarkFontSize(6);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(o().kivShowImageView->orginImage().size(), QSize(64, 96));
    EXPECT_EQ(edgeColours(o().kivShowImageView->orginImage()), upright);
    EXPECT_EQ(o().kivShowImageView->image().size(), QSize(64, 96)); // the mark tiled over the upright picture
    EXPECT_EQ(messages(), QStringList());
}

// The picture view starts every item, and every zoom, from the content area as it is now: a page shown
// after the window grew, or after the list panel was hidden, fills the larger area (not the old size in the
// lower left corner), and zooming scales from it.
TEST_F(Present, PagesAndPicturesFollowTheContentArea) {
    const std::vector<PackageItem> items = {{"photo.png", 11, kivfixtures::solidPng(300, 200, Qt::green)},
                                            {"guide.pdf", 3, pdffixture::makeNumberedPdf(2)}};
    const QString pkg = writeTestPackage(f.dir.filePath("mixed.kiv"), items);
    ASSERT_FALSE(pkg.isEmpty());
    f.window->resize(1100, 720);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    listItems(pkg, items, 0);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    ASSERT_FALSE(o().kivShowImageView->image().isNull());

    auto fillsTheArea = [&] {
        const QRectF area = kiv::bounds(o().leftContentView);
        EXPECT_EQ(kiv::frame(o().kivShowImageView), area);
        EXPECT_EQ(o().kivShowImageView->orginFrame(), area);
        return area;
    };
    f.window->resize(1600, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->size() == QSize(1600, 1000); }));
    listItems(pkg, items, 1);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    QRectF area = fillsTheArea();
    EXPECT_NEAR(f.vc->pages().state()._ptSize.width(), area.width(), 1) << "rendered for the area as it is";

    f.vc->pages().zoomIn(); // from the area as it is
    EXPECT_NEAR(kiv::frame(o().kivShowImageView).width(), 1.15 * area.width(), 1);
    EXPECT_NEAR(kiv::frame(o().kivShowImageView).height(), 1.15 * area.height(), 1);

    f.vc->menumAction(); // the list panel hidden: the area grows without the window
    listItems(pkg, items, 0);
    f.vc->initPlayer(false);
    EXPECT_TRUE(f.settle());
    area = fillsTheArea();
    EXPECT_EQ(area.width(), 1600);
}

TEST_F(Present, AnItemThatFailsClearsWhatTheItemBeforeLeft) {
    SUBTITLE_TRACK_INFO subtitle{};
    subtitle.index = 2;
    std::strcpy(subtitle.title, "English");
    const std::vector<PackageItem> items = {
        {"book.pdf", 3, pdffixture::makeNumberedPdf(4)},
        {"broken.pdf", 3, QByteArray(5000, 'j')},
        {"film.mp4", 1},
        {"photo.png", 11, kivfixtures::solidPng(120, 90, Qt::white)},
        {"broken.png", 11, QByteArray("not a picture")},
        {"other.mp4", 1},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("mixed.kiv"), items);
    const auto select = [&](qint64 row, bool play) {
        const auto& cells = f.vc->tableCells();
        if (play)
            f.vc->actionMouseDoubleDownForFileTableCellViewBlock(cells.value(row), row);
        else
            f.vc->actionMouseDownForFileTableCellViewBlock(cells.value(row), row, false);
        EXPECT_TRUE(f.settle());
    };
    struct Case {
        const char* name;
        std::function<void()> before;
        qint64 failing;
        bool playerFails;
    } cases[] = {
        {"a PDF on its last page, then a PDF that does not load",
         [&] {
             select(0, false);
             for (int i = 0; i < 3; ++i) {
                 f.vc->nextAction();
                 EXPECT_TRUE(f.settle());
             }
             EXPECT_EQ(o().pageLabel->text(), "/  4");
             EXPECT_EQ(o().pdfItemTextField->text(), "4");
         },
         1, false},
        {"a clip part played, then a clip whose player fails",
         [&] {
             select(2, true);
             script->cur = 12.5;
             f.vc->changePlayerSlider();
             EXPECT_FALSE(o().playerProgressSlider->isHidden());
             EXPECT_GT(o().playerProgressSlider->progress(), 0);
         },
         5, true},
        {"a clip with its track panel open, then a PDF that does not load",
         [&] {
             script->subtitles = {subtitle};
             select(2, true);
             f.vc->subtitleAndChanceViewAction();
             EXPECT_TRUE(f.vc->popups().state().panel(popups::Kind::subtitleAndChance));
         },
         1, false},
        {"a picture with the package's mark, then bytes that are no picture",
         [&] {
             select(3, false);
             EXPECT_FALSE(o().kivShowImageView->image().isNull());
         },
         4, false},
        {"a PDF, then a clip whose player fails",
         [&] {
             select(0, false);
             f.vc->nextAction();
             EXPECT_TRUE(f.settle());
         },
         5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.vc->setWtPlayer(nullptr);
        *script = FakePlayerScript();
        listItems(pkg, items, 0);
        cell().setSzWatermark("MARK");
        // Another row first, so the item of the case is a new selection.
        select(2, false);
        c.before();
        script->fail = c.playerFails;
        f.alerts.clear();
        select(c.failing, false);
        EXPECT_EQ(f.vc->wtPlayer(), nullptr);
        // The page controls, the picture, the transport's time and progress, the tracks and the
        // pop-ups of the item before are gone: the empty state shows.
        EXPECT_TRUE(o().pageLabel->isHidden());
        EXPECT_EQ(o().pageLabel->text(), "");
        EXPECT_TRUE(o().pdfItemTextBox->isHidden());
        EXPECT_TRUE(o().pdfstepperUpBtn->isHidden());
        EXPECT_TRUE(o().pdfstepperDownBtn->isHidden());
        EXPECT_EQ(o().pdfItemTextField->text(), "1");
        EXPECT_TRUE(o().imageTabbarView->isHidden());
        EXPECT_TRUE(o().kivShowImageView->isHidden());
        EXPECT_TRUE(o().kivShowImageView->image().isNull());
        EXPECT_TRUE(o().kivShowImageView->orginImage().isNull()) << "a turn would bring it back";
        EXPECT_TRUE(o().playerProgressSlider->isHidden());
        EXPECT_EQ(o().playerProgressSlider->progress(), 0);
        EXPECT_TRUE(o().currentTimeLabel->isHidden());
        EXPECT_TRUE(o().timeLabel->isHidden());
        EXPECT_EQ(o().currentTimeLabel->text(), "00:00:00.00");
        EXPECT_EQ(o().timeLabel->text(), "/ 00:00:00.00");
        EXPECT_TRUE(o().subtitleAndChanceBtn->isHidden());
        EXPECT_TRUE(f.vc->playbackState()._subtitleTracks.isEmpty());
        EXPECT_EQ(f.vc->popups().state().openCount(), 0);
        EXPECT_FALSE(o().unAddFileBackgroundView->isHidden());
        // Turning or zooming the empty view shows nothing of the item before.
        f.vc->pages().clockwiseRotationAction();
        f.vc->pages().zoomIn();
        EXPECT_TRUE(o().kivShowImageView->image().isNull());
    }
}

// Removing the entry on show, or clearing the list, lets go of what is shown of it as a new selection
// does: its item and package closed, its document and bytes released, its page controls, picture and
// transport hidden, its player closed; the arrows page nothing afterwards.
TEST_F(Present, DroppingTheEntryOnShowLetsGoOfItsItem) {
    const std::vector<PackageItem> items = {
        {"book.pdf", 3, pdffixture::makeNumberedPdf(3)},
        {"photo.png", 11, kivfixtures::solidPng(120, 90, Qt::green)},
        {"film.mp4", 1},
    };
    const QString pkg = writeTestPackage(f.dir.filePath("course.kiv"), items, "secret");
    ASSERT_FALSE(pkg.isEmpty());
    // A site on show, in its web view, is dropped the same way (tests/app/web/site_window_test.cpp).
    struct Case {
        const char* name;
        qint64 item;
        bool clear; // Clear List, else Remove of the current row
    } cases[] = {
        {"Remove, PDF", 0, false},    {"Remove, picture", 1, false},    {"Remove, clip", 2, false},
        {"Clear List, PDF", 0, true}, {"Clear List, picture", 1, true}, {"Clear List, clip", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The package listed and one of its items on show, the list showing the opened files.
        listItems(pkg, items, c.item, "secret");
        FileEntry entry = f.vc->listState().kivFiles[0];
        f.vc->listController().setEntries({entry}, 0, true, c.item);
        f.defaults->setObject(QVariantMap{{"key", pkg}}, "kOPENFILEPATHS");
        f.vc->refreshPlayListView();
        f.vc->setWtPlayer(nullptr);
        f.vc->initPlayer(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->wtPlayer() || NDF_DebugOpenHandleCount() == 2; }))
            << "the item on show";
        ASSERT_TRUE(f.settle());
        f.alerts.clear();

        if (c.clear)
            f.vc->clearFilesListAction();
        else
            f.vc->removeFileAction(0);
        ASSERT_TRUE(f.vc->listState().kivFiles.isEmpty());
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
        EXPECT_EQ(f.vc->pages().state()._pdfCount, 0);
        EXPECT_FALSE(f.vc->pages().state()._pdfBuff);
        for (QWidget* w :
             {(QWidget*)o().pdfItemTextBox, (QWidget*)o().pageLabel, (QWidget*)o().imageTabbarView,
              (QWidget*)o().kivShowImageView, (QWidget*)o().playerProgressSlider,
              (QWidget*)o().currentTimeLabel, (QWidget*)o().full_right})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        EXPECT_TRUE(o().kivShowImageView->image().isNull());
        EXPECT_FALSE(o().unAddFileBackgroundView->isHidden());
        EXPECT_FALSE(f.vc->webState().siteOnShow);
        // A removed entry's player is closed by the list's step that follows the removal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.vc->wtPlayer(); }));
        f.vc->nextAction();
        f.vc->forwardAction();
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(TPDFiumLiveObjects(), 0);
    }
}
