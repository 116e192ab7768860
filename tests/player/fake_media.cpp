/*
 * Implements the media player C interface for tests: each entry point logs its name and arguments
 * into a shared call list and answers the code a test set for that name, or zero. State lives in
 * one mutex-guarded singleton reset by fake::reset, while audio pull counters are atomics so
 * GetAudioData runs without the lock. Create returns the address of one static handle, so one
 * player exists at a time. deliverFrames and sendStatus run the stored callbacks on a separate
 * thread and join it.
 */
#include "fake_media.h"
#include "MediaPlayerBench.h"
#include "NDFErrors.h"

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Logged calls, injected failure codes, reported media info and times, the last password and the
// registered callbacks; each access to it takes lock.
struct State {
    std::mutex lock;
    std::vector<std::string> calls;
    std::map<std::string, int> failures;
    MEDIA_AUDIO_INFO audio{};
    MEDIA_VIDEO_INFO video{};
    int64_t playTime = 0;
    int64_t duration = 0;
    std::string password;
    MediaPlayerStatusCallback statusCb = nullptr;
    void* statusUser = nullptr;
    MediaPlayerVideoCallback videoCb = nullptr;
    void* videoUser = nullptr;
    bool open = false;
};

// A function-local static, so it is built once, on first use, with thread-safe initialisation.
State& state() {
    static State s;
    return s;
}

// Atomics rather than State fields because MediaPlayer_GetAudioData updates them without taking
// the lock.
std::atomic<int> gAudioRequests{0};
std::atomic<int> gLastAudioSize{0};
std::atomic<int> gAudioAfterClose{0};
std::atomic<bool> gClosed{false};
// Only its address is used, as the handle Create returns.
int gHandle;

// Logs name, or name(args) when args is non-empty, and returns the code failAt set for name, else
// 0; record("Seek", "2500000") logs Seek(2500000).
int record(const std::string& name, const std::string& args = "") {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(args.empty() ? name : name + "(" + args + ")");
    auto it = s.failures.find(name);
    return it == s.failures.end() ? 0 : it->second;
}

template <typename T> std::string str(T v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

} // namespace

namespace fake {

// Restores defaults: empty log and failures, a 640x360, 25 fps video stream with 16:9 aspect, zero
// times, no callbacks and zeroed audio counters; open is left as it was.
void reset() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.failures.clear();
    s.audio = MEDIA_AUDIO_INFO{};
    s.video = MEDIA_VIDEO_INFO{};
    s.video.exist = 1;
    s.video.w = 640;
    s.video.h = 360;
    s.video.fps = 25;
    s.video.aspect = 16.0 / 9.0;
    s.playTime = s.duration = 0;
    s.password.clear();
    s.statusCb = nullptr;
    s.videoCb = nullptr;
    s.statusUser = s.videoUser = nullptr;
    gAudioRequests = 0;
    gLastAudioSize = 0;
    gAudioAfterClose = 0;
    gClosed = false;
}

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().calls;
}

// Counts logged entries starting with prefix, so count("Seek") matches every Seek(...) entry;
// rfind at position 0 is a starts-with test.
size_t count(const std::string& prefix) {
    size_t n = 0;
    for (const auto& c : calls())
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

void failAt(const std::string& function, int code) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().failures[function] = code;
}

void setMediaInfo(const MEDIA_AUDIO_INFO& audio, const MEDIA_VIDEO_INFO& video) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().audio = audio;
    state().video = video;
}

void setTimes(int64_t playTime, int64_t duration) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().playTime = playTime;
    state().duration = duration;
}

std::string password() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().password;
}

// Copies the callback under the lock and calls it outside, so it may call back into the player
// without deadlocking on the non-recursive mutex; answers -1 when no video callback is set.
int deliverFrames(PLAYER_VIDEO_FRAME* list) {
    MediaPlayerVideoCallback cb;
    void* user;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        cb = state().videoCb;
        user = state().videoUser;
    }
    int answer = -1;
    // The thread captures by reference; joining before returning keeps answer, cb and user alive
    // while it runs.
    if (cb) std::thread([&] { answer = cb(list, user); }).join();
    return answer;
}

void sendStatus(int status, int value) {
    MediaPlayerStatusCallback cb;
    void* user;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        cb = state().statusCb;
        user = state().statusUser;
    }
    if (cb) std::thread([&] { cb(status, value, user); }).join();
}

int audioRequests() {
    return gAudioRequests;
}
int lastAudioSize() {
    return gLastAudioSize;
}
int audioRequestsAfterClose() {
    return gAudioAfterClose;
}

} // namespace fake

extern "C" {

MEDIA_PLAYER_HANDLE MediaPlayer_Create(const char* szKanPath, const unsigned char* pPassword, int pwLen) {
    // Any nonzero failure code makes Create return null and leaves the password, open flag and
    // closed flag untouched.
    const int fail = record("Create", std::string(szKanPath ? szKanPath : "null") + "," + str(pwLen));
    if (fail) return nullptr;
    std::lock_guard<std::mutex> guard(state().lock);
    // The password is kept as pwLen raw bytes, so embedded zero bytes survive; a null pointer
    // stores an empty string.
    state().password = pPassword ? std::string(reinterpret_cast<const char*>(pPassword), size_t(pwLen)) : "";
    state().open = true;
    gClosed = false;
    return &gHandle;
}

int MediaPlayer_SetStatusCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerStatusCallback cb, void* user) {
    const int fail = record("SetStatusCallback", user ? "user" : "null");
    std::lock_guard<std::mutex> guard(state().lock);
    state().statusCb = cb;
    state().statusUser = user;
    // The callback is stored even when a failure code is returned.
    return fail;
}

