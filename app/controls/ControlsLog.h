// Debug traces of the controls (category "kiv.controls", off unless enabled by QT_LOGGING_RULES).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcControls)
