// The four pop-ups as one table: each kind's button, what it needs of the player, how its panel is
// built; opening, closing, the rows' actions, the sliders' reports and mute.
#include "concerns/popups/PopupController.h"

#include <utility>

#include "controls/QVGraphicButton.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"
#include "model/MoviePlayer.h"
#include "concerns/popups/PopupPanels.h"
#include "model/Outlets.h"
#include "model/WindowMetrics.h"

using popups::Kind;

namespace {

// Hides the panel at once and deletes it later: it may be the sender of the event being handled. Its
// handlers stay (one may be running) and do nothing once the panel is no longer open.
void removePanel(QPointer<ZYKButton>& ref) {
    // The slot is cleared before anything else, so a handler still running on this panel finds the
    // slot empty (or holding a newer panel) and does nothing. A QPointer whose panel was already
    // destroyed reads as null, and then there is nothing to remove.
    ZYKButton* panel = ref;
    ref = nullptr;
    if (!panel) return;
    panel->hide();
    panel->deleteLater();
}

} // namespace

// What a panel needs of the player: nothing, a shown player before anything (open or close), or a shown
// player to be built once the others are closed.
enum class NeedsPlayer { no, toToggle, toBuild };

// One entry per popups::Kind. button reads the outlet from the Outlets it is given, so the static
// table holds no widget pointers of its own.
struct PopupController::Row {
    const char* name;
    // A captureless lambda converts to this plain function pointer, which lets kRows use lambdas
    // in a static array.
    ZYKButton* (*button)(const Outlets&);
    NeedsPlayer needs;
    // Called as (this->*build)() in toggle, on whichever controller is toggling.
    void (PopupController::*build)();
    // The click mutes at once instead of toggling the panel later.
    bool clickMutes;
};

// row() indexes this array by the kind's numeric value, so entry i is the row of Kind(i). Only the
// subtitle row builds after closing the others. Only the volume row mutes on click.
const PopupController::Row PopupController::kRows[popups::kKinds] = {
    {"volumeBgView", [](const Outlets& o) -> ZYKButton* { return o.volumeBtn; }, NeedsPlayer::toToggle,
     &PopupController::buildVolume, true},
    {"speedBgView", [](const Outlets& o) -> ZYKButton* { return o.videoSpeedBtn; }, NeedsPlayer::toToggle,
     &PopupController::buildSpeed, false},
    {"subtitleAndChanceBGView", [](const Outlets& o) -> ZYKButton* { return o.subtitleAndChanceBtn; },
     NeedsPlayer::toBuild, &PopupController::buildSubtitleAndChance, false},
    {"menuMoreBgView", [](const Outlets& o) -> ZYKButton* { return o.menuMoreBtn; }, NeedsPlayer::no,
     &PopupController::buildMenuMore, false},
};

// The outlets and both track lists are kept by reference: the row actions write their selected
// flags straight into the caller's lists, and the caller's objects must outlive the controller.
PopupController::PopupController(QWidget* root, const Outlets& outlets, QList<TrackModel>& subtitleTracks,
                                 QList<TrackModel>& audioTracks, PopupControllerHost host)
    : _root(root), _outlets(outlets), _subtitleTracks(subtitleTracks), _audioTracks(audioTracks),
      _host(std::move(host)) {}

PopupController::~PopupController() = default;

// There is no bounds check, so kind must be below popups::kKinds.
const PopupController::Row& PopupController::row(Kind kind) {
    return kRows[std::size_t(kind)];
}

QPointer<ZYKButton>& PopupController::panelRef(Kind kind) {
    return _state.panels[std::size_t(kind)];
}

// An empty player function counts as no player.
MoviePlayer* PopupController::player() const {
    return _host.player ? _host.player() : nullptr;
}

// A player with no view, or with a hidden view, counts as not shown.
bool PopupController::playerViewShown() const {
    MoviePlayer* p = player();
    return p && p->view() && !p->view()->isHidden();
}

// ---- the buttons' handlers

