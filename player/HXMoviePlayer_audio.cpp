/* Audio output: one SDL audio device per player with media sound, pulling signed 16-bit stereo PCM at
 * 44100 Hz from the media library on SDL's audio thread. No device: playback goes on without sound. */
#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "HXMoviePlayer.h"
#include "Log.h"
#ifdef KIV_BENCH_PROBES
#include "AvSyncProbe.h"
#include "MediaPlayerBench.h"
#endif

#define AUDIO_ERROR(code) std::fprintf(stderr, "ERROR %d [%s:%u]\n", int(code), __PRETTY_FUNCTION__, __LINE__)

namespace {

/* SDL's audio thread. */
void audioUnitCallback(void* user, Uint8* stream, int len) {
    static_cast<HXMoviePlayer*>(user)->audioUnitCallback(stream, len);
}

} // namespace

int HXMoviePlayer::audioUnitCallback(unsigned char* data, int len) {
    if (!data || len <= 0) return 0;
    std::memset(data, 0, size_t(len));
    if (!isPlaying) return 0;
    [[maybe_unused]] const int sound = MediaPlayer_GetAudioData(handle, data, len);
#ifdef KIV_BENCH_PROBES
    int64_t start = 0, end = 0;
    if (sound > 0 && MediaPlayer_BenchLastPull(handle, &start, &end) == 0)
        _avSync->pulled(AvSyncProbe::monoNowUs(), start, end, sound, len);
#endif
    return 0;
}

void HXMoviePlayer::startAudioSystem() {
    PLAYER_LOG("startAudioSystem");
    if (_audioUnit) {
        PLAYER_LOG("startAudioSystem _audioUnit exit");
        return;
    }
    if (!_audioSubsystem) {
        // SDL's audio brings its event system, which would take SIGINT and SIGTERM for a quit event
        // nobody reads: the program could no longer be ended by them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            AUDIO_ERROR(-1);
            return;
        }
        _audioSubsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = ::audioUnitCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    _audioUnit = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_audioUnit == 0) AUDIO_ERROR(-1);
}

void HXMoviePlayer::startUnit() {
    if (_audioUnit) SDL_PauseAudioDevice(_audioUnit, 0);
}

void HXMoviePlayer::stopUnit() {
    if (_audioUnit) SDL_PauseAudioDevice(_audioUnit, 1);
}

void HXMoviePlayer::stopAudioSystem() {
    if (_audioUnit) {
        PLAYER_LOG("stopAudioSystem");
        stopUnit();
        /* Returns once SDL's audio thread has ended: no callback runs afterwards. */
        SDL_CloseAudioDevice(_audioUnit);
        _audioUnit = 0;
    }
    if (_audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _audioSubsystem = false;
    }
}
