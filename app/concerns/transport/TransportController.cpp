/*
 * Drives the current player on the main thread: play and pause, slider seeks, skips, stop, and a
 * 100 ms tick that refreshes progress and labels. Each installed player raises a generation
 * number, which queued play requests and the end and failure blocks capture; any report carrying
 * an older number is dropped. An accepted end rewinds and pauses the player, then, unless
 * _isNotPlayNext is set, queues playNextByMode, which asks transport::playNextStep for the step
 * and hands it to the host. _emptyEnds counts consecutive ends that never passed position 0, so a
 * loop of rows that play nothing halts after one round.
 */
#include "concerns/transport/TransportController.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "platform/workspace/WebAddress.h"
#include "concerns/transport/Transport.h"
#include "model/ItemFailures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

// The tick period: ten refreshes of the slider and time labels per second.
constexpr int kTickMs = 100;

double seconds(CMTime t) {
    return CMTimeGetSeconds(t);
}

QString timeText(double s) {
    return HelpClass::returnTimeToStr(static_cast<float>(s));
}

} // namespace

TransportController::TransportController(PlaybackState& playback, const ListState& list,
                                         const Outlets& outlets, TransportHost host, QObject* parent)
    : QObject(parent), _playback(playback), _list(list), _o(outlets), _host(std::move(host)) {}

void TransportController::playPause() {
    // The request is for the player current now; a player that replaced it has requests of its own.
    const quint64 generation = _generation;
    // Queued behind pending main-thread work; if playerInstalled ran in between, the captured
    // generation no longer matches and the request is dropped.
    kiv::postToMain(this, [this, generation] {
        MoviePlayer* player = _playback._wtPlayer.get();
        if (!player || generation != _generation) return;
        const FileEntry* entry = _list.currentEntry();
        if (!entry || !kiv::pathExists(entry->path)) {
            _host.fileGone();
            return;
        }
        _playback.isPlaying = !_playback.isPlaying;
        _o.playpauseBtn->setSelected(_playback.isPlaying);
        if (!_playback.isPlaying) {
            removeTimer();
            player->pause();
            return;
        }
        const PlayerConfig* config = _host.activeConfig();
        // The start address opens only for file types of 2 or more and only within the first 0.5
        // s, so resuming mid-media does not open it again.
        if (config && config->dwHXFileType() >= 2 && !config->szStartPlayUrl().isEmpty() &&
            seconds(player->currentTime()) < 0.5)
            kiv::openWebAddress(config->szStartPlayUrl());
        _host.showContentArea(presentation::ContentMoment::PlayStarted);
        startPlay(*player);
    });
}

void TransportController::startPlay(MoviePlayer& player) {
    addTimer();
    player.SetSpeed(_host.speed());
    // Cleared so that this run's end report is acted on even if an earlier end of the same player
    // was already handled.
    _endHandled = false;
    player.play();
    _o.playpauseBtn->setSelected(true);
}

void TransportController::addTimer() {
    removeTimer();
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(kTickMs);
    connect(_timer.get(), &QTimer::timeout, this, [this] { tick(); });
    _timer->start();
}

void TransportController::removeTimer() {
    _timer.reset();
}

void TransportController::tick() {
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double cur = seconds(player->currentTime());
    const double dur = seconds(player->duration());
    // This is latched, so if any tick saw a position past 0, the end counts as a played run even
    // if the player is back at 0 when it reports its end.
    if (cur > 0) _reachedPosition = true;
    _o.playerProgressSlider->setProgress(transport::progressFor(cur, dur));
    _o.currentTimeLabel->setText(timeText(cur));
    _o.timeLabel->setText("/ " + timeText(dur));
    _host.moveWatermark(cur);
}

void TransportController::actionMouseDownForProgressSliderBlock(WTProgressSlider* slider, float) {
    if (slider != _o.playerProgressSlider) return;
    // Only a playing player is paused here; isPlaying stays true, so the mouse-up sees it and
    // resumes play.
    if (!_playback._wtPlayer || !_playback.isPlaying) return;
    removeTimer();
    _playback._wtPlayer->pause();
    _o.playpauseBtn->setSelected(false);
}

void TransportController::actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    if (slider != _o.playerProgressSlider) return;
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double dur = seconds(player->duration());
    // The labels preview the drag without seeking: progress 0.25 of a 200 s duration shows 50 s.
    _o.currentTimeLabel->setText(timeText(progress * dur));
    _o.timeLabel->setText("/ " + timeText(dur));
}

void TransportController::actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    if (slider != _o.playerProgressSlider) return;
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double dur = seconds(player->duration());
    // Without a known duration there is nowhere to go.
    if (std::isfinite(dur) && dur > 0) {
        // Progress is clamped before scaling, so a release past the slider's end seeks to the
        // duration itself.
        const float t = static_cast<float>(std::clamp(double(progress), 0.0, 1.0) * dur);
        player->seekTime(seekTimeFor(SeekKind::Slider, t));
        _o.currentTimeLabel->setText(timeText(t));
    }
    if (!_playback.isPlaying) return;
    startPlay(*player);
}