void PopupController::wireButton(Kind kind) {
    // A kind whose outlet is null gets no handlers, so the pointer never opens its panel.
    ZYKButton* button = row(kind).button(_outlets);
    if (!button) return;
    button->setMouseEntered([this, kind](ZYKButton*) { entered(kind); });
    button->setMouseExited([this, kind](ZYKButton*) { exited(kind); });
    button->setMouseDownAction([this, kind](ZYKButton*) { clicked(kind); });
}

void PopupController::entered(Kind kind) {
    kiv::postToMain(this, [this, kind] {
        // The check runs when the posted call runs, not when the pointer entered. This only opens
        // a panel: calling toggle on an open one would close it.
        if (!panelRef(kind)) toggle(kind);
    });
}

void PopupController::exited(Kind kind) {
    kiv::postToMain(this, [this, kind] {
        ZYKButton* panel = panelRef(kind);
        // makePanel sets each panel on, so a freshly opened panel survives the pointer leaving the
        // button it lies over. It closes through the leave handler installed on the panel itself
        // in openPanel.
        if (!panel || !panel->isOn()) close(kind);
    });
}

void PopupController::clicked(Kind kind) {
    // The volume click mutes at once and never toggles. The volume panel still opens on hover, and
    // a click on its strip also mutes.
    if (row(kind).clickMutes) {
        videoMuteAction();
        return;
    }
    kiv::postToMain(this, [this, kind] { toggle(kind); });
}

// ---- opening and closing

void PopupController::toggle(Kind kind) {
    const Row& r = row(kind);
    // With no shown player, a speed or volume click does nothing at all, not even closing its own
    // open panel.
    if (r.needs == NeedsPlayer::toToggle && !playerViewShown()) return;
    if (panelRef(kind)) {
        close(kind);
        return;
    }
    // Every other kind is closed first, which keeps at most one panel open.
    for (std::size_t i = 0; i < popups::kKinds; ++i)
        if (Kind(i) != kind) close(Kind(i));
    // The track panel checks the player only after the others are closed. For example, with the
    // play-mode panel open and no player, a track click closes the play-mode panel and opens
    // nothing.
    if (r.needs == NeedsPlayer::toBuild && !playerViewShown()) return;
    (this->*r.build)();
}

void PopupController::close(Kind kind) {
    // Closing a closed kind is a no-op, because removePanel returns on null.
    removePanel(panelRef(kind));
}

void PopupController::closeAll() {
    for (std::size_t i = 0; i < popups::kKinds; ++i)
        close(Kind(i));
}

popups::Panel PopupController::openPanel(Kind kind, const QRectF& frame, bool flippedContent) {
    popups::Panel made = popups::makePanel(_root, frame, flippedContent, row(kind).name);
    ZYKButton* panel = made.panel;
    // The panel opens under the pointer: its clicks count at once, not after the pointer has left
    // and entered it again (which would close it).
    panel->setIsCanMouseUp(true);
    // Comparing with the slot ignores a panel that has already been replaced or removed, since
    // removePanel empties the slot before deletion.
    panel->setMouseExited([this, kind](ZYKButton* p) {
        if (p == panelRef(kind)) close(kind);
    });
    panel->setMouseDownAction([this, kind](ZYKButton* p) {
        // Only clicks inside the lower strip act as a click on the button. Clicks elsewhere on the
        // panel belong to its rows or slider.
        if (p == panelRef(kind) && popups::inClickStrip(p, p->touchPoint())) clicked(kind);
    });
    // The slot is set before the build functions add content, so later handlers see this panel as
    // the current one.
    panelRef(kind) = panel;
    return made;
}

// ---- play mode

