#include "app/controls/ControlsLog.h"

namespace kiv {
Q_LOGGING_CATEGORY(lcControls, "kiv.controls", QtInfoMsg)
}