void TransportController::stop() {
    // Without media nothing plays: a shown picture or page stays.
    if (!_playback._wtPlayer) return;
    _isNotPlayNext = true;
    _playback.isPlaying = false;
    removeTimer();
    _playback._wtPlayer->stop();
    _o.playpauseBtn->setSelected(false);
    _host.showContentArea(presentation::ContentMoment::Stopped);
}

void TransportController::skipForward() {
    skip(true);
}

void TransportController::skipBack() {
    skip(false);
}

void TransportController::skip(bool forward) {
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double target =
        transport::skipTarget(forward, seconds(player->currentTime()), seconds(player->duration()));
    player->seekTime(seekTimeFor(SeekKind::Skip, static_cast<float>(target)));
    // Ticks at once so the slider and labels show the new position without waiting for the timer,
    // whether or not play is running.
    tick();
}

TransportController::PlayerBlocks TransportController::playerInstalled() {
    // Incremented before the blocks capture it, so reports from every earlier player fail the
    // generation check.
    const quint64 generation = ++_generation;
    _endHandled = false;
    _reachedPosition = false;
    // Both run on the media library's status thread: they only hand the work over.
    return {[this, generation] { kiv::postToMain(this, [this, generation] { onPlayerDidEnd(generation); }); },
            [this, generation](int code) {
                kiv::postToMain(this, [this, generation, code] { onPlayerDidFail(generation, code); });
            }};
}

void TransportController::onPlayerDidFail(quint64 generation, int code) {
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player || generation != _generation) return;
    // A read failure is not the end: the picture where it stopped stays, and the play mode does not move on.
    _playback.isPlaying = false;
    removeTimer();
    player->pause();
    _o.playpauseBtn->setSelected(false);
    tick();
    _host.itemAlert(presentation::playbackFailed(code));
}

void TransportController::onPlayerDidEnd(quint64 generation) {
    MoviePlayer* player = _playback._wtPlayer.get();
    // A player replaced since, or an end already handled, is not acted on.
    if (!player || generation != _generation || _endHandled) return;
    _endHandled = true;
    // A player counts as played if any tick saw a position past 0 or it is past 0 now; three
    // players in a row that end at 0 leave _emptyEnds at 3.
    const bool played = _reachedPosition || seconds(player->currentTime()) > 0;
    _emptyEnds = played ? 0 : _emptyEnds + 1;
    _reachedPosition = false;

    _playback.isPlaying = false;
    player->seekTime(seekTimeFor(SeekKind::Start));
    _o.playerProgressSlider->setProgress(0);
    _o.playpauseBtn->setSelected(false);
    _host.showContentArea(presentation::ContentMoment::PlayEnded);
    removeTimer();
    player->pause();
    _host.playEnded();
    _o.currentTimeLabel->setText(timeText(0));
    // The no-next request is consumed by this one end; the following end follows the play mode
    // again.
    if (_isNotPlayNext) {
        _isNotPlayNext = false;
        return;
    }
    kiv::postToMain(this, [this] { playNextByMode(); });
}

void TransportController::playNextByMode() {
    const FileEntry* entry = _list.currentEntry();
    std::optional<qint64> items;
    // items stays empty when there is no current entry or it has no item list, which playNextStep
    // reads as no item count.
    if (entry && entry->items) items = entry->items->size();
    const transport::NextStep step =
        transport::playNextStep(_menuMoreIndex, _list.isSelectedKivList, _list.kivFiles.size(),
                                _list.currentPlayIndex, items, _list.currentSelectKivIndex);
    // Players that end without playing anything: once every row was tried, the loop stops.
    const qint64 rows =
        _list.isSelectedKivList ? _list.kivFiles.size() : items.value_or(_list.kivFiles.size());
    // With 3 rows, the third consecutive empty end stops here and resets the counter; the max with
    // 1 means an empty list stops at the first empty end.
    if (_emptyEnds > 0 && _emptyEnds >= std::max<qint64>(rows, 1)) {
        _emptyEnds = 0;
        return;
    }
    // An empty step, as from single mode or the end of a sequential list, is not passed on, since
    // the host expects a non-empty one.
    if (step.playIndex || step.selectKivIndex || step.row || step.button != transport::NextStep::NoButton)
        _host.playNext(step);
}

void TransportController::choosePlayMode(qint64 mode) {
    _menuMoreIndex = mode;
    // Single mode sets no-next at once, so the end of what plays now follows the new mode too; any
    // other mode clears it.
    _isNotPlayNext = mode == transport::Single;
}