void PopupController::buildMenuMore() {
    const QPointF p = popups::anchorPoint(_root, _outlets.menuMoreBtn);
    popups::Panel panel =
        openPanel(Kind::menuMore, popups::playModePanelFrame(kiv::bounds(_root).width(), p), true);
    // Without a playMode function the mode is 0, so the first row is marked.
    const qint64 mode = _host.playMode ? _host.playMode() : 0;
    // These strings are lookup keys for the localization, in mode order.
    const char* keys[] = {"单个播放", "顺序播放", "循环播放"};
    // The rows are tagged kPlayModeTag+0..2, so a tag minus kPlayModeTag gives the mode. For mode
    // 2, only the third row starts selected.
    for (int i = 0; i < 3; ++i)
        popups::makeRow(
            panel.content, QRectF(0, popups::kRowStep * i, popups::kListPanelWidth, popups::kRowHeight),
            QRectF(25, 0, 135, popups::kRowHeight),
            NSBundle::localizedStringForKey(QString::fromUtf8(keys[i])), popups::kPlayModeTag + i, i == mode,
            [this](QVGraphicButton* row) { selectMenuMoreItemAction(row); }, this);
}

void PopupController::selectMenuMoreItemAction(QVGraphicButton* sender) {
    const qint64 mode = sender->viewTag() - popups::kPlayModeTag;
    // This equals the sender's own tag, so only the sender's row among its siblings is marked.
    const qint64 chosen = mode + popups::kPlayModeTag;
    popups::markRows(popups::rowsIn(sender->parentWidget()), [chosen](qint64 tag) { return tag == chosen; });
    // The rows are marked first. Without setPlayMode, only the display changes.
    if (_host.setPlayMode) _host.setPlayMode(mode);
}

// ---- tracks

void PopupController::buildSubtitleAndChance() {
    const QPointF p = popups::anchorPoint(_root, _outlets.subtitleAndChanceBtn);
    // The height follows the track counts, limited by the room below the title bar.
    const QRectF frame = popups::trackPanelFrame(p, _subtitleTracks.size(), _audioTracks.size(),
                                                 kiv::bounds(_root).height(), windowmetrics::kTitleBarHeight);
    popups::Panel panel = openPanel(Kind::subtitleAndChance, frame, true);
    _state._subtitleAndChanceView = panel.content;

    QList<popups::TrackRow> subtitleRows, audioRows;
    for (const TrackModel& t : _subtitleTracks)
        subtitleRows.append({popups::trackRowTitle(t.index, t.lang, t.title), t.selected});
    for (const TrackModel& t : _audioTracks)
        audioRows.append({t.lang + QStringLiteral("-%1").arg(t.title), t.selected});
    popups::TrackRows built = popups::buildTrackRows(
        panel.content, NSBundle::localizedStringForKey(QStringLiteral("字幕")), subtitleRows,
        NSBundle::localizedStringForKey(QStringLiteral("音频")), audioRows,
        [this](QVGraphicButton* row) { selectSubtitleTrackAction(row); },
        [this](QVGraphicButton* row) { selectAudioTrackAction(row); }, this);
    // The actions use this base to tell the two lists apart in one document: tags below it are
    // subtitle rows, tags from it upward are audio rows.
    _state.audioTagBase = built.audioTagBase;
}

void PopupController::selectSubtitleTrackAction(QVGraphicButton* sender) {
    QList<TrackModel>& tracks = _subtitleTracks;
    // Every track is cleared except the one whose tag matches the sender. The player gets that
    // track's own index, not the row position. For example, tag kSubtitleTag+2 selects tracks[2]
    // and sends tracks[2].index.
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const bool chosen = sender->viewTag() == popups::kSubtitleTag + i;
        tracks[i].selected = chosen;
        if (chosen && player()) player()->SetSubtitleIndex(tracks[i].index);
    }
    const qint64 base = _state.audioTagBase;
    QList<QVGraphicButton*> rows;
    // Audio rows share the same parent and are skipped here, so their marks stay as they are.
    for (QVGraphicButton* row : popups::rowsIn(sender->parentWidget()))
        if (row->viewTag() < base) rows << row;
    // Marks follow the model's flags rather than the sender, so the rows always agree with the
    // track list.
    popups::markRows(rows, [&tracks](qint64 tag) {
        const qint64 i = tag - popups::kSubtitleTag;
        return i >= 0 && i < tracks.size() && tracks[i].selected;
    });
}

