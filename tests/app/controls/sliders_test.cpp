/*
 * Checks WTProgressSlider and SliderView: where the track, thumb and tint views land for given
 * progress values, and what mouse presses and drags report to a delegate. Layout cases build a
 * bare slider and compare frames with a 0.001 tolerance. Mouse cases put the slider three views
 * deep, inside a shown Scene. They press, move and release through the window and record each
 * delegate call as a line of text. The vertical WTProgressSlider also owns a value label placed in
 * its parent. One test follows that label through progress changes, a new frame, hiding and
 * deletion.
 */
#include "Drive.h"

#include "controls/PictureView.h"
#include "controls/SliderView.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "platform/geometry/Frame.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace kiv;
using namespace kivtest;

namespace {

// NaN and infinity stand for a progress computed as 0/0 and x/0; the cases expect both to be
// stored as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares a frame field by field within 0.001, since derived positions such as 27.5 come from
// float arithmetic.
void expectFrame(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3) << what;
}

// Three fixed decimals turn reported floats into stable text, so 0.75 becomes "0.750" and journals
// compare as string lists.
QString number(double v) {
    return QString::number(v, 'f', 3);
}

// Three views, each offset within the one around it, so the slider is far from the window's origin.
QWidget* nest(QWidget* root) {
    QWidget* parent = root;
    for (int i = 0; i < 3; ++i) {
        auto* view = new QWidget(parent);
        // The three frames are (40,30,600,500), (50,30,560,460) and (60,30,520,420); their x
        // offsets add up to 150, so a wrong coordinate mapping would miss the slider.
        kiv::setFrame(view, QRectF(40 + 10 * i, 30, 600 - 40 * i, 500 - 40 * i));
        parent = view;
    }
    return parent;
}

using SOp = WTProgressSliderDelegate::Operation;

// Delegate that logs down, drag and up reports; respondsTo answers only for the operations it was
// given, so a case can leave some out.
class SliderJournal : public QObject, public WTProgressSliderDelegate {
  public:
    explicit SliderJournal(std::set<SOp> ops) : _ops(std::move(ops)) {}
    QStringList lines;
    bool respondsTo(SOp op) const override { return _ops.count(op) > 0; }
    void actionMouseDownForProgressSliderBlock(WTProgressSlider*, float p) override {
        lines << "down " + number(p);
    }
    void actionProgressForProgressSliderBlock(WTProgressSlider*, float p) override {
        lines << "drag " + number(p);
    }
    void actionMouseUpForProgressSliderBlock(WTProgressSlider*, float p) override {
        lines << "up " + number(p);
    }

  private:
    std::set<SOp> _ops;
};

// All three report kinds, for cases that expect the full press-drag-release journal.
const std::set<SOp> kAllReports = {SOp::MouseDownForProgressSlider, SOp::ProgressForProgressSlider,
                                   SOp::MouseUpForProgressSlider};

} // namespace

TEST(WTProgressSlider, Placement) {
    struct Case {
        const char* name;
        QRectF frame;
        double progress;
        // Expected frames are in the slider's own coordinates, and stored is what progress()
        // returns after setProgress.
        QRectF track, thumb, tint;
        float stored;
    } cases[] = {
        {"horizontal at 0.5", {0, 0, 300, 20}, 0.5, {0, 6, 300, 8}, {140, 0, 20, 20}, {0, 6, 150, 8}, 0.5f},
        {"horizontal past the end",
         {0, 0, 300, 20},
         1.5,
         {0, 6, 300, 8},
         {280, 0, 20, 20},
         {0, 6, 290, 8},
         1.5f},
        {"horizontal before the start",
         {0, 0, 300, 20},
         -0.2,
         {0, 6, 300, 8},
         {0, 0, 20, 20},
         {0, 6, 10, 8},
         -0.2f},
        {"vertical at 0.25",
         {0, 0, 10, 120},
         0.25,
         {1, 0, 8, 120},
         {0, 27.5, 10, 10},
         {1, 0, 8, 32.5},
         0.25f},
        {"square is vertical", {0, 0, 40, 40}, 0.5, {16, 0, 8, 40}, {0, 0, 40, 40}, {16, 0, 8, 20}, 0.5f},
        {"unknown progress (0/0)",
         {0, 0, 300, 20},
         kNaN,
         {0, 6, 300, 8},
         {0, 0, 20, 20},
         {0, 6, 10, 8},
         0.0f},
        {"unknown progress (x/0)",
         {0, 0, 300, 20},
         kInf,
         {0, 6, 300, 8},
         {0, 0, 20, 20},
         {0, 6, 10, 8},
         0.0f},
    };
    for (const Case& c : cases) {
        WTProgressSlider slider(c.frame);
        slider.setProgress(float(c.progress));
        // Exact equality on purpose: the stored float must be the value passed in, or 0 for NaN
        // and infinity.
        EXPECT_EQ(slider.progress(), c.stored) << c.name;
        expectFrame(kiv::frame(slider.progressBackView()), c.track, c.name);
        expectFrame(kiv::frame(slider.tickMarkView()), c.thumb, c.name);
        expectFrame(kiv::frame(slider.progressTintView()), c.tint, c.name);
    }
}

