// The pieces of the transport bar's pop-ups: panel places, the track panel's rows, the slider positions.
#include "Drive.h"

#include "controls/PictureView.h"
#include "controls/QVGraphicButton.h"
#include "controls/QVLabel.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "platform/geometry/Frame.h"
#include "concerns/popups/PopupPanels.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <gtest/gtest.h>

using namespace kivtest;

namespace {

// Compares the four components with a 1e-3 tolerance, labelling failures with what.
void expectFrame(const QRectF& actual, const QRectF& expected, const QString& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3) << what.toStdString();
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3) << what.toStdString();
}

// Makes n rows named "track i", marking only row selected; a selected index of n or more marks
// none.
QList<popups::TrackRow> rows(int n, int selected = 0) {
    QList<popups::TrackRow> list;
    for (int i = 0; i < n; ++i)
        list.append({QStringLiteral("track %1").arg(i), i == selected});
    return list;
}

} // namespace

TEST(PopupPanels, PlacesAboveTheirAnchors) {
    Scene s(QSizeF(1000, 700));
    auto* bar = new QWidget(s.root.get());
    kiv::setFrame(bar, QRectF(0, 0, 1000, 60));
    auto* anchor = new QWidget(bar);
    kiv::setFrame(anchor, QRectF(824, 10, 24, 24));
    // The bar sits at the root's origin, so the anchor's top-left maps unchanged to (824, 10).
    const QPointF p = popups::anchorPoint(s.root.get(), anchor);
    EXPECT_EQ(p, QPointF(824, 10));

    // Play mode is 160 wide and held to the right edge: 1000 - 160 = 840. Its y is p.y - 5 = 5.
    // The track panel is centred on p.x, so 824 - 80 = 744. Its height is 130 plus 30 per row, so
    // 3 + 1 rows give 250. A tall list is capped by the window height, and a 100-point window
    // still fits one subtitle row and both audio rows: 130 + 60 = 190.
    struct Case {
        const char* name;
        QRectF frame, expected;
    } cases[] = {
        {"play mode at the right edge", popups::playModePanelFrame(1000, p), {840, 5, 160, 140}},
        {"speed and volume", popups::sliderPanelFrame(p), {824, 10, 40, 200}},
        {"no tracks", popups::trackPanelFrame(p, 0, 0, 700, 35), {744, 5, 160, 130}},
        // Two subtitle tracks (three rows with the one that turns subtitles off) and one audio track.
        {"3 subtitle rows + 1 audio row", popups::trackPanelFrame(p, 3, 1, 700, 35), {744, 5, 160, 250}},
        {"200 subtitle rows: capped below the top",
         popups::trackPanelFrame(p, 200, 1, 700, 35),
         {744, 5, 160, 660}},
        {"a short window keeps one row of each",
         popups::trackPanelFrame(p, 200, 2, 100, 35),
         {744, 5, 160, 190}},
    };
    for (const Case& c : cases)
        expectFrame(c.frame, c.expected, c.name);
}

TEST(PopupPanels, SliderPositionsAndBack) {
    struct Case {
        float speed, progress;
    } speeds[] = {{1.0f, 0.9f / 3.9f}, {2.05f, 0.5f}, {4.0f, 1.0f}, {0.1f, 0.0f}};
    for (const Case& c : speeds) {
        EXPECT_NEAR(popups::speedProgress(c.speed), c.progress, 1e-6) << c.speed;
        EXPECT_NEAR(popups::speedForProgress(c.progress), c.speed, 1e-6) << c.speed;
    }
    struct VCase {
        float volume, progress;
    } volumes[] = {{2.0f, 1.0f}, {1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.25f}};
    for (const VCase& c : volumes) {
        EXPECT_FLOAT_EQ(popups::volumeProgress(c.volume), c.progress);
        EXPECT_FLOAT_EQ(popups::volumeForProgress(c.progress), c.volume);
    }

    // The speed panel's slider at 1.0 reads 1.0 above its track, inside the panel.
    Scene s(QSizeF(400, 400));
    popups::Panel panel = popups::makePanel(s.root.get(), QRectF(100, 10, 40, 200), true, "speed");
    WTProgressSlider* slider = popups::makePanelSlider(panel.panel, popups::kSpeedMin, popups::kSpeedMax,
                                                       popups::speedProgress(1.0f), nullptr, "speedSlider");
    s.show();
    expectFrame(kiv::frame(slider), QRectF(15, 15, 10, 120), "slider");
    // The 8-point thumb moves over 120 - 8 = 112 points of the track. At 1.0 its origin sits 112 ×
    // 0.9 / 3.9 ≈ 25.8 along.
    expectFrame(kiv::frame(slider->tickMarkView()), QRectF(1, 112 * 0.9 / 3.9, 8, 8),
                "thumb at (1.0 - 0.1) / 3.9 of the way");
    ASSERT_NE(slider->valueLabel(), nullptr);
    // The label shows the speed with one decimal.
    EXPECT_EQ(slider->valueLabel()->text(), "1.0");
    EXPECT_TRUE(slider->valueLabel()->isVisible());
    EXPECT_TRUE(panel.panel->rect().contains(slider->valueLabel()->geometry()));
}

