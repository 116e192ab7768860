// Media transport: the window's names for it, handed to its TransportController, and what the
// transport asks of the window; next and previous, decided here once: the media skips, a shown document
// pages, otherwise the list steps.
#include "window/ViewController.h"

#include "controls/ZYKImageView.h"
#include "concerns/transport/TransportController.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "model/Selection.h"
#include "platform/events/Delayed.h"

#include <algorithm>

namespace {

// The last component of an item's path inside its package.
QString itemFileName(const QString& tempPath) {
    // The cut falls after the later of the two separators: for "a/b\c.mp4" the indices are 3 and
    // 1, giving "c.mp4"; with no separator both are -1 and the whole string comes back.
    return tempPath.mid(std::max(tempPath.lastIndexOf('\\'), tempPath.lastIndexOf('/')) + 1);
}

} // namespace

std::unique_ptr<TransportController> ViewController::makeTransport() {
    TransportHost host;
    host.activeConfig = [this] { return activePackageConfig(); };
    host.itemAlert = [this](const QString& message) { showItemAlert(message); };
    // The host is also told that no file is open, when it supplies that hook.
    host.fileGone = [this] {
        showAlertView(NSBundle::localizedStringForKey("MessageError"),
                      NSBundle::localizedStringForKey("strMustPlayInNoFile"), NSBundle::localizedStringForKey("btnOK"));
        if (_host.setIsOpenFile) _host.setIsOpenFile(false);
    };
    host.showContentArea = [this](presentation::ContentMoment why) { showContentArea(why); };
    host.speed = [this] { return _popups->speedValue(); };
    host.moveWatermark = [this](double now) { moveVideoWatermark(now); };
    // At the end of playback the frequency lists are refreshed and the speed view hidden.
    host.playEnded = [this] {
        refreshFreqLists();
        hiddenSpeedView();
    };
    // The transport's choice of what plays next comes back to the window through playNextRow.
    host.playNext = [this](const transport::NextStep& step) { playNextRow(step); };
    return std::make_unique<TransportController>(_playback, _list, _outlets, std::move(host));
}

void ViewController::playPausePlayer() {
    _transport->playPause();
}

void ViewController::addTimer() {
    _transport->addTimer();
}

void ViewController::removeTimer() {
    _transport->removeTimer();
}

void ViewController::changePlayerSlider() {
    _transport->tick();
}

void ViewController::stopAction() {
    _transport->stop();
}

void ViewController::nextAction() {
    stepThrough(true);
}

void ViewController::forwardAction() {
    stepThrough(false);
}

// The order decides which one wins: a live player skips, otherwise a paged document turns a page,
// otherwise the list steps.
void ViewController::stepThrough(bool next) {
    if (_playback._wtPlayer) {
        next ? _transport->skipForward() : _transport->skipBack();
        return;
    }
    if (_pages.hasPages()) {
        next ? _pages.nextPage() : _pages.previousPage();
        return;
    }
    switch (_listController.step(next)) {
    case ListController::Stepped::Item: {
        initPlayer(true, [this] { showContentArea(presentation::ContentMoment::Stepped); });
        // Stepping on without a configuration, the item's own name.
        QString name;
        // The item's own name is only used when stepping forward; stepping back passes an empty
        // name.
        if (const std::shared_ptr<KivFileInfo> item = _list.currentItem(); next && item)
            name = itemFileName(item->tempPath());
        setMainWindowTitle(presentation::selectionTitle(activePackageConfig(), name));
        break;
    }
    // The step has already moved currentPlayIndex; activating it with no cell selects and plays
    // that entry without highlighting a view.
    case ListController::Stepped::Entry:
        actionMouseDoubleDownForFileTableCellViewBlock(nullptr, _list.currentPlayIndex);
        _transport->setNotPlayNext(false);
        // Outside file mode the list button action runs; the files list is then shown through a
        // posted step.
        if (!_list.isSelectedKivList) kivListBtnAction();
        showFilesLater();
        break;
    case ListController::Stepped::Nothing:
        break;
    }
}

void ViewController::playNextRow(const transport::NextStep& step) {
    // Set first, so that the row activated counts as the new current one (an item loop wraps through -1).
    if (step.playIndex) _listController.selectRow(*step.playIndex);
    if (step.selectKivIndex) _listController.selectRow(*step.selectKivIndex);
    // The null cell makes the activation report no cell to takeNotPlayNextFromMode.
    if (step.row) actionMouseDoubleDownForFileTableCellViewBlock(nullptr, *step.row);
    if (step.button == transport::NextStep::PlayListButton) showFilesLater();
    if (step.button == transport::NextStep::KivListButton) kivListBtnAction();
}

void ViewController::showFilesLater() {
    // Posting defers the switch, so notPlayNext is cleared just before the files are shown, not at
    // the time of the call.
    kiv::postToMain(this, [this] {
        _transport->setNotPlayNext(false);
        _listController.showFiles();
    });
}

void ViewController::playNextByMode() {
    _transport->playNextByMode();
}

qint64 ViewController::menuMoreIndex() const {
    return _transport->menuMoreIndex();
}

bool ViewController::isNotPlayNext() const {
    return _transport->isNotPlayNext();
}
