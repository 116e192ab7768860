// The exported MediaPlayer_ calls over hxk::media::Player. Handles are tracked, so a closed or
// foreign handle is refused instead of followed (MediaPlayer_GetAudioData, called on the audio
// render thread, only checks for NULL: it must not wait for the handle registry).
#include <mutex>
#include <unordered_set>

#include "MediaPlayer.h"
#include "MediaPlayerBench.h"
#include "NDFErrors.h"
#include "lasterror.h"
#include "media/player.h"

namespace {

using hxk::media::Player;

// Every call that finds no live player reports this code, both as its return value and as the
// thread's last error.
constexpr uint32_t kBadHandle = NDF_ERR_BAD_ARGUMENT;

// g_players holds each player handed out by MediaPlayer_Create and not yet closed; a handle is
// followed only while its address is in the set, and every access to the set takes this mutex.
std::mutex g_playersMutex;
std::unordered_set<const void*> g_players;

// Returns h as a player only when it is non-null and registered. The lock is released before the
// caller uses the player, so the registry guards the lookup, not the player's own calls.
Player* live(MEDIA_PLAYER_HANDLE h) {
    std::lock_guard lock(g_playersMutex);
    return h && g_players.count(h) == 1 ? static_cast<Player*>(h) : nullptr;
}

// A non-OK code becomes the thread's last error and is returned as an int; NDF_OK passes through
// without touching the last error, so an earlier failure stays readable.
int result(uint32_t code) {
    if (code != NDF_OK) hxk::setLastError(code);
    return static_cast<int>(code);
}

} // namespace

extern "C" {

MEDIA_PLAYER_HANDLE MediaPlayer_Create(const char* szKanPath, const unsigned char* pPassword, int pwLen) {
    uint32_t err = NDF_OK;
    std::unique_ptr<Player> p;
    // Any exception from creation is caught so that it does not cross the C boundary, and is
    // reported as out of memory.
    try {
        p = Player::create(szKanPath, pPassword, pwLen, err);
    } catch (...) {
        err = NDF_ERR_NO_MEMORY;
    }
    if (!p) {
        // A null player with no code set is reported as NDF_ERR_MEDIA_OPEN.
        hxk::setLastError(err ? err : uint32_t(NDF_ERR_MEDIA_OPEN));
        return nullptr;
    }
    // The player is registered before its handle is returned; if the insertion throws, the
    // unique_ptr still owns the player and destroys it on return.
    try {
        std::lock_guard lock(g_playersMutex);
        g_players.insert(p.get());
    } catch (...) {
        hxk::setLastError(NDF_ERR_NO_MEMORY);
        return nullptr;
    }
    // Ownership passes to the caller here and comes back only through MediaPlayer_Close, which
    // deletes the player.
    return p.release();
}

int MediaPlayer_SetStatusCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerStatusCallback cb, void* user) {
    Player* p = live(h);
    return result(p ? p->setStatusCallback(cb, user) : kBadHandle);
}

int MediaPlayer_SetCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerAudioCallback audioCb,
                            MediaPlayerVideoCallback videoCb, int pixFmt, void* user) {
    Player* p = live(h);
    return result(p ? p->setCallback(audioCb, videoCb, pixFmt, user) : kBadHandle);
}

int MediaPlayer_SetCPUCount(MEDIA_PLAYER_HANDLE h, int count) {
    Player* p = live(h);
    return result(p ? p->setCpuCount(count) : kBadHandle);
}

int MediaPlayer_OpenFile(MEDIA_PLAYER_HANDLE h, const char* szPath) {
    Player* p = live(h);
    if (!p) return result(kBadHandle);
    // An exception from open is turned into NDF_ERR_NO_MEMORY instead of crossing the C boundary.
    try {
        return result(p->open(szPath));
    } catch (...) {
        return result(NDF_ERR_NO_MEMORY);
    }
}

int MediaPlayer_GetMediaInfo(MEDIA_PLAYER_HANDLE h, MEDIA_AUDIO_INFO* audio, MEDIA_VIDEO_INFO* video) {
    Player* p = live(h);
    return result(p ? p->mediaInfo(audio, video) : kBadHandle);
}

int MediaPlayer_Play(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    return result(p ? p->play() : kBadHandle);
}

int MediaPlayer_Pause(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    return result(p ? p->pause() : kBadHandle);
}

int MediaPlayer_Stop(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    return result(p ? p->stop() : kBadHandle);
}

