// Row selection and activation: a click selects a row of the list (an opened file, or an item of the
// current package), a double click selects and plays it, and the launch refresh re-selects the current
// row. Selecting hands over to initPlayer, which shows the selection. Main thread only.
#include "window/ViewController.h"

#include "controls/FileTableCellView.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "model/PackageKinds.h"
#include "model/Selection.h"

namespace {

QString errorTitle() {
    return NSBundle::localizedStringForKey("MessageError");
}

QString okTitle() {
    return NSBundle::localizedStringForKey("btnOK");
}

} // namespace

void ViewController::actionMouseDownForFileTableCellViewBlock(FileTableCellView* cellView, qint64 row,
                                                              bool isNeedPlay) {
    // A click delayed across a change of the list may name a row that is gone: it selects nothing.
    const bool fileMode = _list.isSelectedKivList;
    const FileEntry* current = _list.currentEntry();
    if (row < 0 || row >= _list.rowCount()) return;
    // Rows are remade when the list switches to the items; the view given may go meanwhile.
    QPointer<FileTableCellView> cell(cellView);

    _list.missingReported.clear();
    _transport->takeNotPlayNextFromMode(!cell.isNull());
    _listController.hideMenus();

    if (fileMode && row == _list.currentPlayIndex) {
        const QString path = _list.kivFiles[row].path;
        _bookmarks->startAccessing(path);
        // Only the extension is folded: file names are case-sensitive here.
        if (kiv::isPackagePathAnyCase(path) && !_list.kivFiles[row].hasItems()) {
            // The first opening of the current package: its first item is shown once. A player that
            // cannot be made is reported by the presentation, once (PDF, picture and site items need none).
            chooseKiv(true, [this, path](bool opened) {
                if (!opened) return;
                presentSelection(true);
                setMainWindowTitle(presentation::selectionTitle(_package.playerConfig().get()));
                if (!kiv::pathExists(path)) reportMissingFile(path);
            });
            return;
        }
    } else if (!fileMode) {
        if (row == _list.currentSelectKivIndex && _package.playerConfig()) return;
    }

    if (fileMode) _list.currentSelectKivIndex = 0;
    for (const QPointer<FileTableCellView>& c : tableCells())
        if (c) c->setSelectedRow(false);

    if (!fileMode) {
        _list.currentSelectKivIndex = row;
        if (cell) cell->setSelectedRow(true);
        finishRowSelection(current->path, isNeedPlay);
        return;
    }
    _list.currentPlayIndex = row;
    const QString path = _list.kivFiles[row].path;
    _bookmarks->startAccessing(path);
    if (!kiv::isPackagePath(path)) {
        checkButtonsEnable();
        if (cell) cell->setSelectedRow(true);
        finishRowSelection(path, isNeedPlay);
        return;
    }
    // The package's items, listed now (off the main thread for its open) unless listed for this same
    // package already.
    const auto listed = [this, path, isNeedPlay] {
        const FileEntry* entry = _list.currentEntry();
        if (entry && entry->hasItems() && !kivListBtnAction()) return;
        finishRowSelection(path, isNeedPlay);
    };
    if (const std::optional<QString> digest = md5Text(path)) {
        const bool isListed = _list.kivFiles[row].hasItems();
        const bool same = _package.playerConfig() && *digest == _package.playerConfig()->codemd5Path();
        if (!(same && isListed)) {
            chooseKiv(false, [listed](bool opened) {
                if (opened) listed();
            });
            return;
        }
    }
    listed();
}

void ViewController::finishRowSelection(const QString& path, bool isNeedPlay) {
    presentSelection(isNeedPlay);
    setMainWindowTitle(presentation::selectionTitle(_package.playerConfig().get(), kiv::displayName(path)));
    if (!kiv::pathExists(path)) reportMissingFile(path);
}

void ViewController::reportMissingFile(const QString& path) {
    if (_list.missingReported == path) return;
    _list.missingReported = path;
    showAlertView(errorTitle(), NSBundle::localizedStringForKey("strMustPlayInNoFile"), okTitle());
}

void ViewController::presentSelection(bool isNeedPlay) {
    closeCurrentPlayer();
    initPlayer(isNeedPlay, [this] { afterPresentation(); });
}

void ViewController::afterPresentation() {
    // A player's view and progress wait for playback to start.
    showContentArea(presentation::ContentMoment::Selected);
}

void ViewController::showContentArea(presentation::ContentMoment why) {
    MoviePlayer* player = _playback._wtPlayer.get();
    presentation::ContentOnShow shown = presentation::contentOnShow(_outlets, player);
    shown.site = _site.onShow();
    if (const std::shared_ptr<KivFileInfo> item = _list.currentItem()) shown.itemType = item->nFileType();
    presentation::showContentArea(why, shown, _outlets, player ? player->view() : nullptr);
}

void ViewController::setMainWindowTitle(const QString& title) {
    if (title.isEmpty()) return;
    QMainWindow* main = _host.mainWindow ? _host.mainWindow() : nullptr;
    if (!main) main = _window;
    if (main) main->setWindowTitle(title);
}

void ViewController::actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView* cellView, qint64 row) {
    const bool fileMode = _list.isSelectedKivList;
    if (row < 0 || row >= _list.rowCount()) return;
    QPointer<FileTableCellView> cell(cellView);

    _transport->takeNotPlayNextFromMode(!cell.isNull());
    if (fileMode) {
        actionMouseDownForFileTableCellViewBlock(cell, row, true);
        return;
    }
    if (row == _list.currentSelectKivIndex) {
        playPausePlayer();
        if (_playback._wtPlayer) return;
    }
    _list.missingReported.clear();
    for (const QPointer<FileTableCellView>& c : tableCells())
        if (c) c->setSelectedRow(false);
    _list.currentSelectKivIndex = row;
    if (cell) cell->setSelectedRow(true);
    closeCurrentPlayer();
    initPlayer(true, [this] { showContentArea(presentation::ContentMoment::Activated); });
    setMainWindowTitle(presentation::selectionTitle(_package.playerConfig().get()));
}

void ViewController::refreshView() {
    kiv::postToMain(this, [this] { refreshViewStep(); });
}

void ViewController::refreshViewStep() {
    const qint64 index = _list.currentPlayIndex;
    if (index >= 0 && index < tableCells().size() && _list.entryAt(index)) {
        const QString handedOver = _host.openFilepath ? _host.openFilepath() : QString();
        if (_list.kivFiles[index].path != handedOver)
            actionMouseDownForFileTableCellViewBlock(tableCells()[index], index, false);
        showContentArea(presentation::ContentMoment::Refreshed);
    }
    checkButtonsEnable();
}
