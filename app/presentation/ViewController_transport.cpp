// Media transport: play and pause, stop, the progress slider, skips, the 0.1 s tick, next and previous,
// and what follows the end of play by the play mode. Main thread, except the end block, which only
// hands its work to the main thread.
#include "window/ViewController.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "frame/HelpClass.h"
#include "frame/NSBundle_Language.h"
#include "frame/Records.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "platform/workspace/WebAddress.h"
#include "presentation/Transport.h"
#include "presentation/ViewHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using presentation::setShown;

namespace {

// Tick interval in milliseconds, so the slider and time labels refresh ten times a second.
constexpr int kTickMs = 100;

double seconds(CMTime t) {
    return CMTimeGetSeconds(t);
}

QString timeText(double s) {
    return HelpClass::returnTimeToStr(static_cast<float>(s));
}

} // namespace

void ViewController::playPausePlayer() {
    // The request is for the player current now; a player that replaced it has requests of its own.
    const quint64 generation = _playback.generation;
    // The player is read when the posted work runs, not when the request is made.
    kiv::postToMain(this, [this, generation] {
        MoviePlayer* player = _playback._wtPlayer.get();
        if (!player || generation != _playback.generation) return;
        const FileEntry* entry = _list.currentEntry();
        // With no current entry, or a path no longer on disk, the user gets an alert. If the host
        // has a setIsOpenFile callback, it is told no file is open. The play state is left
        // untouched.
        if (!entry || !kiv::pathExists(entry->path)) {
            showAlertView(NSBundle::localizedStringForKey("MessageError"),
                          NSBundle::localizedStringForKey("strMustPlayInNoFile"),
                          NSBundle::localizedStringForKey("btnOK"));
            if (_host.setIsOpenFile) _host.setIsOpenFile(false);
            return;
        }
        // The state flips before either branch. Pausing removes the tick first, so the slider
        // stops with the picture.
        _playback.isPlaying = !_playback.isPlaying;
        _outlets.playpauseBtn->setSelected(_playback.isPlaying);
        if (!_playback.isPlaying) {
            removeTimer();
            player->pause();
            return;
        }
        const PlayerConfig* config = activePackageConfig();
        // The start address opens only when all hold: a config with file type 2 or more, a
        // non-empty address, and a position under half a second. Resuming mid-item does not open
        // it again.
        if (config && config->dwHXFileType() >= 2 && !config->szStartPlayUrl().isEmpty() &&
            seconds(player->currentTime()) < 0.5)
            kiv::openWebAddress(config->szStartPlayUrl());
        _outlets.unAddFileBackgroundView->hide();
        setPlayerViewsHidden(false);
        addTimer();
        // Speed is set before play, so a speed chosen while paused takes effect. endHandled is
        // cleared so the next end of this player is acted on.
        player->SetSpeed(_playback._speedValue);
        _playback.endHandled = false;
        player->play();
        _outlets.playpauseBtn->setSelected(true);
    });
}

void ViewController::addTimer() {
    // Removing first keeps a single timer running.
    removeTimer();
    _playback._timer = std::make_unique<QTimer>();
    _playback._timer->setInterval(kTickMs);
    connect(_playback._timer.get(), &QTimer::timeout, this, [this] { changePlayerSlider(); });
    _playback._timer->start();
}

void ViewController::removeTimer() {
    // Destroying the QTimer stops it and drops its timeout connection.
    _playback._timer.reset();
}

void ViewController::changePlayerSlider() {
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double cur = seconds(player->currentTime());
    const double dur = seconds(player->duration());
    // Records that play got past zero; onPlayerDidEnd uses this to tell an item that played from
    // one that ended empty.
    if (cur > 0) _playback.reachedPosition = true;
    _outlets.playerProgressSlider->setProgress(transport::progressFor(cur, dur));
    _outlets.currentTimeLabel->setText(timeText(cur));
    _outlets.timeLabel->setText("/ " + timeText(dur));
    moveVideoWatermark(cur);
}

void ViewController::actionMouseDownForProgressSliderBlock(WTProgressSlider* slider, float) {
    // Only the main slider pauses on press, and only while playing. isPlaying stays true, so the
    // release resumes play.
    if (slider != _outlets.playerProgressSlider) return;
    if (!_playback._wtPlayer || !_playback.isPlaying) return;
    removeTimer();
    _playback._wtPlayer->pause();
    _outlets.playpauseBtn->setSelected(false);
}

