// The arithmetic of shown pages and pictures: render sizes, zoom, frames, 1:1, rotation codes, dragging,
// the page field and the page buttons.
#include "concerns/pages/PageView.h"

#include <gtest/gtest.h>

using namespace pages;

namespace {

// One row of the render-size table holds a page size in points, the view width, a reference width,
// whether a size comes back at all, the expected float size, and its whole-pixel size.
struct SizeCase {
    const char* what;
    QSizeF page;
    double viewWidth;
    double orginWidth;
    bool shown;
    float width;
    float height;
    QSize pixels;
};

TEST(PageView, RenderSizes) {
    // Letter at width 800 gives 792 × 800 / 612 = 1035.29 high, which becomes 1035 pixels. A
    // reference of 0 uses the view width capped at 2400. A reference of 200 in a 1000-wide view
    // gives 600. Empty, negative, NaN and infinite pages give no size, while an unlaid-out view
    // gives 0x0.
    const SizeCase cases[] = {
        {"letter, view 800, reference 600", {612, 792}, 800, 600, true, 800, 1035.2941f, {800, 1035}},
        {"reference 0: the view width", {612, 792}, 800, 0, true, 800, 1035.2941f, {800, 1035}},
        {"reference 0: at most 2400", {612, 792}, 3000, 0, true, 2400, 3105.8823f, {2400, 3105}},
        {"three times the reference", {100, 100}, 1000, 200, true, 600, 600, {600, 600}},
        {"A4", {595, 842}, 1000, 1000, true, 1000, 1415.1261f, {1000, 1415}},
        {"landscape", {842, 595}, 800, 800, true, 800, 565.3207f, {800, 565}},
        {"0 wide", {0, 792}, 800, 800, false, 0, 0, {}},
        {"0 high", {612, 0}, 800, 800, false, 0, 0, {}},
        {"0 by 0", {0, 0}, 800, 800, false, 0, 0, {}},
        {"negative", {-612, 792}, 800, 800, false, 0, 0, {}},
        {"not a number", {qQNaN(), 792}, 800, 800, false, 0, 0, {}},
        {"infinite", {612, qInf()}, 800, 800, false, 0, 0, {}},
        {"view not laid out", {612, 792}, 0, 0, true, 0, 0, {0, 0}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = renderSize(c.page, c.viewWidth, c.orginWidth);
        // ASSERT stops before size is read when it has no value.
        ASSERT_EQ(size.has_value(), c.shown);
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(size->width, c.width);
        EXPECT_FLOAT_EQ(size->height, c.height);
        EXPECT_EQ(size->pixels(), c.pixels);
    }
}

TEST(PageView, ExtremePagesStayWithinTheLimitsAndKeepTheirRatio) {
    struct Extreme {
        const char* what;
        QSizeF page;
        double ratio;
    } cases[] = {
        {"1 x 10,000 points", {1, 10000}, 10000},
        {"10 x 14,400 points", {10, 14400}, 1440},
        {"100 x 20,000 points", {100, 20000}, 200},
        {"10,000 x 1 points", {10000, 1}, 0.0001},
    };
    for (const Extreme& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case renders at width 2400 with no reference; pixels must stay within both the
        // side limit and the area limit.
        const auto size = renderSize(c.page, 2400, 0);
        ASSERT_TRUE(size);
        const QSize px = size->pixels();
        EXPECT_TRUE(size->drawable());
        EXPECT_LE(int64_t(px.width()) * px.height(), kMaxRenderPixels);
        EXPECT_LE(px.width(), kMaxRenderSide);
        EXPECT_LE(px.height(), kMaxRenderSide);
        // The ratio is checked only for tall pages; the wide strip's height is held at one pixel,
        // so its ratio cannot survive.
        if (c.ratio >= 1) {
            EXPECT_NEAR(size->height / size->width, c.ratio, c.ratio * 1e-4);
        }
    }
    // The area limit alone: a 2400-wide render of ratio 12 would be 69 megapixels.
    const auto tall = renderSize({100, 1200}, 2400, 0);
    ASSERT_TRUE(tall);
    EXPECT_LE(int64_t(tall->pixels().width()) * tall->pixels().height(), kMaxRenderPixels);
    // The area ends within 0.1% below the limit, so the render is shrunk to the limit, not by a
    // coarse step.
    EXPECT_GT(int64_t(tall->pixels().width()) * tall->pixels().height(), kMaxRenderPixels * 999 / 1000);
    EXPECT_NEAR(tall->height / tall->width, 12, 1e-4);
    // A strip far wider than high keeps one pixel of height.
    EXPECT_EQ(renderSize({10000, 1}, 800, 0)->pixels(), QSize(800, 1));
}

TEST(PageView, ZoomSteps) {
    // Zoom moves in steps of 0.15 between 1.0 and 3.0: six steps in from 1.0 reach 1.9, fourteen
    // reach 3.0 and stay there, and steps out stop at 1.0, even from 1.1.
    double s = 1.0;
    for (int i = 0; i < 6; ++i)
        s = zoomIn(s);
    // EXPECT_EQ compares doubles exactly, so any drift accumulated over the steps would fail here.
    EXPECT_EQ(s, 1.9);
    for (int i = 0; i < 8; ++i)
        s = zoomIn(s);
    EXPECT_EQ(s, 3.0) << "fourteen steps stop at the limit";
    EXPECT_EQ(zoomIn(s), 3.0);
    EXPECT_EQ(zoomOut(3.0), 2.85);
    EXPECT_EQ(zoomOut(1.15), 1.0);
    EXPECT_EQ(zoomOut(1.0), 1.0);
    EXPECT_EQ(zoomOut(1.1), 1.0) << "never below 1.0";

    // Seven in and seven out is 1:1 again, exactly, so the view fills the content area.
    s = 1.0;
    for (int i = 0; i < 7; ++i)
        s = zoomIn(s);
    EXPECT_EQ(s, 2.05);
    for (int i = 0; i < 7; ++i)
        s = zoomOut(s);
    EXPECT_EQ(s, 1.0);
    const QSizeF content(800, 600);
    // At scale 1.0 the result is the origin frame, whatever the current frame is, even a dragged
    // (-50, 30, 900, 700).
    EXPECT_EQ(scaledFrame(s, QRectF(0, 0, 800, 600), QRectF(-50, 30, 900, 700), content),
              QRectF(0, 0, 800, 600));
}

TEST(PageView, ScaledFrameKeepsTheCentre) {
    const QRectF orgin(0, 0, 800, 600);
    // At 1.3 the frame is 800 × 1.3 by 600 × 1.3, that is 1040x780, about the same centre (400,
    // 300), so it starts at (-120, -90).
    const QRectF zoomed = scaledFrame(1.3, orgin, orgin, {800, 600});
    EXPECT_EQ(zoomed.size(), QSizeF(1040, 780));
    EXPECT_EQ(zoomed.center(), orgin.center());
    // A dragged view zooms about where it is now.
    const QRectF dragged(100, -40, 1040, 780);
    EXPECT_EQ(scaledFrame(1.45, orgin, dragged, {800, 600}).center(), dragged.center());
}

TEST(PageView, ActualSize) {
    struct Case {
        QSizeF picture;
        double rotate;
        QSizeF size;
    } cases[] = {
        {{300, 2000}, 90, {2000, 600}},  {{300, 2000}, -90, {2000, 600}},  {{300, 2000}, 0, {800, 2000}},
        {{300, 2000}, 180, {800, 2000}}, {{300, 2000}, -270, {2000, 600}}, {{300, 2000}, 360, {800, 2000}},
        {{100, 100}, 0, {800, 600}},     {{1200, 900}, 0, {1200, 900}},
    };
    // A turn of ±90 or -270 swaps the sides, and each side is then raised to at least the
    // content's 800x600. So 300x2000 turned becomes 2000x300 and then 2000x600; unturned it
    // becomes 800x2000; and 1200x900 is kept as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        EXPECT_EQ(actualSize(c.picture, {800, 600}, c.rotate), c.size);
    }
    // Keeping the centre x of 400 with a width of 2000 puts the left edge at 400 - 1000 = -600.
    EXPECT_EQ(keepCentre(QRectF(0, 0, 800, 600), {2000, 600}), QRectF(-600, 0, 2000, 600));
}

TEST(PageView, RotationCodes) {
    // Codes 0 to 3 are quarter turns as negative degrees; 4, -1, 5 and any other code tested give
    // 0.
    const std::pair<int, double> table[] = {{0, 0}, {1, -90}, {2, -180}, {3, -270}, {4, 0}, {-1, 0}, {5, 0}};
    for (auto [code, degrees] : table)
        EXPECT_EQ(rotateValueForCode(code), degrees) << code;
}

TEST(PageView, DragFollowsThePointer) {
    // Unflipped parent (origin bottom left): the pointer going down (positive y) lowers the origin.
    EXPECT_EQ(draggedOrigin({10, 20}, {5, 7}, false), QPointF(15, 13));
    EXPECT_EQ(draggedOrigin({10, 20}, {-5, -7}, false), QPointF(5, 27));
    EXPECT_EQ(draggedOrigin({10, 20}, {5, 7}, true), QPointF(15, 27));
    // Only width decides: a 1000-wide view in an 800-wide area can be dragged, while an 800-wide
    // one cannot, however high it is.
    EXPECT_TRUE(canDrag(QRectF(-100, 0, 1000, 600), QRectF(0, 0, 800, 600)));
    EXPECT_FALSE(canDrag(QRectF(0, -700, 800, 2000), QRectF(0, 0, 800, 600))) << "only wider views move";
}

TEST(PageView, PageField) {
    // The field's number, then the page it shows in a document of 12 pages.
    struct Case {
        const char* text;
        long long value;
        int shown;
    } cases[] = {
        {"", 0, 1},
        {"0", 0, 1},
        {"1", 1, 1},
        {"12", 12, 12},
        {"13", 13, 12},
        {"99", 99, 12},
        {"3a", 3, 3},
        {" 2 ", 2, 2},
        {"-1", -1, 1},
        {"+2", 2, 2},
        {"2.0", 2, 2},
        {"abc", 0, 1},
        {"99999999999", std::numeric_limits<int>::max(), 12},
        {"٣", 0, 1},
        {"012", 12, 12},
    };
    // The value is read from the leading digits after trimming, with an optional sign. "3a" and
    // "2.0" stop at the first non-digit, non-ASCII digits and empty text give 0, and overflow is
    // held at INT_MAX. The page shown is then clamped to between 1 and the page count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pageFieldValue(QString::fromUtf8(c.text)), c.value);
        EXPECT_EQ(pageFieldNumber(QString::fromUtf8(c.text), 12), c.shown);
    }
    EXPECT_EQ(pageFieldNumber("99", 3), 3);
    // A one-page document always shows page 1, whatever number is typed.
    EXPECT_EQ(pageFieldNumber("5", 1), 1);
}

TEST(PageView, PageButtonsAndLabel) {
    // Indexes are zero-based: back is enabled above index 0 and forward below count - 1, so a
    // single page enables neither.
    EXPECT_EQ(pageButtons(0, 12), (StepButtons{false, true})) << "first page";
    EXPECT_EQ(pageButtons(5, 12), (StepButtons{true, true})) << "middle";
    EXPECT_EQ(pageButtons(11, 12), (StepButtons{true, false})) << "last page";
    EXPECT_EQ(pageButtons(0, 1), (StepButtons{false, false})) << "single page";
    // The label has a slash, two spaces, then the count.
    EXPECT_EQ(pageLabelText(12), "/  12");
}

} // namespace
