// Showing the selection, as the coordinator routes it: a new selection drops the work of the one before
// and resets what every concern showed of it, then the show concern (concerns/show/) shows the current
// entry or item by its kind; what the show and the site ask of the window. Main thread.
#include "window/ViewController.h"

#include "concerns/web/WebToolBar.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "concerns/pages/pdf/PdfChecker.h"

#include <utility>

void ViewController::initPlayer(bool isNeedPlay, std::function<void()> after) {
    // A new selection: work still running for the one before is dropped (and stopped where it can be).
    dropPreparation();
    resetPresentation();

    // A player that exists is never replaced.
    if (_playback._wtPlayer) {
        if (after) after();
        return;
    }
    clearShownItem();
    _show.show(isNeedPlay, std::move(after));
}

void ViewController::resetPresentation() {
    // What every item starts from: no site, no document, unmuted, the picture unscaled and unturned, the
    // presentation area in place, no page controls.
    _site.end();
    // A document no longer shown is released now, then the bytes it read.
    _pages.releaseDocumentAndBytes();
    // Each item starts unmuted; a player that stays on show is unmuted with the flag.
    _popups->startUnmuted();
    _show.resetViews();
}

void ViewController::clearShownItem() {
    // The tick belongs to a player that is gone.
    removeTimer();
    // The play state, the picture view and what the previous item showed are reset, its pop-up panels
    // closed.
    _show.clearShown();
    _outlets.kivShowImageView->setMouseDraggedBlock(
        [this](ZYKImageView* view, QMouseEvent* event) { onPictureDragged(view, event); });
    _popups->closeAll();

    // The item, then the package, of the previous presentation are closed.
    _package.close();
}

void ViewController::dropShownEntry() {
    dropPreparation();
    resetPresentation();
    clearShownItem();
}

void ViewController::dropPreparation() {
    _work.jobs->newSelection();
    _package.forgetOpening();
    _pages.dropCheck();
    _work.checkingDocument = false;
    updatePreparing();
}

bool ViewController::isPreparing() const {
    return _work.jobs->busy() || _work.checkingDocument;
}

void ViewController::updatePreparing() {
    _work.preparing.update();
}

SiteHost ViewController::siteHost() {
    SiteHost host;
    host.itemAlert = [this](const QString& message) { showItemAlert(message); };
    host.missingReported = [this](const QString& packagePath) {
        return _list.missingReported == packagePath;
    };
    host.holdItem = [this](presentation::OpenedItem opened) { holdItem(std::move(opened)); };
    host.updatePreparing = [this] { updatePreparing(); };
    return host;
}

void ViewController::reopenForPassword(const QString& tempPath, bool isNeedPlay,
                                       std::function<void()> after) {
    FileEntry* entry = _list.currentEntry();
    if (!entry) {
        if (after) after();
        return;
    }
    // The password kept no longer opens the package: the opening asks for it instead of trying it again.
    if (entry->password) kiv::wipeText(*entry->password);
    entry->password.reset();
    entry->passwordLength.reset();
    chooseKiv(true, [this, tempPath, isNeedPlay, after](bool opened) {
        if (!opened) {
            if (after) after();
            return;
        }
        // Listed again: the item chosen stays chosen while the package holds it.
        const FileEntry* listed = _list.currentEntry();
        for (qsizetype i = 0; listed && listed->items && i < listed->items->size(); ++i) {
            if ((*listed->items)[i] && (*listed->items)[i]->tempPath() == tempPath) {
                _list.currentSelectKivIndex = i;
                break;
            }
        }
        refreshPlayListView();
        initPlayer(isNeedPlay, after);
    });
}

void ViewController::holdItem(presentation::OpenedItem opened) {
    _package.setPackage(std::move(opened.package));
    _package.setItem(std::move(opened.item));
}

void ViewController::showItemAlert(const QString& message) {
    showAlertView(NSBundle::localizedStringForKey("MessageTip"), message,
                  NSBundle::localizedStringForKey("btnOK"));
}

void ViewController::checkButtonsEnable() {
    _show.enableControls(activePackageConfig());
}

ShowHost ViewController::showHost() {
    ShowHost host;
    host.itemAlert = [this](const QString& message) { showItemAlert(message); };
    host.locateFile = [this](const QString& path) { changeFileAllowOpenFilePath(path); };
    host.holdItem = [this](presentation::OpenedItem opened) { holdItem(std::move(opened)); };
    host.keepTransportBar = [this] {
        _outlets.webToolBarView->hide();
        _outlets.bottomContentView->show();
    };
    host.showSite = [this](const std::optional<presentation::PackageKey>& key, const QString& packagePath,
                           const QString& tempPath, std::function<void()> after) {
        _site.show(key, packagePath, tempPath, std::move(after));
    };
    host.prepareDocument = [this] { _pages.prepareChecker(); };
    host.documentDigest = [](const QByteArray& bytes) {
        return kiv::PdfChecker::digestOf(QByteArray(), bytes);
    };
    host.showDocument = [this](kiv::NdfBuffer bytes, qint64 size, QByteArray digest,
                               std::function<void()> after) {
        _pages.showDocument(std::move(bytes), size, std::move(digest), std::move(after));
    };
    host.watermarked = [this](const QImage& picture) { return getNewImage(picture); };
    host.fitPicture = [this] { resetKivShowImageViewFrame(); };
    host.reopenForPassword = [this](const QString& tempPath, bool isNeedPlay, std::function<void()> after) {
        reopenForPassword(tempPath, isNeedPlay, std::move(after));
    };
    host.markVideo = [this](MoviePlayer& player) { addVideoWatermark(player); };
    host.playerInstalled = [this](bool isNeedPlay) { playerInstalled(isNeedPlay); };
    return host;
}

void ViewController::playerInstalled(bool isNeedPlay) {
    MoviePlayer& player = *_playback._wtPlayer;
    TransportController::PlayerBlocks blocks = _transport->playerInstalled();
    player.setPlayerDidEndBlock(std::move(blocks.didEnd));
    player.setPlayerDidFailBlock(std::move(blocks.didFail));
    applyStoredVolume();
    refreshFreqLists();
    changePlayerSlider();
    if (isNeedPlay) playPausePlayer();
}
