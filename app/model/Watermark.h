// The package's watermark: its text, colour and size, where the video mark is placed, and the schedule
// and places of its random moves. Pure computations; the controller applies them (main thread).
#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class PlayerConfig;

namespace watermark {

// A colour word of a package configuration, 0x00BBGGRR (red in the low byte); the high byte is unused.
QColor colorWithHex(uint32_t value);

// The configured font size; 0 or less gives the default, large values are capped.
constexpr double kDefaultFontSize = 30;
constexpr double kMaxFontSize = 400;
double fontSizeFor(int32_t configured);

struct Style {
    QString text; // empty: no watermark at all
    QColor color;
    double fontSize = kDefaultFontSize;
    bool isEmpty() const { return text.isEmpty(); }
};
// config: the configuration of the package on show, null when none (no watermark then).
Style styleFor(const PlayerConfig* config);

// A place handed to the engine: 0..1 a fraction of the picture, above 1 pixels from the left or top
// edge, negative a distance from the right or bottom edge.
struct Place {
    double cx = 0;
    double cy = 0;
    bool operator==(const Place&) const = default;
};

// The first place of the video mark by the placement mode; mark is the mark picture's size. Nothing
// when the video has no width or height (no mark then).
std::optional<Place> placement(int32_t mode, int32_t left, int32_t top, QSizeF mark, int frameWidth,
                               int frameHeight);
// Modes 1 (along the edges) and 2 (anywhere) move; the others stay put.
inline bool moves(int32_t mode) {
    return mode == 1 || mode == 2;
}

// One planned move: whole seconds from the start, and whether it has been made.
struct Slot {
    int32_t time = 0;
    bool show = false;
    bool operator==(const Slot&) const = default;
};
// At most this many slots, whatever the duration.
constexpr int kMaxSlots = 100000;
// Slots at 0, f, 2f, ... up to the duration rounded up to a multiple of f. A frequency of 0 or less,
// or a duration that is not a positive number, gives one slot at 0.
QList<Slot> schedule(int32_t frequency, double durationSeconds);

// 32-bit random numbers, uniform.
using RandomSource = std::function<uint32_t()>;
RandomSource systemRandom();
// A random place for a moving mark that stays inside the picture (a mark larger than the video sits at 0).
Place randomPlace(int32_t mode, QSizeF mark, int frameWidth, int frameHeight, const RandomSource& random);

// Runs move for each slot due at now (within 0.2 s) not made yet, and marks it made; a due slot that
// was already made ends the visit. The number of moves.
int visitDueSlots(QList<Slot>& list, double now, const std::function<void()>& move);

} // namespace watermark
