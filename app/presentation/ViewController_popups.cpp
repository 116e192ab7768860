// The transport bar's pop-ups: play mode, tracks, speed and volume, with the mute toggle. Each panel
// opens over its button when the pointer enters the button, closes when the pointer leaves the panel,
// and a click on the button (or on the panel's lower strip, which lies over it) toggles it; the volume
// button mutes instead. At most one panel is open. Main thread only.
#include "window/ViewController.h"
#include "window/WindowMetrics.h"

#include "controls/QVGraphicButton.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "frame/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"
#include "presentation/PopupPanels.h"

namespace {

// Hides the panel at once and deletes it later: it may be the sender of the event being handled. Its
// handlers stay (one may be running) and do nothing once the panel is no longer open.
void removePanel(QPointer<ZYKButton>& ref) {
    // The pointer is read before the reference is cleared. From then on isOpenPanel fails for this
    // panel, even while its deletion is still pending.
    ZYKButton* panel = ref;
    ref = nullptr;
    // QPointer clears itself when its object is destroyed, so a null or already-deleted panel
    // makes this a no-op. Each hidden...View can therefore be called whether or not its panel is
    // open.
    if (!panel) return;
    panel->hide();
    panel->deleteLater();
}

} // namespace

// True only when there is a player, the player has a view, and that view is not hidden. The track,
// speed and volume actions check this before opening their panels.
bool ViewController::playerViewShown() const {
    MoviePlayer* player = wtPlayer();
    return player && player->view() && !player->view()->isHidden();
}

// A panel counts as open only while one of the four popup references points at it. removePanel
// clears the reference first, so a panel waiting for deletion fails this test. Null never matches.
bool ViewController::isOpenPanel(const ZYKButton* panel) const {
    return panel && (panel == _popups.menuMoreBgView || panel == _popups._subtitleAndChanceBGView ||
                     panel == _popups.speedBgView || panel == _popups.volumeBgView);
}

// Builds the panel through makePanel and wires two handlers: leaving the panel runs close, and a
// press inside its click strip runs stripClick. Each caller passes its button's click handler as
// stripClick, so a press on the strip acts as a click on the button.
popups::Panel ViewController::openPanel(const QRectF& frame, bool flippedContent, const char* name,
                                        std::function<void()> close, std::function<void()> stripClick) {
    popups::Panel made = popups::makePanel(_view, frame, flippedContent, name);
    ZYKButton* panel = made.panel;
    // The panel opens under the pointer: its clicks count at once, not after the pointer has left
    // and entered it again (which would close it).
    panel->setIsCanMouseUp(true);
    // The handler checks the panel it was called for (p), not whatever the reference holds now. An
    // old panel's late exit therefore cannot close a newer one.
    panel->setMouseExited([this, close](ZYKButton* p) {
        if (isOpenPanel(p)) close();
    });
    panel->setMouseDownAction([this, stripClick](ZYKButton* p) {
        // touchPoint is taken as the press position. Presses elsewhere on the panel are not acted
        // on by this handler.
        if (isOpenPanel(p) && popups::inClickStrip(p, p->touchPoint())) stripClick();
    });
    return made;
}

void ViewController::hiddenSpeedView() {
    removePanel(_popups.speedBgView);
}

void ViewController::hiddenVolumeView() {
    removePanel(_popups.volumeBgView);
}

void ViewController::hiddenSubtitleAndChanceView() {
    removePanel(_popups._subtitleAndChanceBGView);
}

void ViewController::hiddenMenuMoreView() {
    removePanel(_popups.menuMoreBgView);
}

// ---- play mode