TEST(PopupPanels, PanelHasItsContentOnTopAndTheStripBelow) {
    Scene s(QSizeF(400, 400));
    popups::Panel panel = popups::makePanel(s.root.get(), QRectF(100, 10, 160, 250), true, "tracks");
    // A 250-high panel gives its content the top 200 and leaves a 50-point click strip below.
    expectFrame(kiv::frame(panel.content), QRectF(0, 0, 160, 200), "content");
    EXPECT_TRUE(panel.panel->isOn());
    EXPECT_TRUE(panel.panel->contentTitle().isEmpty());
    // The strip covers y from 200 to 250, so 201 and 249 are inside and 199 is above it.
    EXPECT_TRUE(popups::inClickStrip(panel.panel, QPointF(10, 201)));
    EXPECT_TRUE(popups::inClickStrip(panel.panel, QPointF(159, 249)));
    EXPECT_FALSE(popups::inClickStrip(panel.panel, QPointF(10, 199)));
    popups::Panel slider = popups::makePanel(s.root.get(), QRectF(100, 10, 40, 200), false, "volume");
    EXPECT_FALSE(kiv::isFlipped(slider.content));
    // In a 200-high slider panel, the strip's range contains y 170 but not y 140.
    EXPECT_TRUE(popups::inClickStrip(slider.panel, QPointF(20, 170)));
    EXPECT_FALSE(popups::inClickStrip(slider.panel, QPointF(20, 140)));
}

TEST(PopupPanels, TrackRowsOfTheUsualPanel) {
    Scene s(QSizeF(600, 600));
    popups::Panel panel = popups::makePanel(s.root.get(), QRectF(100, 10, 160, 250), true, "tracks");
    QList<popups::TrackRow> subtitles = {{"无字幕", false}, {"eng-<b>Hello</b>", true}, {"fra-", false}};
    popups::TrackRows built =
        popups::buildTrackRows(panel.content, "字幕", subtitles, "音频", rows(1), {}, {}, nullptr);
    s.show();
    ASSERT_EQ(built.subtitleRows.size(), 3);
    ASSERT_EQ(built.audioRows.size(), 1);
    // Subtitle rows start at y 26 and sit 30 apart while 36 high, so the third is at 26 + 2 × 30 =
    // 86. Its title starts 30 points in.
    expectFrame(kiv::frame(built.subtitleRows[2]), QRectF(10, 86, 120, 36), "third subtitle row");
    expectFrame(kiv::frame(built.subtitleRows[2]->titleLabel()), QRectF(30, 0, 90, 36), "row title");
    // The audio heading at 26 + 90 + 10, its row below it.
    QList<TextLabel*> headings = built.documentView->findChildren<TextLabel*>();
    ASSERT_EQ(headings.size(), 2);
    expectFrame(kiv::frame(headings[1]), QRectF(10, 126, 70, 16), "audio heading");
    EXPECT_EQ(headings[1]->text(), "音频");
    // The audio row sits just under its 16-high heading: 126 + 16 = 142.
    expectFrame(kiv::frame(built.audioRows[0]), QRectF(10, 142, 120, 36), "audio row");
    // Subtitle tags start at 10 and audio tags at 100. State 3 marks the selected row and 0 the
    // others.
    EXPECT_EQ(built.subtitleRows[0]->viewTag(), 10);
    EXPECT_EQ(built.audioRows[0]->viewTag(), 100);
    EXPECT_EQ(built.subtitleRows[1]->buttonState(), 3u);
    EXPECT_EQ(built.subtitleRows[0]->buttonState(), 0u);
    // Titles from media files are plain text.
    EXPECT_EQ(built.subtitleRows[1]->titleLabel()->text(), "eng-<b>Hello</b>");
    // Nothing to scroll.
    EXPECT_EQ(built.scrollView->verticalScrollBar()->maximum(), 0);

    // Index -1 gives the title alone. Any other index joins language and title with "-", so empty
    // ones give just "-".
    EXPECT_EQ(popups::trackRowTitle(-1, "", "无字幕"), "无字幕");
    EXPECT_EQ(popups::trackRowTitle(2, "fra", "Commentary"), "fra-Commentary");
    EXPECT_EQ(popups::trackRowTitle(0, "", ""), "-");
}