int MediaPlayer_SetCallback(MEDIA_PLAYER_HANDLE h, MediaPlayerAudioCallback audioCb,
                            MediaPlayerVideoCallback videoCb, int pixFmt, void* user) {
    const int fail = record("SetCallback", std::string(audioCb ? "audio" : "null") + "," + str(pixFmt));
    std::lock_guard<std::mutex> guard(state().lock);
    state().videoCb = videoCb;
    state().videoUser = user;
    return fail;
}

int MediaPlayer_SetCPUCount(MEDIA_PLAYER_HANDLE h, int count) {
    return record("SetCPUCount", str(count));
}
int MediaPlayer_OpenFile(MEDIA_PLAYER_HANDLE h, const char* szPath) {
    return record("OpenFile", szPath);
}

int MediaPlayer_GetMediaInfo(MEDIA_PLAYER_HANDLE h, MEDIA_AUDIO_INFO* audio, MEDIA_VIDEO_INFO* video) {
    const int fail = record("GetMediaInfo");
    std::lock_guard<std::mutex> guard(state().lock);
    *audio = state().audio;
    *video = state().video;
    return fail;
}

int MediaPlayer_Play(MEDIA_PLAYER_HANDLE h) {
    return record("Play");
}
int MediaPlayer_Pause(MEDIA_PLAYER_HANDLE h) {
    return record("Pause");
}
int MediaPlayer_Stop(MEDIA_PLAYER_HANDLE h) {
    return record("Stop");
}
int MediaPlayer_Seek(MEDIA_PLAYER_HANDLE h, int64_t position) {
    return record("Seek", str(position));
}
int MediaPlayer_SetVolTimes(MEDIA_PLAYER_HANDLE h, double factor) {
    return record("SetVolTimes", str(factor));
}
int MediaPlayer_SetSpeed(MEDIA_PLAYER_HANDLE h, double rate) {
    return record("SetSpeed", str(rate));
}
// Answers 1 whatever failure code is set for GetStatus.
int MediaPlayer_GetStatus(MEDIA_PLAYER_HANDLE h) {
    record("GetStatus");
    return 1;
}

int64_t MediaPlayer_GetPlayTime(MEDIA_PLAYER_HANDLE h) {
    record("GetPlayTime");
    std::lock_guard<std::mutex> guard(state().lock);
    return state().playTime;
}

int64_t MediaPlayer_GetDuration(MEDIA_PLAYER_HANDLE h) {
    record("GetDuration");
    std::lock_guard<std::mutex> guard(state().lock);
    return state().duration;
}

unsigned int MediaPlayer_GetAudioTrackInfo(MEDIA_PLAYER_HANDLE h, AUDIO_TRACK_INFO* info, int* count) {
    return unsigned(record("GetAudioTrackInfo", info ? "records" : "null"));
}

unsigned int MediaPlayer_GetSubtitleTrackInfo(MEDIA_PLAYER_HANDLE h, SUBTITLE_TRACK_INFO* info, int* count) {
    return unsigned(record("GetSubtitleTrackInfo", info ? "records" : "null"));
}

unsigned int MediaPlayer_SetAudioIndex(MEDIA_PLAYER_HANDLE h, int index) {
    return unsigned(record("SetAudioIndex", str(index)));
}

unsigned int MediaPlayer_SetSubtitleIndex(MEDIA_PLAYER_HANDLE h, int index) {
    return unsigned(record("SetSubtitleIndex", str(index)));
}

// Not logged in calls, only counted; each byte of buffer is set to 0x11 so a test can recognise
// data that came from here.
int MediaPlayer_GetAudioData(MEDIA_PLAYER_HANDLE h, unsigned char* buffer, int size) {
    ++gAudioRequests;
    gLastAudioSize = size;
    if (gClosed) ++gAudioAfterClose;
    for (int i = 0; i < size; ++i)
        buffer[i] = 0x11;
    return 0;
}

int MediaPlayer_Close(MEDIA_PLAYER_HANDLE h) {
    // With the callbacks cleared, later deliverFrames return -1 and sendStatus does nothing until
    // new callbacks are registered.
    record("Close");
    gClosed = true;
    std::lock_guard<std::mutex> guard(state().lock);
    state().open = false;
    state().statusCb = nullptr;
    state().videoCb = nullptr;
    return 0;
}

#ifdef KIV_BENCH_PROBES
// Benchmark builds: the fake keeps no probes.
int MediaPlayer_BenchLastPull(MEDIA_PLAYER_HANDLE, int64_t*, int64_t*) {
    return int(NDF_ERR_BAD_ARGUMENT);
}
int MediaPlayer_BenchPictures(MEDIA_PLAYER_HANDLE, MEDIA_BENCH_PICTURES*) {
    return int(NDF_ERR_BAD_ARGUMENT);
}
#endif
}
