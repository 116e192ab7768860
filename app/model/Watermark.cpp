/*
 * Computes the watermark as pure values: the style from a configuration, the first place of the
 * video mark, the schedule of move times, random places, and which slots are due now. Randomness
 * comes in through RandomSource, so a fixed source gives repeatable places.
 */
#include "model/Watermark.h"

#include "kit/Records.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

namespace watermark {

QColor colorWithHex(uint32_t value) {
    // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

double fontSizeFor(int32_t configured) {
    if (configured <= 0) return kDefaultFontSize;
    return std::min<double>(configured, kMaxFontSize);
}

Style styleFor(const PlayerConfig* config) {
    Style style;
    style.color = Qt::black;
    if (!config) return style;
    style.text = config->nWatermark();
    if (style.text.isEmpty()) {
        // The configuration's own text wins; the cell configuration's text is used only when that
        // is empty.
        if (auto cell = config->noPasswordCellCfg()) style.text = cell->szWatermark();
    }
    if (!style.text.isEmpty()) style.color = colorWithHex(config->nWatermarkClr());
    style.fontSize = fontSizeFor(config->nWatermarkFontSize());
    return style;
}

std::optional<Place> placement(int32_t mode, int32_t left, int32_t top, QSizeF mark, int frameWidth,
                               int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return std::nullopt;
    const double l = left, t = top, w = mark.width(), h = mark.height();
    switch (mode) {
    case 0:
        // Mode 0 uses the offsets as pixels from the left and top.
        return Place{l, t};
    case 3:
        // Mode 3 measures from the right edge: left 20 with a mark 100 wide gives cx −120.
        return Place{-l - w, t};
    case 4:
        return Place{l, -t - h};
    case 5:
        return Place{-l - w, -t - h};
    default:
        // Any other mode turns the offsets into fractions of the frame, e.g. left 192 on a
        // 1920-wide frame gives 0.1.
        return Place{l / frameWidth, t / frameHeight};
    }
}

QList<Slot> schedule(int32_t frequency, double durationSeconds) {
    QList<Slot> list;
    int64_t count = 1;
    if (frequency > 0 && std::isfinite(durationSeconds) && durationSeconds > 0) {
        // Example: frequency 60, duration 130 s gives t = 3 and four slots at 0, 60, 120 and 180;
        // a duration of 120 gives three.
        const double t = std::ceil(durationSeconds / frequency);
        // Slot times are whole seconds in 32 bits.
        const double byTime = std::floor(double(std::numeric_limits<int32_t>::max()) / frequency);
        // Capped so the last slot time still fits in int32 and the list holds at most kMaxSlots
        // entries, as count is capped + 1.
        const double capped = std::min({t, byTime, double(kMaxSlots - 1)});
        if (capped >= 1) count = static_cast<int64_t>(capped) + 1;
    }
    list.reserve(count);
    for (int64_t k = 0; k < count; ++k)
        list.append(Slot{static_cast<int32_t>(k * std::max(frequency, 0)), false});
    return list;
}

RandomSource systemRandom() {
    return [] { return QRandomGenerator::global()->generate(); };
}

namespace {

// (r mod 100) / 100, at most limit, at least 0.
float fraction(uint32_t r, float limit) {
    // Example: r 12345 gives 45, so 0.45; a limit of 0.3 lowers it to 0.3.
    float v = static_cast<float>(r % 100) / 100.0f;
    v = std::min(v, limit);
    return std::max(v, 0.0f);
}

// 1 - mark / frame, never below 0 (a mark larger than the video sits at the edge it starts from).
float room(double mark, int frame) {
    if (frame <= 0) return 0.0f;
    // Example: a mark 200 wide on a frame 1000 wide leaves 0.8.
    return std::max(static_cast<float>(1.0 - mark / frame), 0.0f);
}

} // namespace

Place randomPlace(int32_t mode, QSizeF mark, int frameWidth, int frameHeight, const RandomSource& random) {
    const float maxX = room(mark.width(), frameWidth);
    const float maxY = room(mark.height(), frameHeight);
    // Both random values are drawn in every mode, so a fixed source yields the same sequence of
    // calls.
    const float rx = fraction(random(), maxX);
    const float ry = fraction(random(), maxY);
    float x = rx, y = ry;
    if (mode == 1) {
        // Chooses an edge: 0 the left (x 0, y stays random), 1 the top or bottom with a new random
        // x, otherwise the right (x at maxX).
        switch ((random() % 100) % 3) {
        case 0:
            x = 0;
            break;
        case 1:
            x = fraction(random(), maxX);
            y = (random() % 2) ? maxY : 0.0f;
            break;
        default:
            x = maxX;
            break;
        }
    }
    return Place{x, y};
}

int visitDueSlots(QList<Slot>& list, double now, const std::function<void()>& move) {
    if (!std::isfinite(now)) return 0;
    // Slots are in time order: the first one that can be due is the first at or after now - 0.2.
    auto it = std::lower_bound(list.begin(), list.end(), now - 0.2,
                               [](const Slot& s, double t) { return s.time < t; });
    int moves = 0;
    for (; it != list.end() && it->time < now + 0.2; ++it) {
        // Stops at a slot already made rather than skipping it.
        if (it->show) break;
        move();
        it->show = true;
        ++moves;
    }
    return moves;
}

} // namespace watermark