void ViewController::actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    // Popup sliders are served first and claim the event. A drag of the main slider only updates
    // the labels: progress 0.25 of a 200 s item shows 50 s. The seek waits for release.
    if (popupSliderProgress(slider, progress)) return;
    if (slider != _outlets.playerProgressSlider) return;
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double dur = seconds(player->duration());
    _outlets.currentTimeLabel->setText(timeText(progress * dur));
    _outlets.timeLabel->setText("/ " + timeText(dur));
}

void ViewController::actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    // Returns true for both popup sliders, so they never seek the media.
    if (popupSliderReleased(slider)) return;
    if (slider != _outlets.playerProgressSlider) return;
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player) return;
    const double dur = seconds(player->duration());
    // Without a known duration there is nowhere to go.
    if (std::isfinite(dur) && dur > 0) {
        // Progress is clamped to 0..1 before scaling: 1.3 on a 200 s item seeks to 200 s, not 260
        // s.
        const float t = static_cast<float>(std::clamp(double(progress), 0.0, 1.0) * dur);
        player->seekTime(CMTimeMakeWithSeconds(t, 1000000000));
        _outlets.currentTimeLabel->setText(timeText(t));
    }
    // A paused player stays paused at the new place. A playing one, paused on press, resumes with
    // a new tick and the stored speed.
    if (!_playback.isPlaying) return;
    addTimer();
    player->SetSpeed(_playback._speedValue);
    _playback.endHandled = false;
    player->play();
    _outlets.playpauseBtn->setSelected(true);
}

void ViewController::stopAction() {
    // Without media nothing plays: a shown picture or page stays.
    if (!_playback._wtPlayer) return;
    // Makes the end handler skip the play mode's next step once.
    _playback.isNotPlayNext = true;
    _playback.isPlaying = false;
    removeTimer();
    _playback._wtPlayer->stop();
    _outlets.playpauseBtn->setSelected(false);
    // The empty state shows again, and the picture and image tab bar are hidden.
    _outlets.unAddFileBackgroundView->show();
    setPlayerViewsHidden(true);
    _outlets.kivShowImageView->hide();
    _outlets.imageTabbarView->hide();
}

void ViewController::nextAction() {
    Outlets& o = _outlets;
    // With media, next skips forward by skipTarget. With PDF pages it turns one page. Otherwise it
    // steps through the list.
    if (MoviePlayer* player = _playback._wtPlayer.get()) {
        const double target =
            transport::skipTarget(true, seconds(player->currentTime()), seconds(player->duration()));
        player->seekTime(CMTimeMakeWithSeconds(static_cast<float>(target), 2147483647));
        changePlayerSlider();
        return;
    }
    if (_pdf._pdfCount >= 1) {
        // At the last page nothing changes: with 5 pages, index 4 stops here.
        if (_pdf.pdfImageIndex >= _pdf._pdfCount - 1) return;
        const int page = _pdf.pdfImageIndex + 1;
        // The index changes only when withSafePage runs the callback.
        withSafePage(page, [this, page] {
            _pdf.pdfImageIndex = page;
            showPdfPageStep(false);
        });
        return;
    }
    // The forward list step hides the progress slider and time labels here; listStep itself hides
    // them only when stepping back.
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel}, false);
    listStep(true);
}

void ViewController::forwardAction() {
    if (MoviePlayer* player = _playback._wtPlayer.get()) {
        const double target =
            transport::skipTarget(false, seconds(player->currentTime()), seconds(player->duration()));
        player->seekTime(CMTimeMakeWithSeconds(static_cast<float>(target), 2147483647));
        changePlayerSlider();
        return;
    }
    if (_pdf._pdfCount >= 1) {
        // At the first page nothing changes.
        if (_pdf.pdfImageIndex < 1) return;
        const int page = _pdf.pdfImageIndex - 1;
        withSafePage(page, [this, page] {
            _pdf.pdfImageIndex = page;
            showPdfPageStep(true);
        });
        return;
    }
    listStep(false);
}

