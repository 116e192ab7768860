// Media transport: the window's names for it, handed to its TransportController, and what the
// transport asks of the window.
#include "window/ViewController.h"

#include "controls/ZYKImageView.h"
#include "concerns/transport/TransportController.h"

std::unique_ptr<TransportController> ViewController::makeTransport() {
    TransportHost host;
    host.activeConfig = [this] { return activePackageConfig(); };
    host.alert = [this](const QString& title, const QString& message, const QString& button) {
        showAlertView(title, message, button);
    };
    host.itemAlert = [this](const QString& message) { showItemAlert(message); };
    host.fileGone = [this] {
        if (_host.setIsOpenFile) _host.setIsOpenFile(false);
    };
    host.showContentArea = [this](presentation::ContentMoment why) { showContentArea(why); };
    host.speed = [this] { return _popups->speedValue(); };
    host.moveWatermark = [this](double now) { moveVideoWatermark(now); };
    host.refreshFreqLists = [this] { refreshFreqLists(); };
    host.hideSpeedPanel = [this] { hiddenSpeedView(); };
    host.hasPages = [this] { return _pages.hasPages(); };
    host.nextPage = [this] { _pages.nextPage(); };
    host.previousPage = [this] { _pages.previousPage(); };
    host.refreshPlayListView = [this] { refreshPlayListView(); };
    host.activateRow = [this](qint64 row) { actionMouseDoubleDownForFileTableCellViewBlock(nullptr, row); };
    host.initPlayer = [this](bool isNeedPlay, std::function<void()> after) {
        initPlayer(isNeedPlay, std::move(after));
    };
    host.setMainWindowTitle = [this](const QString& title) { setMainWindowTitle(title); };
    return std::make_unique<TransportController>(_playback, _list, _outlets, std::move(host));
}

void ViewController::playPausePlayer() {
    _transport->playPausePlayer();
}

void ViewController::addTimer() {
    _transport->addTimer();
}

void ViewController::removeTimer() {
    _transport->removeTimer();
}

void ViewController::changePlayerSlider() {
    _transport->changePlayerSlider();
}

void ViewController::actionMouseDownForProgressSliderBlock(WTProgressSlider* slider, float) {
    _transport->sliderPressed(slider);
}

void ViewController::actionProgressForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    _transport->sliderDragged(slider, progress);
}

void ViewController::actionMouseUpForProgressSliderBlock(WTProgressSlider* slider, float progress) {
    _transport->sliderReleased(slider, progress);
}

void ViewController::stopAction() {
    _transport->stopAction();
}

void ViewController::nextAction() {
    _transport->nextAction();
}

void ViewController::forwardAction() {
    _transport->forwardAction();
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
