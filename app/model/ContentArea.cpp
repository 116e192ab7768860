/*
 * Decides, by the moment of layout, which content views show or hide, and applies that decision to
 * the window. contentViews is the pure rule, and contentOnShow gathers its input from the outlets
 * and the player. showContentArea then touches only the views the rule set; any view left unset
 * keeps its current visibility.
 */
#include "model/ContentArea.h"

#include <QLabel>

#include "controls/WTProgressSlider.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/ViewHelpers.h"
#include "model/MoviePlayer.h"
#include "model/Outlets.h"

namespace presentation {

ContentViews contentViews(ContentMoment why, const ContentOnShow& s) {
    ContentViews v;
    switch (why) {
    case ContentMoment::NotListed:
        // With a picture on show, the empty state is left as it is rather than hidden.
        if (!s.picture) v.emptyState = true;
        break;
    case ContentMoment::Selected:
    case ContentMoment::Activated:
        if (s.player) {
            const bool shown = why == ContentMoment::Activated;
            v.emptyState = !shown;
            v.playerView = v.progress = shown;
        } else if (s.picture) {
            v.emptyState = false;
        }
        break;
    case ContentMoment::Refreshed: {
        const bool picture = !s.player && s.picture;
        v.picture = picture;
        v.emptyState = !picture;
        v.playerView = v.progress = false;
        break;
    }
    case ContentMoment::Stepped:
        if (s.player) {
            const bool active = s.playerStatus == 1 || s.playerStatus == 2;
            v.emptyState = !active;
            v.playerView = v.progress = active;
        } else {
            // Without a player, the player's view is left untouched; a picture or a site hides the
            // empty state.
            v.emptyState = !(s.picture || s.site);
            v.progress = false;
        }
        break;
    case ContentMoment::PlayStarted:
        v.emptyState = false;
        v.playerView = v.progress = true;
        break;
    case ContentMoment::PlayEnded:
        v.emptyState = !(s.itemType >= 1 && s.itemType <= 14);
        v.playerView = v.progress = false;
        break;
    case ContentMoment::Stopped:
        v.emptyState = true;
        v.playerView = v.progress = v.picture = v.pictureBar = false;
        break;
    }
    return v;
}

ContentOnShow contentOnShow(const Outlets& o, MoviePlayer* player) {
    ContentOnShow shown;
    shown.player = player != nullptr;
    // Without a player, playerStatus stays 0; contentViews reads it only when player is true.
    if (player) shown.playerStatus = player->playerStatus();
    shown.picture = !o.kivShowImageView->image().isNull();
    return shown;
}

void showContentArea(ContentMoment why, const ContentOnShow& shown, const Outlets& o, QWidget* playerView) {
    const ContentViews v = contentViews(why, shown);
    // With no player view, its decision is dropped, and the other views are still laid out.
    if (v.playerView && playerView) playerView->setVisible(*v.playerView);
    if (v.progress) setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel}, *v.progress);
    if (v.picture) o.kivShowImageView->setVisible(*v.picture);
    if (v.pictureBar) o.imageTabbarView->setVisible(*v.pictureBar);
    if (v.emptyState) o.unAddFileBackgroundView->setVisible(*v.emptyState);
}

} // namespace presentation