TEST(WTProgressSlider, FreshSliderShowsTheWholeTintAndTheVerticalValue) {
    WTProgressSlider fresh(QRectF(0, 0, 300, 20));
    // Before any setProgress the tint spans the whole 300-wide track while the thumb sits at the
    // start.
    expectFrame(kiv::frame(fresh.progressTintView()), QRectF(0, 6, 300, 8), "fresh tint");
    expectFrame(kiv::frame(fresh.tickMarkView()), QRectF(0, 0, 20, 20), "fresh thumb");
    WTProgressSlider speed(QRectF(15, 15, 10, 120));
    speed.setMinValue(0.1f);
    speed.setMaxValue(4.0f);
    speed.setProgress(0.25f);
    // 0.1 + 0.25 × (4.0 − 0.1) = 1.075, shown with one decimal as "1.1".
    EXPECT_EQ(speed.valueText(), "1.1");
    // A new frame places the thumb and the tint again from the stored progress.
    speed.setFrame(QRectF(15, 15, 10, 230));
    // With the new height of 230 the thumb moves to 0.25 × (230 − 10) = 55, and the tint ends at
    // its centre, 60.
    expectFrame(kiv::frame(speed.tickMarkView()), QRectF(0, 55, 10, 10), "after setFrame");
    expectFrame(kiv::frame(speed.progressTintView()), QRectF(1, 0, 8, 60), "tint after setFrame");
}

