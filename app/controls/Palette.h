// Colours and metrics that more than one part of the window uses, each defined once here.
#pragma once

#include <QColor>

namespace palette {

// The accent blue of the window background, the title bar, the current list row and highlights.
inline constexpr QColor kAccentBlue{33, 176, 235};
// The dark grey of the list panel, its rows and its scroll thumb.
inline constexpr QColor kListGrey{50, 50, 50};
// The message box and the list's menus.
inline constexpr QColor kMenuColour{23, 26, 32};
// The text of the message box and the password box.
inline constexpr QColor kBoxTextGrey{204, 204, 204};

// Height of the custom title bar along the window's top, in points.
inline constexpr double kTitleBarHeight = 35;

} // namespace palette
