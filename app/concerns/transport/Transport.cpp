/*
 * Computes the transport's arithmetic without side effects: a progress fraction clamped to 0..1, a
 * skip target kept at or above 0 and at or below a known duration, and the step after play ends,
 * chosen by play mode and by whether the file list or an entry's item list is shown.
 */
#include "concerns/transport/Transport.h"

#include <algorithm>
#include <cmath>

namespace transport {

float progressFor(double cur, double dur) {
    // Any non-finite value or a duration of 0 or less gives 0, so nothing divides by zero; cur 45
    // with dur 90 gives 0.5, and cur 120 gives 1.
    if (!std::isfinite(dur) || dur <= 0 || !std::isfinite(cur)) return 0.0f;
    return static_cast<float>(std::clamp(cur / dur, 0.0, 1.0));
}

double skipTarget(bool forward, double cur, double dur) {
    if (!std::isfinite(cur)) cur = 0;
    const bool known = std::isfinite(dur) && dur > 0;
    if (forward) return known ? std::min(cur + kSkipForward, dur) : cur + kSkipForward;
    return std::max(cur - kSkipBack, 0.0);
}

NextStep playNextStep(qint64 mode, bool fileList, qint64 entryCount, qint64 currentPlayIndex,
                      std::optional<qint64> itemCount, qint64 currentSelectKivIndex) {
    NextStep step;
    if (mode == Sequential) {
        if (fileList) {
            if (currentPlayIndex + 1 < entryCount) {
                step.playIndex = currentPlayIndex + 1;
                step.row = currentPlayIndex + 1;
                step.button = NextStep::PlayListButton;
            }
        } else if (itemCount && currentSelectKivIndex + 1 < *itemCount) {
            step.row = currentSelectKivIndex + 1;
            step.button = NextStep::KivListButton;
        }
    } else if (mode == Loop) {
        if (fileList) {
            qint64 next = currentPlayIndex + 1;
            if (next >= entryCount) next = 0;
            step.playIndex = next;
            if (entryCount > 0) step.row = next;
            step.button = NextStep::PlayListButton;
        } else {
            const qint64 n = itemCount ? *itemCount : entryCount;
            qint64 index = currentSelectKivIndex;
            // At the last item the index wraps to -1, so with n 3 and index 2 the row becomes 0;
            // with n 0 no row is set.
            if (index + 1 >= n) {
                index = -1;
                step.selectKivIndex = -1;
            }
            if (index + 1 < n) step.row = index + 1;
            step.button = NextStep::KivListButton;
        }
    }
    return step;
}

} // namespace transport
