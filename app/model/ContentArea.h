// What the content area shows around the selection: the empty state, the player's view with the progress
// (the slider and both time labels), the picture and its tab bar. The one rule, by the moment it is laid
// out again; the window's steps, the show and the transport ask it. Main thread (the pure part: any).
#pragma once

#include <cstdint>
#include <optional>

class MoviePlayer;
class QWidget;
struct Outlets;

namespace presentation {

// Why the content area is laid out again.
enum class ContentMoment {
    // A package not listed yet is the selection: the empty state, unless a picture is on show.
    NotListed,
    // A row clicked and shown: what it shows takes the empty state's place; a player waits behind the
    // empty state, its view and the progress hidden, until play starts.
    Selected,
    // A row double-clicked and shown: as Selected, but a player's view and the progress show at once.
    Activated,
    // The launch refresh: the picture when one is on show and no player, else the empty state; the
    // player's view and the progress hidden.
    Refreshed,
    // Next or previous through the items: a player shows while it is active (status 1 or 2); without
    // one, the empty state gives way only to a picture, a page or a site, and the progress goes.
    Stepped,
    // Play starts: the player's view and the progress take the empty state's place.
    PlayStarted,
    // Play ended: the player's view and the progress go; the empty state shows unless the item on show
    // is of a package (type code 1 to 14).
    PlayEnded,
    // Play stopped: only the empty state shows.
    Stopped,
};

// What is on show when the area is laid out.
struct ContentOnShow {
    bool player = false;
    // The player's status (meaningful with a player).
    int playerStatus = 0;
    // kivShowImageView holds a picture (or a page).
    bool picture = false;
    // A site's page is on show.
    bool site = false;
    // The type code of the current item of a package; 0 without one.
    int32_t itemType = 0;
};

// Each view shown (true) or hidden (false); nothing: left as it is.
struct ContentViews {
    std::optional<bool> emptyState, playerView, progress, picture, pictureBar;
    bool operator==(const ContentViews&) const = default;
};

ContentViews contentViews(ContentMoment why, const ContentOnShow& shown);

// The player (null: none) and the picture on show in the outlets; site and item type are the caller's.
ContentOnShow contentOnShow(const Outlets& outlets, MoviePlayer* player);
// Lays the area out as contentViews says; playerView: the player's view, null without one.
void showContentArea(ContentMoment why, const ContentOnShow& shown, const Outlets& outlets,
                     QWidget* playerView);

} // namespace presentation
