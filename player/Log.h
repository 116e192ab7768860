/* Diagnostic lines of the engine: category "kiv.player", debug level, off unless enabled through
 * QT_LOGGING_RULES. Fixed texts only; never a password. */
#ifndef KIV_PLAYER_LOG_H
#define KIV_PLAYER_LOG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

#define PLAYER_LOG(...) qCDebug(lcPlayer, __VA_ARGS__)

#endif