void PopupController::selectAudioTrackAction(QVGraphicButton* sender) {
    QList<TrackModel>& tracks = _audioTracks;
    const qint64 base = _state.audioTagBase;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const bool chosen = sender->viewTag() == base + i;
        tracks[i].selected = chosen;
        if (chosen && player()) player()->SetAudioIndex(tracks[i].index);
    }
    QList<QVGraphicButton*> rows;
    for (QVGraphicButton* row : popups::rowsIn(sender->parentWidget()))
        if (row->viewTag() >= base) rows << row;
    popups::markRows(rows, [&tracks, base](qint64 tag) {
        const qint64 i = tag - base;
        return i >= 0 && i < tracks.size() && tracks[i].selected;
    });
}

// ---- speed and volume

void PopupController::buildSpeed() {
    // The panel is anchored to the speed background view, not to the button.
    const QPointF p = popups::anchorPoint(_root, _outlets.speedBackgroundView);
    popups::Panel panel = openPanel(Kind::speed, popups::sliderPanelFrame(p), true);
    // The stored speed becomes the slider's starting progress, and this controller receives the
    // slider's reports.
    _state.speedSlider =
        popups::makePanelSlider(panel.panel, popups::kSpeedMin, popups::kSpeedMax,
                                popups::speedProgress(_state._speedValue), this, "speedSlider");
}

void PopupController::buildVolume() {
    const QPointF p = popups::anchorPoint(_root, _outlets.volumeBackgroundView);
    popups::Panel panel = openPanel(Kind::volume, popups::sliderPanelFrame(p), false);
    // With the range 0..1 and volumeProgress halving the volume, full progress means volume 2.
    _state.volumeSlider = popups::makePanelSlider(
        panel.panel, 0, 1, popups::volumeProgress(_state._volumeValue), this, "volumeSlider");
}

void PopupController::actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    // A drag on the speed slider only stores the value; the player gets it on mouse up.
    if (slider && slider == _state.speedSlider) {
        _state._speedValue = popups::speedForProgress(progress);
    } else if (slider && slider == _state.volumeSlider) {
        // Moving the volume slider cancels mute and applies the volume at once. For example,
        // progress 0.25 sets volume 0.5.
        _state._isMute = false;
        _state._volumeValue = popups::volumeForProgress(progress);
        if (player()) player()->SetVolume(_state._volumeValue);
        showMuteState();
    }
}

void PopupController::actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float) {
    if (slider && slider == _state.speedSlider && player()) player()->SetSpeed(_state._speedValue);
}

void PopupController::videoMuteAction() {
    _state._isMute = !_state._isMute;
    // The volume is saved when muting, and _volumeValue itself stays unchanged. Unmuting restores
    // the saved value to the player and to the slider.
    if (_state._isMute) _state._oldMuteVolume = _state._volumeValue;
    if (player()) player()->SetVolume(_state._isMute ? 0.0 : _state._oldMuteVolume);
    // When there is a slider, it shows 0 while muted and the saved volume's progress after
    // unmuting.
    if (_state.volumeSlider)
        _state.volumeSlider->setProgress(_state._isMute ? 0.0f
                                                        : popups::volumeProgress(_state._oldMuteVolume));
    showMuteState();
}

void PopupController::showMuteState() {
    // The button is made checkable each time, and its checked state shows mute.
    _outlets.volumeBtn->setCheckable(true);
    _outlets.volumeBtn->setChecked(_state._isMute);
}

void PopupController::applyStoredVolume() {
    // A new player gets silence while muted, otherwise the stored volume.
    if (player()) player()->SetVolume(_state._isMute ? 0.0 : _state._volumeValue);
    showMuteState();
}

void PopupController::startUnmuted() {
    // std::exchange returns the old flag. The volume is reapplied only when the flag was set; a
    // player that was not muted is left as it is.
    if (std::exchange(_state._isMute, false)) applyStoredVolume();
}
