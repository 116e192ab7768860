// The transport bar's pop-ups: play mode, tracks, speed and volume, with the mute toggle. Each panel
// opens over its button when the pointer enters the button, closes when the pointer leaves the panel,
// and a click on the button (or on the panel's lower strip, which lies over it) toggles it; the volume
// button mutes instead. At most one panel is open.
//
// The four panels are one table of four rows (popups::Kind): each row names its button, the view the
// panel stands over, what it needs of the player and how its panel is built; the buttons' handlers take
// the row. The controller owns the panels, the speed, the volume and mute; the play mode and the track
// lists belong to the window controller, which hands them over at construction. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <functional>
#include <memory>

#include "controls/WTProgressSlider.h"
#include "model/TrackModel.h"
#include "concerns/popups/PopupState.h"

class MoviePlayer;
class QVGraphicButton;
class ZYKButton;
struct Outlets;

// What the pop-ups ask of the window controller.
struct PopupControllerHost {
    // The current player, or null.
    std::function<MoviePlayer*()> player;
    // The play mode (0 single, 1 sequential, 2 loop).
    std::function<qint64()> playMode;
    // Sets the play mode as the user chose it.
    std::function<void(qint64 mode)> setPlayMode;
};

class PopupController : public QObject, public WTProgressSliderDelegate {
    Q_OBJECT

  public:
    // root: the window's root view, which the panels belong to; outlets: the buttons and anchors;
    // subtitleTracks, audioTracks: the media on show's tracks, whose selected flags the rows set.
    PopupController(QWidget* root, const Outlets& outlets, QList<TrackModel>& subtitleTracks,
                    QList<TrackModel>& audioTracks, PopupControllerHost host);
    ~PopupController() override;

    const PopupState& state() const { return _state; }
    float speedValue() const { return _state._speedValue; }
    float volumeValue() const { return _state._volumeValue; }
    bool isMute() const { return _state._isMute; }

    // Installs the row's three handlers (pointer enters, leaves, click) on its button.
    void wireButton(popups::Kind kind);
    // The buttons' handlers: entering opens the panel (later, on the main loop) when closed; leaving
    // closes it unless it is on; a click toggles it later, on the volume button it mutes at once.
    void entered(popups::Kind kind);
    void exited(popups::Kind kind);
    void clicked(popups::Kind kind);

    // Opens the panel (closing the others), or closes it when open. The speed, volume and track panels
    // need a player whose view is shown; the play-mode panel opens at any time.
    void toggle(popups::Kind kind);
    // Closes the panel; nothing when closed.
    void close(popups::Kind kind);
    void closeAll();

    // The rows' actions.
    void selectMenuMoreItemAction(QVGraphicButton* sender);
    void selectSubtitleTrackAction(QVGraphicButton* sender);
    void selectAudioTrackAction(QVGraphicButton* sender);

    void videoMuteAction();
    // A new player takes the stored volume, or silence while muted.
    void applyStoredVolume();
    // Each item starts unmuted: a player that stays on show is unmuted with the flag.
    void startUnmuted();

    // The speed and volume sliders' reports.
    bool respondsTo(WTProgressSliderDelegate::Operation) const override { return true; }
    void actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) override;
    void actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) override;

  private:
    struct Row;
    static const Row kRows[popups::kKinds];
    static const Row& row(popups::Kind kind);
    QPointer<ZYKButton>& panelRef(popups::Kind kind);

    MoviePlayer* player() const;
    bool playerViewShown() const;
    // A new panel of the row at frame, with its leave and strip-click handlers.
    popups::Panel openPanel(popups::Kind kind, const QRectF& frame, bool flippedContent);
    void buildMenuMore();
    void buildSubtitleAndChance();
    void buildSpeed();
    void buildVolume();
    // The volume button's state follows the mute flag.
    void showMuteState();

    QPointer<QWidget> _root;
    const Outlets& _outlets;
    QList<TrackModel>& _subtitleTracks;
    QList<TrackModel>& _audioTracks;
    PopupControllerHost _host;
    PopupState _state;
};
