// The opened-files list and its panel live in ListController; the window hands it what it needs and
// answers for it under the names the rest of the program calls.
#include "window/ViewController.h"

#include "controls/ZYKButton.h"

// Builds the table of callbacks that ListController works through. Each entry captures the raw
// `this` and forwards to a window member or a window field, so the controller never reaches into
// the window directly. Because `this` is captured raw, the callbacks are usable only while this
// window exists.
ListHost ViewController::listHost() {
    ListHost host;
    host.rowClicked = [this](FileTableCellView* cell, qint64 row, bool isNeedPlay) {
        actionMouseDownForFileTableCellViewBlock(cell, row, isNeedPlay);
    };
    host.rowDoubleClicked = [this](FileTableCellView* cell, qint64 row) {
        actionMouseDoubleDownForFileTableCellViewBlock(cell, row);
    };
    // The allowed file types are read from getSuportFileTypes each time the panel opens.
    host.openPanel = [this](const QString& message, const QString& directory, bool multiple) {
        OpenPanelRequest request;
        request.message = message;
        request.directory = directory;
        request.allowsMultipleSelection = multiple;
        request.allowedFileTypes = getSuportFileTypes();
        // With no openPanel dialog installed, the result is an empty list, the same as choosing
        // nothing.
        return _dialogs.openPanel ? _dialogs.openPanel(request) : QStringList();
    };
    host.reopenAlert = [this](const QString& message, const QString& informative, const QString& first,
                              const QString& second) {
        // With no reopenAlert dialog installed, the answer is 0.
        return _dialogs.reopenAlert ? _dialogs.reopenAlert(message, informative, first, second) : 0;
    };
    host.pauseIfPlaying = [this] {
        // playPausePlayer toggles, so it is called only while isPlaying is true; called on a
        // paused player it would start playback.
        if (_playback.isPlaying) playPausePlayer();
    };
    host.setNotPlayNext = [this] { _transport->setNotPlayNext(true); };
    host.hasPlayer = [this] { return _playback._wtPlayer != nullptr; };
    host.stopPlayer = [this] {
        removeTimer();
        pauseAndStopPlayer();
    };
    host.closePlayer = [this] { closeCurrentPlayer(); };
    host.setNotPlaying = [this] { _playback.isPlaying = false; };
    host.hidePlayerViews = [this](bool withProgress) { setPlayerViewsHidden(true, withProgress); };
    host.dropShown = [this] { dropShownEntry(); };
    // The first argument of chooseKiv is fixed to true; the controller supplies only the
    // continuation.
    host.chooseKiv = [this](std::function<void(bool)> then) { chooseKiv(true, std::move(then)); };
    // As with chooseKiv, the flag is fixed to true and only the callback to run afterwards comes
    // from the controller.
    host.showCurrent = [this](std::function<void()> after) { initPlayer(true, std::move(after)); };
    host.showContentArea = [this](presentation::ContentMoment why) { showContentArea(why); };
    return host;
}

// This member and the ones below only forward to ListController, under the names the rest of the
// program uses.
void ViewController::addFilesAction() {
    _listController.addFilesAction();
}

void ViewController::addfileWithFilelist(const QStringList& paths) {
    _listController.addfileWithFilelist(paths);
}

void ViewController::removeFileAction(qint64 row) {
    _listController.removeFileAction(row);
}

void ViewController::removeandClosePlayer(bool hadPlayer) {
    _listController.removeandClosePlayer(hadPlayer);
}

void ViewController::clearFilesListAction() {
    _listController.clearFilesListAction();
}

void ViewController::keepForNextStart(const QStringList& paths) {
    _listController.keepForNextStart(paths);
}

void ViewController::changeFileAllowOpenFilePath(const QString& path) {
    _listController.changeFileAllowOpenFilePath(path);
}

void ViewController::refreshPlayListView() {
    _listController.refreshPlayListView();
}

void ViewController::boundsDidChangeNotification() {
    _listController.boundsDidChangeNotification();
}

void ViewController::showRowMenu(FileTableCellView* cell) {
    _listController.showRowMenu(cell);
}

void ViewController::showListMenu(QPointF point) {
    _listController.showListMenu(point);
}

void ViewController::hideHoverLabel() {
    _listController.hideHoverLabel();
}