TEST(PopupPanels, ManyTracksScrollWithTagsThatNeverMeet) {
    Scene s(QSizeF(1000, 700));
    const QRectF frame = popups::trackPanelFrame(QPointF(500, 10), 201, 3, 700, 35);
    popups::Panel panel = popups::makePanel(s.root.get(), frame, true, "tracks");
    popups::TrackRows built =
        popups::buildTrackRows(panel.content, "字幕", rows(201, 200), "音频", rows(3), {}, {}, nullptr);
    s.show();
    // The content is the panel minus its 50-point strip.
    EXPECT_EQ(kiv::frame(panel.content).height(), frame.height() - 50);
    EXPECT_GT(built.documentView->height(), built.scrollView->viewport()->height());
    // The scrolled document keeps the uncapped height, minus the strip, so its rows extend past
    // the viewport.
    EXPECT_EQ(built.documentView->height(), int(popups::trackPanelFullHeight(201, 3) - 50));

    QSet<qint64> tags;
    for (QVGraphicButton* row : built.subtitleRows + built.audioRows)
        tags.insert(row->viewTag());
    // 201 subtitle tags and 3 audio tags, all distinct.
    EXPECT_EQ(tags.size(), 204);
    // Subtitle tags run 10 to 210, so audio starts at 211. audioTagBase stays 100 up to 90
    // subtitle rows and follows at n + 10 after that.
    EXPECT_EQ(built.subtitleRows.last()->viewTag(), 210);
    EXPECT_EQ(built.audioTagBase, 211);
    EXPECT_EQ(built.audioRows.first()->viewTag(), 211);
    EXPECT_EQ(popups::audioTagBase(90), 100);
    EXPECT_EQ(popups::audioTagBase(91), 101);

    // The last audio row is reachable by scrolling.
    QScrollBar* bar = built.scrollView->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QVGraphicButton* last = built.audioRows.last();
    // The last audio row's rectangle, expressed in viewport coordinates.
    const QRect shown = QRect(last->mapTo(built.scrollView->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(built.scrollView->viewport()->rect().contains(shown));
    EXPECT_TRUE(s.root->rect().contains(panel.panel->geometry()));
}

TEST(PopupPanels, RowsClickAndMark) {
    Scene s(QSizeF(400, 400));
    popups::Panel panel = popups::makePanel(s.root.get(), QRectF(100, 10, 160, 140), true, "mode");
    QList<qint64> clicked;
    for (int i = 0; i < 3; ++i)
        popups::makeRow(
            panel.content, QRectF(0, 30 * i, 160, 36), QRectF(25, 0, 135, 36), QString::number(i), 10 + i,
            i == 0, [&clicked](QVGraphicButton* row) { clicked << row->viewTag(); }, s.root.get());
    s.show();
    QList<QVGraphicButton*> made = popups::rowsIn(panel.content);
    ASSERT_EQ(made.size(), 3);
    // Rows overlap by 6 points: the later row takes clicks in the overlap.
    s.click(s.at(made[1], QPointF(80, 33)));
    s.click(s.at(made[1], QPointF(80, 10)));
    EXPECT_EQ(clicked, QList<qint64>({12, 11}));
    // markRows gives state 3 to rows whose tag the predicate accepts and 0 to the rest.
    popups::markRows(made, [](qint64 tag) { return tag == 12; });
    EXPECT_EQ(made[0]->buttonState(), 0u);
    EXPECT_EQ(made[2]->buttonState(), 3u);
}
