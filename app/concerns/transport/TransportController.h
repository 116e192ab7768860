// The media transport of the window: play and pause, the progress slider's reports, stop, skips, the
// 0.1 s tick, the end of play and read failures, and the play mode that says what follows the end of play.
//
// State: the play mode (menuMoreIndex: 0 single, 1 sequential, 2 loop), isNotPlayNext, the tick timer
// (running exactly while media plays) and the generation of the current player. An end or failure
// report carries the generation of the player that sent it and is dropped unless it is the current
// one and that player's end has not been handled since it last started playing. The player and
// whether it plays are read and written in PlaybackState; the list is read in ListState (what follows the
// end of play is the window's to carry out).
// Main thread only, except the end and failure blocks, which only hand their work to it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "concerns/transport/Transport.h"
#include "controls/WTProgressSlider.h"
#include "model/ContentArea.h"
#include "model/PlaybackState.h"
#include "model/ListState.h"
#include "model/Outlets.h"

class PlayerConfig;

// What the transport asks of the window around it.
struct TransportHost {
    // The configuration of the entry on show, or null.
    std::function<const PlayerConfig*()> activeConfig;
    // The message box of an item that cannot be shown.
    std::function<void(const QString&)> itemAlert;
    // Play was asked for while the current entry's file has gone: that is said, and the application is
    // told no file is open.
    std::function<void()> fileGone;
    // The content area laid out again for the moment (play started, ended or stopped).
    std::function<void(presentation::ContentMoment why)> showContentArea;
    // The playback rate to apply at every start of play.
    std::function<float()> speed;
    // The video watermark's moves at a position.
    std::function<void(double now)> moveWatermark;
    // Play ended: the watermark's schedule rebuilt (the package's end address opened), the speed panel
    // closed.
    std::function<void()> playEnded;
    // What follows the end of play by the play mode (never an empty step): the row made current first,
    // the row activated as by a double click with no cell, then the list shown.
    std::function<void(const transport::NextStep& step)> playNext;
};

class TransportController : public QObject, public WTProgressSliderDelegate {
    Q_OBJECT

  public:
    TransportController(PlaybackState& playback, const ListState& list, const Outlets& outlets,
                        TransportHost host, QObject* parent = nullptr);

    // Play or pause the current player (queued on the main thread, for the player current now).
    void playPause();
    // The tick timer started (anew) and stopped.
    void addTimer();
    void removeTimer();
    bool timerRunning() const { return _timer != nullptr; }
    // The tick: progress, time labels and the watermark's moves.
    void tick();
    // The progress slider's reports, every one answered: pressed (play pauses while it is held),
    // dragged (the time labels follow), released (the media seeks there and plays on if it played).
    // Reports of another slider do nothing.
    bool respondsTo(WTProgressSliderDelegate::Operation) const override { return true; }
    void actionMouseDownForProgressSliderBlock(WTProgressSlider* slider, float progress) override;
    void actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) override;
    void actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) override;
    // The player stopped and kept; the next end of play starts nothing.
    void stop();
    // With media: 30 s forward (at most to the end) or 10 s back (at least to the start), the tick at once;
    // the play state stays.
    void skipForward();
    void skipBack();
    // What follows the end of play by the play mode (queued by the end of play).
    void playNextByMode();

    // A new player becomes current: its blocks for the end of play and for a read failure (the
    // media library calls them on its status thread).
    struct PlayerBlocks {
        std::function<void()> didEnd;
        std::function<void(int)> didFail;
    };
    PlayerBlocks playerInstalled();

    // The play mode as the user chooses it: the end of play of what plays now follows it too.
    void choosePlayMode(qint64 mode);
    qint64 menuMoreIndex() const { return _menuMoreIndex; }
    // The next end of play starts nothing (stop, files added); false: it follows the play mode.
    void setNotPlayNext(bool v) { _isNotPlayNext = v; }
    bool isNotPlayNext() const { return _isNotPlayNext; }
    // A row activated: with a cell (the user's click) the end of play starts nothing, else the
    // play mode says.
    void takeNotPlayNextFromMode(bool byCell) { _isNotPlayNext = byCell || _menuMoreIndex == 0; }

  private:
    void startPlay(MoviePlayer& player);
    void onPlayerDidEnd(quint64 generation);
    void onPlayerDidFail(quint64 generation, int code);
    void skip(bool forward);

    PlaybackState& _playback;
    const ListState& _list;
    const Outlets& _o;
    TransportHost _host;

    qint64 _menuMoreIndex = 0;
    bool _isNotPlayNext = false;
    std::unique_ptr<QTimer> _timer;
    quint64 _generation = 0;
    // The current player's end was handled and it has not played since.
    bool _endHandled = false;
    // The current player reported a position past 0.
    bool _reachedPosition = false;
    // Ends in a row of players that played nothing; a loop stops when it has gone round once.
    qint64 _emptyEnds = 0;
};