void ViewController::menuMoreViewAction() {
    // A call while the panel is open closes it. This is how the button click and the strip click
    // toggle the panel.
    if (_popups.menuMoreBgView) {
        hiddenMenuMoreView();
        return;
    }
    // The other three panels are closed before this one opens.
    hiddenSpeedView();
    hiddenVolumeView();
    hiddenSubtitleAndChanceView();
    const QPointF p = popups::anchorPoint(_view, _outlets.menuMoreBtn);
    // The frame comes from the view width and the button's anchor point. The strip click goes to
    // menuMoreButtonClicked, which posts this same action and so closes the open panel.
    popups::Panel panel = openPanel(
        popups::playModePanelFrame(kiv::bounds(_view).width(), p), true, "menuMoreBgView",
        [this] { hiddenMenuMoreView(); }, [this] { menuMoreButtonClicked(); });
    _popups.menuMoreBgView = panel.panel;
    QWidget* content = panel.content;
    // Three localization keys, one per play mode. Row i gets tag kPlayModeTag + i, which
    // selectMenuMoreItemAction turns back into the mode index.
    const char* keys[] = {"单个播放", "顺序播放", "循环播放"};
    // Rows are stacked kRowStep apart, so row 2 sits at y = 2 * kRowStep. The row whose index
    // equals the transport's menuMoreIndex starts marked.
    for (int i = 0; i < 3; ++i)
        popups::makeRow(
            content, QRectF(0, popups::kRowStep * i, popups::kListPanelWidth, popups::kRowHeight),
            QRectF(25, 0, 135, popups::kRowHeight),
            NSBundle::localizedStringForKey(QString::fromUtf8(keys[i])), popups::kPlayModeTag + i,
            i == _transport->menuMoreIndex(), [this](QVGraphicButton* row) { selectMenuMoreItemAction(row); },
            this);
}

void ViewController::selectMenuMoreItemAction(QVGraphicButton* sender) {
    // The tag carries the mode: tag kPlayModeTag + 1 chooses mode 1.
    const qint64 chosen = sender->viewTag();
    _transport->choosePlayMode(chosen - popups::kPlayModeTag);
    // Re-marks every row in the same content widget, so only the row with the chosen tag is
    // marked. The panel stays open.
    popups::markRows(popups::rowsIn(sender->parentWidget()), [chosen](qint64 tag) { return tag == chosen; });
}

// ---- tracks

void ViewController::subtitleAndChanceViewAction() {
    // Second call while open closes the panel, as with the play-mode panel.
    if (_popups._subtitleAndChanceBGView) {
        hiddenSubtitleAndChanceView();
        return;
    }
    hiddenSpeedView();
    hiddenVolumeView();
    hiddenMenuMoreView();
    // Checked after the other panels are closed. With no shown player view, the other panels still
    // close but no track panel opens.
    if (!playerViewShown()) return;
    const QList<TrackModel>& subtitles = _playback._subtitleTracks;
    const QList<TrackModel>& audio = _playback._audioTracks;
    const QPointF p = popups::anchorPoint(_view, _outlets.subtitleAndChanceBtn);
    // The frame is computed from the anchor point, the two track counts, the view height and the
    // title bar height.
    const QRectF frame = popups::trackPanelFrame(p, subtitles.size(), audio.size(),
                                                 kiv::bounds(_view).height(), windowmetrics::kTitleBarHeight);
    popups::Panel panel = openPanel(
        frame, true, "subtitleAndChanceBGView", [this] { hiddenSubtitleAndChanceView(); },
        [this] { subtitleAndChanceButtonClicked(); });
    _popups._subtitleAndChanceBGView = panel.panel;
    QWidget* content = panel.content;
    // The content widget is also kept in _subtitleAndChanceView, apart from the panel reference.
    _popups._subtitleAndChanceView = content;

    QList<popups::TrackRow> subtitleRows, audioRows;
    // Subtitle rows are titled by trackRowTitle. Audio rows are titled as language, then "-", then
    // title: lang "en" with title "Stereo" gives "en-Stereo". Each row starts marked from its
    // track's selected flag.
    for (const TrackModel& t : subtitles)
        subtitleRows.append({popups::trackRowTitle(t.index, t.lang, t.title), t.selected});
    for (const TrackModel& t : audio)
        audioRows.append({t.lang + QStringLiteral("-%1").arg(t.title), t.selected});
    // buildTrackRows returns audioTagBase, the first tag of the audio rows. Subtitle rows are the
    // ones with tags below it.
    popups::TrackRows built = popups::buildTrackRows(
        content, NSBundle::localizedStringForKey(QStringLiteral("字幕")), subtitleRows,
        NSBundle::localizedStringForKey(QStringLiteral("音频")), audioRows,
        [this](QVGraphicButton* row) { selectSubtitleTrackAction(row); },
        [this](QVGraphicButton* row) { selectAudioTrackAction(row); }, this);
    // Both select handlers split the rows by this base, so it must be stored before any row can be
    // clicked.
    _popups.audioTagBase = built.audioTagBase;
}