void ViewController::showPdfPageStep(bool previous) {
    Outlets& o = _outlets;
    const int index = _pdf.pdfImageIndex;
    // Zoom resets to 1 and the view refills its parent before the page is drawn.
    o.kivShowImageView->setScaleValue(1.0);
    const QRectF area = kiv::bounds(o.kivShowImageView->parentWidget());
    o.kivShowImageView->setOrginFrame(area);
    kiv::setFrame(o.kivShowImageView, area);
    refreshShowImageWithRotation(readPdfForIndex(index));
    resetKivShowImageViewFrame();
    // The arrows enable by position: with 3 pages, index 0 enables only right and index 2 enables
    // only left.
    o.rightshowBtn->setEnabled(index < _pdf._pdfCount - 1);
    o.leftshowBtn->setEnabled(index > 0);
    o.pdfItemTextField->setText(QString::number(index + 1));
    // A forward step ends here. A backward step also sets the full-screen arrows and enables the
    // toolbar buttons.
    if (!previous) return;
    if (_layout._isFull) {
        o.full_left->setHidden(index == 0);
        o.full_right->setHidden(index == _pdf._pdfCount - 1);
    } else {
        setShown({o.full_left, o.full_right}, false);
    }
    for (ZYKButton* b : {o.showbiliBtn, o.scaleOutBtn, o.scaleInBtn, o.rightshowBtn, o.negativeRotationBtn,
                         o.clockwiseRotationBtn, o.fullscreenBtn})
        b->setEnabled(true);
}

void ViewController::listStep(bool next) {
    Outlets& o = _outlets;
    // With the item list selected, the step moves within the current entry's items; otherwise it
    // moves through the file list.
    if (o.kivListBtn->selected()) {
        const FileEntry* entry = _list.currentEntry();
        const qint64 n = entry && entry->items ? entry->items->size() : 0;
        qint64& index = _list.currentSelectKivIndex;
        // Cleared so a missing package is reported again on this step.
        _list.missingReported.clear();
        if (next) {
            // The index is clamped to the last item going forward and to 0 going back; 4 items at
            // index 3 stays 3. With no items, a forward step leaves the index alone.
            if (n > 0) index = std::min(index + 1, n - 1);
        } else {
            index = std::max<qint64>(index - 1, 0);
            setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel}, false);
        }
        refreshPlayListView();
        // Once the player is set up, visibility follows it: player statuses 1 and 2 show the view
        // and the slider.
        initPlayer(true, [this] {
            Outlets& o = _outlets;
            if (MoviePlayer* player = _playback._wtPlayer.get()) {
                const int status = player->playerStatus();
                const bool active = status == 1 || status == 2;
                o.unAddFileBackgroundView->setHidden(active);
                if (player->view()) player->view()->setVisible(active);
                o.playerProgressSlider->setVisible(active);
            } else {
                // The empty state gives way only to what is on show in its place (a picture or a page, a
                // site); an item that shows nothing (a note, one that failed) leaves it, not a black area.
                const bool shown = !o.kivShowImageView->image().isNull() || _web.siteOnShow;
                o.unAddFileBackgroundView->setHidden(shown);
                o.playerProgressSlider->hide();
            }
            // The time labels follow the slider's visibility.
            o.currentTimeLabel->setHidden(o.playerProgressSlider->isHidden());
            o.timeLabel->setHidden(o.playerProgressSlider->isHidden());
        });

        QString title;
        const PlayerConfig* config = activePackageConfig();
        // A package config's player title wins. Otherwise only a forward step uses the item's file
        // name, taken after the last backslash or slash (a\b/c.mp4 gives c.mp4). A backward step
        // sets an empty title.
        if (config) {
            title = config->szPlayerTitle();
        } else if (next && entry && entry->items && index >= 0 && index < n && (*entry->items)[index]) {
            const QString tempPath = (*entry->items)[index]->tempPath();
            title = tempPath.mid(std::max(tempPath.lastIndexOf('\\'), tempPath.lastIndexOf('/')) + 1);
        }
        setMainWindowTitle(title);
        return;
    }
    const qint64 count = _list.kivFiles.size();
    qint64& current = _list.currentPlayIndex;
    // Forward stops at the last file, back stops at the first.
    if (next ? current + 1 >= count : current < 1) return;
    current += next ? 1 : -1;
    // Opens the row as a double-click would, then clicks the list buttons. The item list button is
    // clicked only when it is not already the selected list.
    actionMouseDoubleDownForFileTableCellViewBlock(nullptr, current);
    _playback.isNotPlayNext = false;
    if (!_list.isSelectedKivList) clickButton(o.kivListBtn);
    clickButton(o.playListBtn);
}

void ViewController::clickButton(ZYKButton* button) {
    // Runs the button's mouse-down action directly, and only when one is set.
    if (button && button->mouseDownAction()) button->mouseDownAction()(button);
}

