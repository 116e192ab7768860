/* What libHXPlayer exports: HXPLAYER_API marks a name visible outside the library when the library
 * itself is built (HXPLAYER_BUILDING); callers see plain declarations. */
#ifndef KIV_PLAYER_PLAYERAPI_H
#define KIV_PLAYER_PLAYERAPI_H

#if defined(HXPLAYER_BUILDING)
#define HXPLAYER_API __attribute__((visibility("default")))
#else
#define HXPLAYER_API
#endif

#endif
