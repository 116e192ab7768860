// Sizes of the main window's areas, in points (pixels).
#pragma once

#include "controls/Palette.h"

namespace windowmetrics {
using palette::kTitleBarHeight;
inline constexpr double kBottomBarHeight = 60;
inline constexpr double kListPanelWidth = 300;
inline constexpr double kListTabHeight = 30;
inline constexpr double kRowHeight = 24;
inline constexpr double kThumbWidth = 20;
inline constexpr double kMenuRowHeight = 30;
inline constexpr double kRowMenuHeight = 90;
inline constexpr double kListMenuHeight = 60;
inline constexpr double kMenuInset = 10;
} // namespace windowmetrics