void ViewController::selectSubtitleTrackAction(QVGraphicButton* sender) {
    QList<TrackModel>& tracks = _playback._subtitleTracks;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // Subtitle row i has tag kSubtitleTag + i. The player is sent the track's own index field,
        // which can differ from i.
        const bool chosen = sender->viewTag() == popups::kSubtitleTag + i;
        tracks[i].selected = chosen;
        // Every track's flag is rewritten, so only the clicked track stays selected, and only it
        // is sent to the player. With no player, only the flags change.
        if (chosen && wtPlayer()) wtPlayer()->SetSubtitleIndex(tracks[i].index);
    }
    const qint64 base = _popups.audioTagBase;
    QList<QVGraphicButton*> rows;
    // Only rows tagged below audioTagBase belong to the subtitle section; the audio rows in the
    // same widget keep their marks.
    for (QVGraphicButton* row : popups::rowsIn(sender->parentWidget()))
        if (row->viewTag() < base) rows << row;
    popups::markRows(rows, [&tracks](qint64 tag) {
        const qint64 i = tag - popups::kSubtitleTag;
        // A tag outside the track list, whether a negative offset or past the end, is marked
        // unselected instead of being indexed.
        return i >= 0 && i < tracks.size() && tracks[i].selected;
    });
}

void ViewController::selectAudioTrackAction(QVGraphicButton* sender) {
    QList<TrackModel>& tracks = _playback._audioTracks;
    const qint64 base = _popups.audioTagBase;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // Audio row i has tag audioTagBase + i: with base 5, tag 7 chooses track 2.
        const bool chosen = sender->viewTag() == base + i;
        tracks[i].selected = chosen;
        if (chosen && wtPlayer()) wtPlayer()->SetAudioIndex(tracks[i].index);
    }
    QList<QVGraphicButton*> rows;
    // Rows at or above the base form the audio section.
    for (QVGraphicButton* row : popups::rowsIn(sender->parentWidget()))
        if (row->viewTag() >= base) rows << row;
    popups::markRows(rows, [&tracks, base](qint64 tag) {
        const qint64 i = tag - base;
        return i >= 0 && i < tracks.size() && tracks[i].selected;
    });
}

// ---- speed and volume

void ViewController::videoSpeedAction() {
    // Unlike the play-mode and track actions, this check comes before the toggle. With no shown
    // player view, even an open speed panel is left as it is.
    if (!playerViewShown()) return;
    if (_popups.speedBgView) {
        hiddenSpeedView();
        return;
    }
    hiddenVolumeView();
    hiddenSubtitleAndChanceView();
    hiddenMenuMoreView();
    const QPointF p = popups::anchorPoint(_view, _outlets.speedBackgroundView);
    popups::Panel panel = openPanel(
        popups::sliderPanelFrame(p), true, "speedBgView", [this] { hiddenSpeedView(); },
        [this] { speedButtonClicked(); });
    _popups.speedBgView = panel.panel;
    // The slider spans kSpeedMin to kSpeedMax and starts at the stored speed's progress. Its moves
    // come back through popupSliderProgress.
    _popups.speedSlider =
        popups::makePanelSlider(panel.panel, popups::kSpeedMin, popups::kSpeedMax,
                                popups::speedProgress(_playback._speedValue), this, "speedSlider");
}

void ViewController::videoVolumeAction() {
    if (!playerViewShown()) return;
    if (_popups.volumeBgView) {
        hiddenVolumeView();
        return;
    }
    hiddenSpeedView();
    hiddenSubtitleAndChanceView();
    hiddenMenuMoreView();
    const QPointF p = popups::anchorPoint(_view, _outlets.volumeBackgroundView);
    popups::Panel panel = openPanel(
        popups::sliderPanelFrame(p), false, "volumeBgView", [this] { hiddenVolumeView(); },
        [this] { volumeButtonClicked(); });
    _popups.volumeBgView = panel.panel;
    // The slider spans 0 to 1 and starts from _volumeValue.
    _popups.volumeSlider = popups::makePanelSlider(
        panel.panel, 0, 1, popups::volumeProgress(_playback._volumeValue), this, "volumeSlider");
}

// Tried first by the shared slider progress handler; true means the slider was a popup's and the
// main slider path is skipped. Speed is only stored while dragging and sent on release, while
// volume is sent at once.
bool ViewController::popupSliderProgress(WTProgressSlider* slider, float progress) {
    if (slider && slider == _popups.speedSlider) {
        _playback._speedValue = popups::speedForProgress(progress);
        return true;
    }
    if (slider && slider == _popups.volumeSlider) {
        // Moving the volume slider unmutes, so the button's checked state is refreshed below.
        _playback._isMute = false;
        _playback._volumeValue = popups::volumeForProgress(progress);
        if (wtPlayer()) wtPlayer()->SetVolume(_playback._volumeValue);
        showMuteState();
        return true;
    }
    return false;
}