// The generation travels with the block, so onPlayerDidEnd drops an end reported by an older
// player.
std::function<void()> ViewController::endBlockFor(quint64 generation) {
    // Runs on the media library's status thread: only hands the work over.
    return [this, generation] { kiv::postToMain(this, [this, generation] { onPlayerDidEnd(generation); }); };
}

std::function<void(int)> ViewController::failBlockFor(quint64 generation) {
    // Runs on the media library's status thread: only hands the work over.
    return [this, generation](int code) {
        kiv::postToMain(this, [this, generation, code] { onPlayerDidFail(generation, code); });
    };
}

void ViewController::onPlayerDidFail(quint64 generation, int code) {
    MoviePlayer* player = _playback._wtPlayer.get();
    if (!player || generation != _playback.generation) return;
    // A read failure is not the end: the picture where it stopped stays, and the play mode does not move on.
    _playback.isPlaying = false;
    removeTimer();
    player->pause();
    _outlets.playpauseBtn->setSelected(false);
    changePlayerSlider();
    // The alert text carries fixed markers and the library's code.
    showItemAlert(QString("line:%1,error:%2,errorCode:%3").arg(5160).arg("NDF_ReadFile fail").arg(code));
}

void ViewController::onPlayerDidEnd(quint64 generation) {
    MoviePlayer* player = _playback._wtPlayer.get();
    // A player replaced since, or an end already handled, is not acted on.
    if (!player || generation != _playback.generation || _playback.endHandled) return;
    // Marked before any other work, so a second end report is ignored until play starts again.
    _playback.endHandled = true;
    // An end with no position ever past zero counts as empty. Empty ends in a row add up, and any
    // real play resets the count.
    const bool played = _playback.reachedPosition || seconds(player->currentTime()) > 0;
    _playback.emptyEnds = played ? 0 : _playback.emptyEnds + 1;
    _playback.reachedPosition = false;

    Outlets& o = _outlets;
    _playback.isPlaying = false;
    // Rewinds to 0 and resets the slider and button. The empty state stays hidden when the current
    // item's type is 1 to 14.
    player->seekTime(CMTimeMakeWithSeconds(0, 30));
    o.playerProgressSlider->setProgress(0);
    o.playpauseBtn->setSelected(false);
    int type = 0;
    if (const FileEntry* entry = _list.currentEntry(); entry && entry->items) {
        const qint64 i = _list.currentSelectKivIndex;
        if (i >= 0 && i < entry->items->size() && (*entry->items)[i]) type = (*entry->items)[i]->nFileType();
    }
    o.unAddFileBackgroundView->setHidden(type >= 1 && type <= 14);
    setPlayerViewsHidden(true);
    removeTimer();
    player->pause();
    refreshFreqLists();
    hiddenSpeedView();
    o.currentTimeLabel->setText(timeText(0));
    // A stop requested before this end: the flag is consumed and the play mode does not move on.
    if (_playback.isNotPlayNext) {
        _playback.isNotPlayNext = false;
        return;
    }
    // Posted, so the next step runs after this handler's view changes.
    kiv::postToMain(this, [this] { playNextByMode(); });
}

void ViewController::playNextByMode() {
    const FileEntry* entry = _list.currentEntry();
    std::optional<qint64> items;
    if (entry && entry->items) items = entry->items->size();
    // playNextStep picks the indexes, row and button from the play mode and the list positions. An
    // unset field leaves that part alone.
    const transport::NextStep step =
        transport::playNextStep(_playback.menuMoreIndex, _list.isSelectedKivList, _list.kivFiles.size(),
                                _list.currentPlayIndex, items, _list.currentSelectKivIndex);
    // Players that end without playing anything: once every row was tried, the loop stops.
    const qint64 rows =
        _list.isSelectedKivList ? _list.kivFiles.size() : items.value_or(_list.kivFiles.size());
    // Stops once the run of empty ends reaches the row count, at least 1. With 3 rows, the third
    // empty end stops the loop and resets the count.
    if (_playback.emptyEnds > 0 && _playback.emptyEnds >= std::max<qint64>(rows, 1)) {
        _playback.emptyEnds = 0;
        return;
    }
    if (step.playIndex) _list.currentPlayIndex = *step.playIndex;
    if (step.selectKivIndex) _list.currentSelectKivIndex = *step.selectKivIndex;
    if (step.row) actionMouseDoubleDownForFileTableCellViewBlock(nullptr, *step.row);
    if (step.button == transport::NextStep::PlayListButton) clickButton(_outlets.playListBtn);
    if (step.button == transport::NextStep::KivListButton) clickButton(_outlets.kivListBtn);
}
