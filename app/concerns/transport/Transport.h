// The arithmetic of the media transport: progress, skips and the step that follows the end of play.
// Pure functions.
#pragma once

#include <QtGlobal>
#include <optional>

namespace transport {

// cur / dur limited to 0..1; 0 when the duration is zero, negative or not a number.
float progressFor(double cur, double dur);
// Skip forward 30 s (at most to the duration) or back 10 s (at least to 0).
constexpr double kSkipForward = 30;
constexpr double kSkipBack = 10;
double skipTarget(bool forward, double cur, double dur);

// Play modes.
enum PlayMode : qint64 { Single = 0, Sequential = 1, Loop = 2 };

// What follows the end of play: the row to activate (by the list's double click), the item index to
// set first, and which list button is clicked afterwards.
struct NextStep {
    enum Button { NoButton, PlayListButton, KivListButton };
    // The new current entry (file list), set before the row is activated.
    std::optional<qint64> playIndex;
    // The item index set before the row is activated (loop mode wraps through -1).
    std::optional<qint64> selectKivIndex;
    // The row handed to the double-click handler; none: nothing is activated.
    std::optional<qint64> row;
    Button button = NoButton;
};

// fileList: the list shows the opened files. itemCount: the current entry's items, none when the
// entry has none or is outside the list.
NextStep playNextStep(qint64 mode, bool fileList, qint64 entryCount, qint64 currentPlayIndex,
                      std::optional<qint64> itemCount, qint64 currentSelectKivIndex);

} // namespace transport