TEST(WTProgressSlider, MouseReports) {
    // Positions along the slider's long axis, in its own coordinates (origin bottom left).
    struct Case {
        const char* name;
        QRectF frame;
        std::set<SOp> ops;
        bool disable;
        QList<double> path; // press at the first, drag through the others, release at the last
        QStringList expected;
        float finalProgress;
    } cases[] = {
        {"horizontal, dragged past both ends",
         {20, 200, 300, 20},
         kAllReports,
         false,
         {150, 400, -50},
         {"down 0.000", "drag 0.500", "drag 1.000", "drag 0.000", "up 0.000"},
         0.0f},
        {"horizontal, a click jumps the thumb",
         {20, 200, 300, 20},
         kAllReports,
         false,
         {220},
         {"down 0.000", "drag 0.750", "up 0.750"},
         0.75f},
        {"vertical, dragged past both ends",
         {100, 100, 10, 120},
         kAllReports,
         false,
         {60, 200, -50},
         {"down 0.000", "drag 0.500", "drag 1.000", "drag 0.000", "up 0.000"},
         0.0f},
        {"no mouse-down report: a click does not move the thumb",
         {20, 200, 300, 20},
         {SOp::ProgressForProgressSlider, SOp::MouseUpForProgressSlider},
         false,
         {220},
         {"up 0.000"},
         0.0f},
        {"disabled", {20, 200, 300, 20}, kAllReports, true, {150, 250}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        Scene s;
        QWidget* deep = nest(s.root.get());
        auto* slider = new WTProgressSlider(c.frame, deep);
        SliderJournal journal(c.ops);
        slider->setDelegate(&journal);
        slider->setDisable(c.disable);
        s.show();
        // Same rule as the layout cases: only a frame wider than tall is horizontal.
        const bool horizontal = c.frame.width() > c.frame.height();
        // Turns a position on the long axis, taken at the middle of the short axis, from the
        // slider's bottom-left coordinates into a window point.
        auto at = [&](double along) {
            QPointF own =
                horizontal ? QPointF(along, c.frame.height() / 2) : QPointF(c.frame.width() / 2, along);
            // qtPointInView converts the point to Qt's top-left coordinates before s.at maps it to
            // the window.
            return s.at(slider, kiv::qtPointInView(slider, own));
        };
        s.press(at(c.path.first()));
        for (qsizetype i = 1; i < c.path.size(); ++i)
            QTest::mouseMove(s.win(), at(c.path[i]));
        s.release(at(c.path.last()));
        EXPECT_EQ(journal.lines, c.expected) << c.name;
        EXPECT_FLOAT_EQ(slider->progress(), c.finalProgress) << c.name;
    }
}

TEST(SliderView, Placement) {
    struct Case {
        const char* name;
        double share, progress;
        QRectF thumb;
    } cases[] = {
        {"bottom", 0.25, 0, {5, 150, 10, 50}},      {"top", 0.25, 1, {5, 0, 10, 50}},
        {"middle", 0.25, 0.5, {5, 75, 10, 50}},     {"below the track", 0.25, -0.5, {5, 225, 10, 50}},
        {"share above 1", 1.5, 0, {5, 0, 10, 200}}, {"unknown progress (0/0)", 0.25, kNaN, {5, 150, 10, 50}},
    };
    for (const Case& c : cases) {
        SliderView slider(QRectF(0, 0, 20, 200), c.share);
        slider.setProgress(c.progress);
        expectFrame(kiv::frame(slider.trackView()), c.thumb, c.name);
    }
}

namespace {

// Delegate that logs each progress value SliderView reports.
class ThumbJournal : public QObject, public SliderViewDelegate {
  public:
    QStringList lines;
    void SliderViewProgress(double p) override { lines << number(p); }
};

} // namespace

TEST(SliderView, Dragging) {
    // Pointer heights in the slider's own coordinates (flipped: 0 is the top edge).
    struct Case {
        const char* name;
        double share, start;
        QList<double> path; // press at the first, drag through the others
        QStringList expected;
        double thumbY;
    } cases[] = {
        {"on the thumb, past both ends", 0.25, 1, {10, 85, -100, 500}, {"0.500", "1.000", "0.000"}, 150},
        {"beside the thumb: no jump", 0.25, 1, {120, 150}, {"0.800"}, 30},
        {"thumb filling the track", 1, 1, {10, 100}, {"1.000"}, 0},
    };
    for (const Case& c : cases) {
        // A taller scene keeps the nested slider, at y 100 inside the third view, and the pointer
        // path within the window.
        Scene s(QSizeF(800, 1000));
        QWidget* deep = nest(s.root.get());
        auto* slider = new SliderView(QRectF(200, 100, 20, 200), c.share, deep);
        slider->setProgress(c.start);
        ThumbJournal journal;
        slider->setDelegate(&journal);
        s.show();
        auto at = [&](double y) { return s.at(slider, QPointF(10, y)); };
        s.press(at(c.path.first()));
        for (qsizetype i = 1; i < c.path.size(); ++i)
            QTest::mouseMove(s.win(), at(c.path[i]));
        s.release(at(c.path.last()));
        EXPECT_EQ(journal.lines, c.expected) << c.name;
        EXPECT_NEAR(kiv::frame(slider->trackView()).y(), c.thumbY, 1e-3) << c.name;
    }
}

// The vertical kind's value shows in its parent above the slider, inside the parent's bounds, and
// follows the progress, the slider's frame and its visibility.
TEST(WTProgressSlider, VerticalValueShowsAboveTheSliderInsideItsParent) {
    Scene s(QSizeF(300, 300));
    auto* panel = new QWidget(s.root.get());
    kiv::setFlipped(panel, true);
    kiv::setFrame(panel, QRectF(100, 50, 40, 200));
    auto* slider = new WTProgressSlider(QRectF(15, 15, 10, 120), panel);
    slider->setMinValue(0.1f);
    slider->setMaxValue(4.0f);
    // This progress makes the shown value exactly 1.0 in the 0.1 to 4.0 range.
    slider->setProgress((1.0f - 0.1f) / 3.9f);
    s.show();
    TextLabel* label = slider->valueLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), panel);
    EXPECT_EQ(label->text(), "1.0");
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(QRect(0, 0, 40, 200).contains(label->geometry()));
    // The label must sit wholly above the slider, not over it.
    EXPECT_LE(label->geometry().bottom(), slider->geometry().top());
    EXPECT_EQ(label->shownText(), "1.0");

    // A drag to the top reads the maximum.
    s.press(s.at(slider, QPointF(5, 60)));
    s.move(s.at(slider, QPointF(5, -40)));
    s.release(s.at(slider, QPointF(5, -40)));
    EXPECT_EQ(label->text(), "4.0");
    slider->setProgress(0.0f);
    EXPECT_EQ(label->text(), "0.1");

    // Lower down in a roomier parent it stands 20 points above the slider's top edge.
    slider->setFrame(QRectF(15, 60, 10, 120));
    // QRect::bottom() is top + height − 1, so the +1 turns it into the edge just past the label.
    EXPECT_EQ(label->geometry().bottom() + 1, slider->geometry().top() - 20);
    slider->hide();
    EXPECT_FALSE(label->isVisible());
    slider->show();
    EXPECT_TRUE(label->isVisible());
    delete slider;
    // Deleting the slider must also remove the label it placed in the panel.
    EXPECT_EQ(panel->findChildren<TextLabel*>().size(), 0);

    WTProgressSlider horizontal(QRectF(0, 0, 300, 20), panel);
    WTProgressSlider square(QRectF(0, 0, 20, 20), panel);
    EXPECT_EQ(horizontal.valueLabel(), nullptr);
    // Only the vertical kind gets a label; the square one has none, although it lays out as
    // vertical.
    EXPECT_EQ(square.valueLabel(), nullptr);
}
