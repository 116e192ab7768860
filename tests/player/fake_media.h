/* A stand-in for the media player of libHXKernel: records every call, answers what a test sets, and
 * fires the player's callbacks from threads of its own. One player at a time. */
#ifndef KIV_TESTS_FAKE_MEDIA_H
#define KIV_TESTS_FAKE_MEDIA_H

#include <cstdint>
#include <string>
#include <vector>

#include "MediaPlayer.h"

namespace fake {

void reset();
/* Calls in order, e.g. "Create(/a.kiv,3)", "SetCPUCount(8)", "Seek(2500000)". GetAudioData is counted apart.
 */
std::vector<std::string> calls();
size_t count(const std::string& prefix);
/* Makes the named function ("Create", "OpenFile", ...) answer code; for Create any code gives NULL. */
void failAt(const std::string& function, int code);
void setMediaInfo(const MEDIA_AUDIO_INFO& audio, const MEDIA_VIDEO_INFO& video);
void setTimes(int64_t playTime, int64_t duration);
/* The password bytes Create was given. */
std::string password();

/* Runs the video callback with list on a thread of the fake's own, waits for it, returns its answer. */
int deliverFrames(PLAYER_VIDEO_FRAME* list);
/* Runs the status callback with status and value on a thread of the fake's own and waits for it. */
void sendStatus(int status, int value = 0);

/* GetAudioData: number of requests, the last byte count, requests made after Close. Fills with 0x11. */
int audioRequests();
int lastAudioSize();
int audioRequestsAfterClose();

} // namespace fake

#endif