bool ViewController::popupSliderReleased(WTProgressSlider* slider) {
    // On release the stored speed goes to the player. A volume release needs nothing more, because
    // its value was sent while moving, but it still returns true to claim the event.
    if (slider && slider == _popups.speedSlider) {
        if (wtPlayer()) wtPlayer()->SetSpeed(_playback._speedValue);
        return true;
    }
    return slider && slider == _popups.volumeSlider;
}

void ViewController::videoMuteAction() {
    // Muting saves the volume in _oldMuteVolume, and unmuting sends that saved level to the player
    // and slider. Example: at volume 0.6, mute sends 0 and unmute sends 0.6.
    _playback._isMute = !_playback._isMute;
    if (_playback._isMute) _playback._oldMuteVolume = _playback._volumeValue;
    if (wtPlayer()) wtPlayer()->SetVolume(_playback._isMute ? 0.0 : _playback._oldMuteVolume);
    // Only a slider in an open volume panel is moved.
    if (_popups.volumeSlider)
        _popups.volumeSlider->setProgress(
            _playback._isMute ? 0.0f : popups::volumeProgress(_playback._oldMuteVolume));
    showMuteState();
}

void ViewController::showMuteState() {
    // The volume button's checked state mirrors _isMute.
    _outlets.volumeBtn->setCheckable(true);
    _outlets.volumeBtn->setChecked(_playback._isMute);
}

void ViewController::applyStoredVolume() {
    // Mute takes precedence: a muted state sends 0, not the stored volume.
    if (wtPlayer()) wtPlayer()->SetVolume(_playback._isMute ? 0.0 : _playback._volumeValue);
    showMuteState();
}

// ---- the buttons' handlers

void ViewController::volumeButtonEntered() {
    // Posted so the check and the opening run later on the main thread. The check runs at that
    // time, so repeated enter events open one panel.
    kiv::postToMain(this, [this] {
        if (!_popups.volumeBgView) videoVolumeAction();
    });
}

void ViewController::volumeButtonExited() {
    kiv::postToMain(this, [this] {
        // Leaving the button closes the panel unless it exists and isOn reports true. Otherwise
        // the panel's own exit handler closes it when the pointer leaves it.
        if (!_popups.volumeBgView || !_popups.volumeBgView->isOn()) hiddenVolumeView();
    });
}

// The volume button mutes on click instead of toggling its panel, and it runs at once, not posted.
// The volume panel's strip click also lands here.
void ViewController::volumeButtonClicked() {
    videoMuteAction();
}

void ViewController::speedButtonEntered() {
    kiv::postToMain(this, [this] {
        if (!_popups.speedBgView) videoSpeedAction();
    });
}

void ViewController::speedButtonExited() {
    kiv::postToMain(this, [this] {
        if (!_popups.speedBgView || !_popups.speedBgView->isOn()) hiddenSpeedView();
    });
}

void ViewController::speedButtonClicked() {
    // Posted toggle: it opens the panel when closed and closes it when open.
    kiv::postToMain(this, [this] { videoSpeedAction(); });
}

void ViewController::subtitleAndChanceButtonEntered() {
    kiv::postToMain(this, [this] {
        if (!_popups._subtitleAndChanceBGView) subtitleAndChanceViewAction();
    });
}

void ViewController::subtitleAndChanceButtonExited() {
    kiv::postToMain(this, [this] {
        if (!_popups._subtitleAndChanceBGView || !_popups._subtitleAndChanceBGView->isOn())
            hiddenSubtitleAndChanceView();
    });
}

void ViewController::subtitleAndChanceButtonClicked() {
    kiv::postToMain(this, [this] { subtitleAndChanceViewAction(); });
}

void ViewController::menuMoreButtonEntered() {
    kiv::postToMain(this, [this] {
        if (!_popups.menuMoreBgView) menuMoreViewAction();
    });
}

void ViewController::menuMoreButtonExited() {
    kiv::postToMain(this, [this] {
        if (!_popups.menuMoreBgView || !_popups.menuMoreBgView->isOn()) hiddenMenuMoreView();
    });
}

void ViewController::menuMoreButtonClicked() {
    kiv::postToMain(this, [this] { menuMoreViewAction(); });
}
