// Watermark computations: colour words, text and size, placement modes, the move schedule and moves.
#include <gtest/gtest.h>

#include "kit/Records.h"
#include "model/Watermark.h"

#include <deque>
#include <limits>

using namespace watermark;

// The cases show colorWithHex taking red from the low byte, green from the next and blue from the
// third, so 0x00123456 gives red 0x56, green 0x34 and blue 0x12. The top byte is ignored:
// 0xFF000000 is still opaque black, and alpha is 255 in every case.
TEST(Watermark, ColourWordsAreBlueGreenRed) {
    struct Case {
        uint32_t value;
        int r, g, b;
    } cases[] = {
        {0x0000FF, 255, 0, 0}, {0x00FF00, 0, 255, 0},          {0xFF0000, 0, 0, 255},
        {0xFF000000, 0, 0, 0}, {0x00123456, 0x56, 0x34, 0x12},
    };
    for (const Case& c : cases) {
        const QColor col = colorWithHex(c.value);
        EXPECT_EQ(col.red(), c.r) << std::hex << c.value;
        EXPECT_EQ(col.green(), c.g) << std::hex << c.value;
        EXPECT_EQ(col.blue(), c.b) << std::hex << c.value;
        EXPECT_EQ(col.alpha(), 255);
    }
}

TEST(Watermark, TextColourAndSizeFromTheConfiguration) {
    // A null configuration gives an empty style whose colour is black.
    EXPECT_TRUE(styleFor(nullptr).isEmpty());
    EXPECT_EQ(styleFor(nullptr).color, QColor(Qt::black));

    PlayerConfig config;
    auto cell = std::make_shared<NoPwCellConfig>();
    config.setNoPasswordCellCfg(cell);
    // Under the low-byte-is-red rule, 0x0000FF is pure red, but it only takes effect once there is
    // text.
    config.setNWatermarkClr(0x0000FF);
    EXPECT_TRUE(styleFor(&config).isEmpty());
    EXPECT_EQ(styleFor(&config).color, QColor(Qt::black)); // no text: black
    // With no text of its own, the configuration falls back to the no-password cell's watermark
    // text.
    cell->setSzWatermark("cell");
    EXPECT_EQ(styleFor(&config).text, "cell");
    // The configuration's own text wins over the cell's text once both are set.
    config.setNWatermark("mark");
    EXPECT_EQ(styleFor(&config).text, "mark");
    EXPECT_EQ(styleFor(&config).color, QColor(255, 0, 0));

    struct Size {
        int32_t configured;
        double used;
    } sizes[] = {{-5, kDefaultFontSize}, {0, kDefaultFontSize}, {12, 12}, {400, 400}, {100000, kMaxFontSize}};
    // A size of zero or below falls back to kDefaultFontSize, sizes up to at least 400 are kept,
    // and 100000 is capped at kMaxFontSize.
    for (const Size& s : sizes) {
        config.setNWatermarkFontSize(s.configured);
        EXPECT_EQ(styleFor(&config).fontSize, s.used) << s.configured;
    }
}

// With offsets 20, 10 on a 640 x 480 video, mode 0 keeps pixels. Modes 1, 2, 6 and -1 divide by
// the video size: 20/640 = 0.03125 and 10/480 ≈ 0.0208. Modes 3 to 5 count from the right and/or
// bottom edge as negative values that include the mark's size, e.g. x = -(20 + 100) = -120.
TEST(Watermark, PlacementByMode) {
    const QSizeF mark(100, 40);
    struct Case {
        int32_t mode;
        Place place;
    } cases[] = {
        {0, {20, 10}},
        {1, {20.0 / 640, 10.0 / 480}},
        {2, {20.0 / 640, 10.0 / 480}},
        {3, {-20 - 100, 10}},
        {4, {20, -10 - 40}},
        {5, {-20 - 100, -10 - 40}},
        {6, {20.0 / 640, 10.0 / 480}},
        {-1, {20.0 / 640, 10.0 / 480}},
    };
    for (const Case& c : cases) {
        const auto p = placement(c.mode, 20, 10, mark, 640, 480);
        ASSERT_TRUE(p) << c.mode;
        EXPECT_DOUBLE_EQ(p->cx, c.place.cx) << c.mode;
        EXPECT_DOUBLE_EQ(p->cy, c.place.cy) << c.mode;
    }
    // Only modes 1 and 2 are moving modes; every other mode tested here stays still.
    EXPECT_TRUE(moves(1));
    EXPECT_TRUE(moves(2));
    for (int32_t m : {0, 3, 4, 5, 6})
        EXPECT_FALSE(moves(m)) << m;
    // Sound only: no picture to put a mark on.
    for (int32_t m : {0, 1, 2, 3})
        for (auto [w, h] : {std::pair{0, 480}, {640, 0}, {0, 0}})
            EXPECT_FALSE(placement(m, 20, 10, mark, w, h)) << m << " " << w << "x" << h;
}