int MediaPlayer_Seek(MEDIA_PLAYER_HANDLE h, int64_t position) {
    Player* p = live(h);
    return result(p ? p->seek(position) : kBadHandle);
}

int MediaPlayer_SetVolTimes(MEDIA_PLAYER_HANDLE h, double factor) {
    Player* p = live(h);
    return result(p ? p->setVolume(factor) : kBadHandle);
}

int MediaPlayer_SetSpeed(MEDIA_PLAYER_HANDLE h, double rate) {
    Player* p = live(h);
    return result(p ? p->setSpeed(rate) : kBadHandle);
}

// This query returns a value, not a code, so a bad handle gives -1 with the last error set; the
// time queries below give 0 instead.
int MediaPlayer_GetStatus(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    if (!p) {
        hxk::setLastError(NDF_ERR_BAD_ARGUMENT);
        return -1;
    }
    return p->status();
}

int64_t MediaPlayer_GetPlayTime(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    if (!p) {
        hxk::setLastError(NDF_ERR_BAD_ARGUMENT);
        return 0;
    }
    return p->playTime();
}

int64_t MediaPlayer_GetDuration(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    if (!p) {
        hxk::setLastError(NDF_ERR_BAD_ARGUMENT);
        return 0;
    }
    return p->duration();
}

// The int from result() is cast to unsigned, so NDF_OK is 0 and failure codes keep their bits.
unsigned int MediaPlayer_GetAudioTrackInfo(MEDIA_PLAYER_HANDLE h, AUDIO_TRACK_INFO* info, int* count) {
    Player* p = live(h);
    return static_cast<unsigned>(result(p ? p->audioTracks(info, count) : kBadHandle));
}

unsigned int MediaPlayer_GetSubtitleTrackInfo(MEDIA_PLAYER_HANDLE h, SUBTITLE_TRACK_INFO* info, int* count) {
    Player* p = live(h);
    return static_cast<unsigned>(result(p ? p->subtitleTracks(info, count) : kBadHandle));
}

unsigned int MediaPlayer_SetAudioIndex(MEDIA_PLAYER_HANDLE h, int index) {
    Player* p = live(h);
    return static_cast<unsigned>(result(p ? p->setAudioIndex(index) : kBadHandle));
}

unsigned int MediaPlayer_SetSubtitleIndex(MEDIA_PLAYER_HANDLE h, int index) {
    Player* p = live(h);
    return static_cast<unsigned>(result(p ? p->setSubtitleIndex(index) : kBadHandle));
}

// The registry is not consulted, so the audio render thread never waits on g_playersMutex; the
// handle is cast directly, and a negative size or a null buffer is refused.
int MediaPlayer_GetAudioData(MEDIA_PLAYER_HANDLE h, unsigned char* buffer, int size) {
    if (!h || !buffer || size < 0) {
        hxk::setLastError(NDF_ERR_BAD_ARGUMENT);
        return -1;
    }
    return static_cast<Player*>(h)->audioData(buffer, size);
}

#ifdef KIV_BENCH_PROBES
int MediaPlayer_BenchLastPull(MEDIA_PLAYER_HANDLE h, int64_t* startUs, int64_t* endUs) {
    if (!h || !startUs || !endUs || !static_cast<Player*>(h)->lastPull(*startUs, *endUs))
        return int(NDF_ERR_BAD_ARGUMENT);
    return 0;
}

int MediaPlayer_BenchPictures(MEDIA_PLAYER_HANDLE h, MEDIA_BENCH_PICTURES* out) {
    Player* p = live(h);
    if (!p || !out) return int(NDF_ERR_BAD_ARGUMENT);
    p->pictureCounts(out->delivered, out->late, out->passedOver, out->refused);
    return 0;
}
#endif

// A player whose close() returns false stays registered and allocated, so its handle remains
// usable and NDF_ERR_MEDIA_STATE is reported.
int MediaPlayer_Close(MEDIA_PLAYER_HANDLE h) {
    Player* p = live(h);
    if (!p) return result(NDF_ERR_BAD_ARGUMENT);
    if (!p->close()) return result(NDF_ERR_MEDIA_STATE);
    {
        // The player leaves the registry before it is deleted, so no later live() call can return
        // the pointer being freed.
        std::lock_guard lock(g_playersMutex);
        g_players.erase(p);
    }
    delete p;
    return 0;
}

// Counts the registered players, so a test can check that every Create was matched by a Close.
int MediaPlayer_DebugOpenCount(void) {
    std::lock_guard lock(g_playersMutex);
    return static_cast<int>(g_players.size());
}

} // extern "C"
