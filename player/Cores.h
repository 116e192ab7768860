/* The host's processor count, which the engine's decoding and scaling threads are sized by. Exported by
 * libHXPlayer as a plain function. Any thread. */
#ifndef KIV_PLAYER_CORES_H
#define KIV_PLAYER_CORES_H

#include "PlayerApi.h"

extern "C" {
/* Processors the host has (at least 1). */
HXPLAYER_API int countCores();
}

#endif