TEST(Watermark, ScheduleSlots) {
    // Every freshly built slot must start with show false; the helper checks this and collects
    // only the times.
    auto times = [](const QList<Slot>& plan) {
        std::vector<int32_t> t;
        for (const Slot& s : plan) {
            EXPECT_FALSE(s.show);
            t.push_back(s.time);
        }
        return t;
    };
    using V = std::vector<int32_t>;
    // Slots run from 0 in steps of the interval until the first time at or past the duration. So
    // 125 gives 0..180, exactly 120 stops at 120, and 30 still gets the slot at 60.
    EXPECT_EQ(times(schedule(60, 125)), (V{0, 60, 120, 180}));
    EXPECT_EQ(times(schedule(60, 120)), (V{0, 60, 120}));
    EXPECT_EQ(times(schedule(60, 30)), (V{0, 60}));
    // A non-positive interval, or a duration that is zero, negative, NaN or infinite, leaves only
    // the slot at 0.
    EXPECT_EQ(times(schedule(0, 125)), (V{0}));
    EXPECT_EQ(times(schedule(-5, 125)), (V{0}));
    EXPECT_EQ(times(schedule(60, 0)), (V{0}));
    EXPECT_EQ(times(schedule(60, -3)), (V{0}));
    EXPECT_EQ(times(schedule(60, std::numeric_limits<double>::quiet_NaN())), (V{0}));
    EXPECT_EQ(times(schedule(60, std::numeric_limits<double>::infinity())), (V{0}));

    // A huge duration is capped in count, and slot times stay within 32 bits.
    const QList<Slot> many = schedule(1, 1e12);
    // With a 1 s interval the count stops at kMaxSlots, so the last time is kMaxSlots - 1.
    EXPECT_EQ(many.size(), kMaxSlots);
    EXPECT_EQ(many.last().time, kMaxSlots - 1);
    const QList<Slot> wide = schedule(1'000'000'000, 1e12);
    // The next slot would be 3,000,000,000, which is past the int32 maximum of 2,147,483,647, so
    // the list ends at 2,000,000,000.
    EXPECT_EQ(times(wide), (V{0, 1'000'000'000, 2'000'000'000}));
}

TEST(Watermark, DueSlotsMoveOnceEach) {
    QList<Slot> plan = schedule(60, 125); // 0, 60, 120, 180
    int moves = 0;
    auto move = [&] { ++moves; };
    EXPECT_EQ(visitDueSlots(plan, 0.0, move), 1); // the slot at 0 is due at once
    EXPECT_TRUE(plan[0].show);
    EXPECT_EQ(visitDueSlots(plan, 0.1, move), 0); // made already
    EXPECT_EQ(visitDueSlots(plan, 30, move), 0);
    EXPECT_EQ(visitDueSlots(plan, 59.79, move), 0);
    EXPECT_EQ(visitDueSlots(plan, 59.81, move), 1);
    EXPECT_EQ(visitDueSlots(plan, 60.19, move), 0);
    EXPECT_EQ(visitDueSlots(plan, 120.2, move), 1); // 120.0 <= 120 < 120.4
    EXPECT_TRUE(plan[2].show);
    // Seeking back past a slot already made does not move again.
    EXPECT_EQ(visitDueSlots(plan, 60.0, move), 0);
    // A NaN position visits nothing.
    EXPECT_EQ(visitDueSlots(plan, std::numeric_limits<double>::quiet_NaN(), move), 0);
    // Only the slots at 0, 60 and 120 were ever due; the one at 180 is never reached.
    EXPECT_EQ(moves, 3);
    QList<Slot> none;
    EXPECT_EQ(visitDueSlots(none, 0, move), 0);
}

namespace {

// Answers the given numbers in order.
RandomSource scripted(std::initializer_list<uint32_t> values) {
    // The queue sits behind a shared_ptr, so every copy of the returned callable draws from the
    // same sequence.
    auto q = std::make_shared<std::deque<uint32_t>>(values);
    return [q] {
        EXPECT_FALSE(q->empty()) << "more random numbers asked for than scripted";
        // Running past the script fails the test but still returns 0, so randomPlace can finish.
        if (q->empty()) return 0u;
        const uint32_t v = q->front();
        q->pop_front();
        return v;
    };
}

} // namespace

// Mode 2 takes each coordinate from one number mod 100 and clamps it to the room the mark leaves:
// 99 gives 0.99, clamped to 0.75 and 0.9. In mode 1 the third number picks an edge. For the top or
// bottom edge, a fourth number gives x and a fifth number's parity gives the side.
TEST(Watermark, RandomMoves) {
    const QSizeF mark(160, 48); // maxX = 0.75, maxY = 0.9 on 640 x 480
    struct Case {
        int32_t mode;
        std::initializer_list<uint32_t> random;
        float x, y;
    } cases[] = {
        {2, {130, 245}, 0.30f, 0.45f},           // anywhere: (r1 mod 100)/100, (r2 mod 100)/100
        {2, {99, 99}, 0.75f, 0.9f},              // limited to the room the mark leaves
        {1, {130, 245, 99}, 0.0f, 0.45f},        // k = 0: left edge
        {1, {130, 245, 101, 50, 7}, 0.5f, 0.9f}, // k = 1: x from r4, r5 odd: bottom
        {1, {130, 245, 1, 95, 8}, 0.75f, 0.0f},  // k = 1: x limited, r5 even: top
        {1, {130, 245, 2}, 0.75f, 0.45f},        // k = 2: right edge
    };
    for (const Case& c : cases) {
        const Place p = randomPlace(c.mode, mark, 640, 480, scripted(c.random));
        EXPECT_FLOAT_EQ(p.cx, c.x) << c.mode << " " << *c.random.begin();
        EXPECT_FLOAT_EQ(p.cy, c.y) << c.mode << " " << *c.random.begin();
    }
    // A mark larger than the video stays at 0 on every edge.
    const QSizeF big(1000, 900);
    // With a mark wider and taller than the video there is no room left, so every edge choice
    // clamps both coordinates to 0.
    for (auto r : {std::initializer_list<uint32_t>{50, 50, 2}, {50, 50, 1, 50, 7}, {50, 50, 0}}) {
        const Place p = randomPlace(1, big, 640, 480, scripted(r));
        EXPECT_EQ(p.cx, 0);
        EXPECT_EQ(p.cy, 0);
    }
}
