// A button's four state pictures (normal, hover, pressed, disabled) set in one call from a name
// pattern: "%1" in the pattern stands for the state's part of the name. The completeness test reads
// these calls to find the pictures they name, so the pattern is written as a literal. Main thread.
#pragma once

#include <QString>

class ZYKButton;

// How the pictures of one button name their states.
enum class StateNaming {
    Numbered, // 1 normal, 3 hover, 2 pressed, 4 disabled ("NewImages/full%1.png")
    Chinese,  // 默认, 移动, 点击, 不可用 ("images/停止%1.png")
    Words,    // Normal, On, Down, Disable ("images/btnCommon_%1.png")
};
// Foreground pictures (normalImage ...) or background pictures (normalBackgroundImage ...).
enum class PictureLayer { Foreground, Background };
// By the exact name in "Settings.bundle", or also with the "png", "@3x" and "@2x" variants.
enum class PictureLookup { Exact, WithVariants };

struct StatePictureNames {
    QString normal, on, down, disabled;
};

// The four names a pattern gives.
StatePictureNames statePictureNames(const QString& pattern, StateNaming naming);

void setStatePictures(ZYKButton* button, const QString& pattern, StateNaming naming,
                      PictureLayer layer = PictureLayer::Foreground,
                      PictureLookup lookup = PictureLookup::Exact);
// For pictures whose names follow no pattern.
void setStatePictures(ZYKButton* button, const StatePictureNames& names,
                      PictureLayer layer = PictureLayer::Foreground,
                      PictureLookup lookup = PictureLookup::Exact);
