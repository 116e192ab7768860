/*
 * Defines the controls' log category; with QtInfoMsg as the default level, debug traces stay off
 * unless logging rules enable them.
 */
#include "controls/ControlsLog.h"

Q_LOGGING_CATEGORY(lcControls, "kiv.controls", QtInfoMsg)
