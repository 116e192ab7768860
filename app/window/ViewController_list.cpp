// The opened-files list: adding (open panel, drop, command line), removing, clearing, asking again for a
// file that can no longer be read, and the history "kOPENFILEPATHS" with the files' bookmarks.
#include "window/ViewController.h"

#include "controls/FileTableCellView.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKView.h"
#include "frame/NSBundle_Language.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcList, "kiv.window.list", QtWarningMsg)

namespace {
const char* const kHistoryKey = "kOPENFILEPATHS";
} // namespace

void ViewController::addFilesAction() {
    if (_playback.isPlaying) playPausePlayer();
    OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.allowedFileTypes = getSuportFileTypes();
    const QStringList paths = _dialogs.openPanel ? _dialogs.openPanel(request) : QStringList();
    if (paths.isEmpty()) return;
    qCDebug(lcList) << "urls:" << paths.size();
    _transport->setNotPlayNext(true);
    addfileWithFilelist(paths);
}

void ViewController::addfileWithFilelist(const QStringList& paths) {
    QStringList added;
    for (const QString& path : paths)
        if (!path.isEmpty()) added << path;
    // Nothing to add: the current entry stays as it is.
    if (added.isEmpty()) return;

    _list.currentSelectKivIndex = 0;
    _list.missingReported.clear();
    for (const QString& path : added) {
        const std::optional<QString> digest = md5Text(path);
        if (digest) _list.historyParams.remove(*digest);
        for (qsizetype i = 0; i < _list.kivFiles.size(); ++i) {
            if (_list.kivFiles[i].path == path) {
                _list.kivFiles.removeAt(i);
                break;
            }
        }
        _bookmarks->save(path);
        _list.kivFiles.append(FileEntry(path));
        // Without a digest the path is listed but not remembered.
        if (digest)
            _list.historyParams.insert(*digest, path);
        else
            qCWarning(lcList, "no digest for an added path; not kept in the history");
    }
    _list.currentPlayIndex = _list.kivFiles.size() - 1;
    _defaults.setObject(_list.historyParams, kHistoryKey);

    // The list shows the new entry at once; it is shown when it is opened (a package off the main thread).
    refreshPlayListView();
    chooseKiv(true, [this](bool) {
        // The new current entry has no contents to list unless it was opened as a package (which shows
        // them): the list shows the opened files with it as the current row, never an empty item list.
        if (!_list.isSelectedKivList) {
            const FileEntry* current = _list.currentEntry();
            if (!current || !current->hasItems()) {
                _list.isSelectedKivList = true;
                _outlets.playListBtn->setSelected(true);
                _outlets.kivListBtn->setSelected(false);
            }
        }
        closeCurrentPlayer();
        initPlayer(true, [this] {
            if (_list.kivFiles.isEmpty()) return;
            const bool picture = !_outlets.kivShowImageView->image().isNull();
            if (_playback._wtPlayer || !picture) {
                _outlets.kivShowImageView->hide();
                _outlets.unAddFileBackgroundView->show();
            } else {
                _outlets.unAddFileBackgroundView->hide();
                _outlets.kivShowImageView->show();
            }
            setPlayerViewsHidden(true);
        });
        refreshPlayListView();
    });
}

void ViewController::receivedFileUrl(const QString& path) {
    addfileWithFilelist(QStringList{path});
}

void ViewController::receivedFileUrlList(const QStringList& paths) {
    addfileWithFilelist(paths);
}

void ViewController::removeFileAction(qint64 row) {
    // A row that no longer exists (a stale menu) removes nothing.
    if (row < 0 || row >= _list.kivFiles.size()) return;

    const bool hadPlayer = _playback._wtPlayer != nullptr;
    if (hadPlayer) {
        removeTimer();
        pauseAndStopPlayer();
        _outlets.playpauseBtn->setSelected(false);
    }

    const QString path = _list.kivFiles[row].path;
    const std::optional<QString> digest = md5Text(path);
    _list.historyParams = _defaults.dictionaryForKey(kHistoryKey);
    for (auto it = _list.historyParams.begin(); it != _list.historyParams.end(); ++it) {
        if ((digest && it.key() == *digest) || it.value().toString() == path) {
            _bookmarks->remove(path);
            _list.kivFiles.removeAt(row);
            _list.historyParams.erase(it);
            break;
        }
    }

    _outlets.playpauseBtn->setSelected(false);
    _playback.isPlaying = false;
    _defaults.setObject(_list.historyParams, kHistoryKey);

    if (row == _list.currentPlayIndex) {
        // What was being prepared for the entry goes with it, and a site of the entry.
        dropPreparation();
        endSite();
        _outlets.unAddFileBackgroundView->show();
        setPlayerViewsHidden(true, false);
        _outlets.kivShowImageView->hide();
    }
    if (_list.kivFiles.isEmpty()) {
        if (!_outlets.leftContentView->parentWidget())
            _outlets.leftContentView->setParent(_outlets.backgroundView);
        _outlets.playerProgressSlider->hide();
    }

    const char* step = hadPlayer ? "removeandClosePlayer:1" : "removeandClosePlayer:0";
    kiv::cancelPreviousPerformRequests(this, step);
    kiv::performAfterDelay(this, step, 0.25, [this, hadPlayer] { removeandClosePlayer(hadPlayer); });
}

void ViewController::removeandClosePlayer(bool hadPlayer) {
    if (hadPlayer) closeCurrentPlayer();
    refreshPlayListView();
    if (!_listPanel.tableCells.isEmpty() && _list.currentPlayIndex >= 0 &&
        _list.currentPlayIndex < _listPanel.tableCells.size())
        actionMouseDownForFileTableCellViewBlock(_listPanel.tableCells[_list.currentPlayIndex],
                                                 _list.currentPlayIndex, false);
}

void ViewController::clearFilesListAction() {
    if (_playback._wtPlayer) {
        removeTimer();
        pauseAndStopPlayer();
        closeCurrentPlayer();
        _outlets.playpauseBtn->setSelected(false);
    }
    dropPreparation();
    endSite();
    _list.historyParams.clear();
    _list.kivFiles.clear();
    // The bookmarks stay.
    _defaults.removeObjectForKey(kHistoryKey);
    refreshPlayListView();
    if (!_outlets.leftContentView->parentWidget()) {
        _outlets.leftContentView->setParent(_outlets.backgroundView);
        _outlets.leftContentView->stackUnder(_outlets.rightContentView);
        _outlets.leftContentView->show();
    }
    _outlets.unAddFileBackgroundView->show();
    _outlets.kivShowImageView->hide();
}

void ViewController::keepForNextStart(const QStringList& paths) {
    bool kept = false;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const std::optional<QString> digest = md5Text(path);
        if (!digest) {
            qCWarning(lcList, "no digest for a path handed over at the end; not kept");
            continue;
        }
        _bookmarks->save(path);
        _list.historyParams.insert(*digest, path);
        kept = true;
    }
    if (kept) _defaults.setObject(_list.historyParams, kHistoryKey);
}

void ViewController::changeFileAllowOpenFilePath(const QString& path) {
    if (kiv::isReadableFile(path)) return;
    // The question reports the file as gone for the current selection: no message follows it.
    _list.missingReported = path;

    const QString informative = NSBundle::localizedStringForKey("reopened_message");
    const int response =
        _dialogs.reopenAlert
            ? _dialogs.reopenAlert(path, informative, NSBundle::localizedStringForKey("reopened"),
                                   NSBundle::localizedStringForKey("Cancel"))
            : 0;
    if (response != 1000 && response != 1) {
        qCDebug(lcList) << "reopen declined:" << response;
        return;
    }
    OpenPanelRequest request;
    request.message = informative;
    request.directory = path;
    request.allowsMultipleSelection = false;
    request.allowedFileTypes = getSuportFileTypes();
    const QStringList chosen = _dialogs.openPanel ? _dialogs.openPanel(request) : QStringList();
    if (chosen.isEmpty() || _list.currentPlayIndex < 0 || _list.currentPlayIndex >= _list.kivFiles.size())
        return;

    // The history and the bookmark follow the entry to its new path, so the change survives a restart
    // and the entry can still be removed.
    FileEntry& entry = _list.kivFiles[_list.currentPlayIndex];
    const QString oldPath = entry.path, newPath = chosen.first();
    entry.path = newPath;
    if (const std::optional<QString> oldDigest = md5Text(oldPath)) _list.historyParams.remove(*oldDigest);
    for (auto it = _list.historyParams.begin(); it != _list.historyParams.end();) {
        if (it.value().toString() == oldPath)
            it = _list.historyParams.erase(it);
        else
            ++it;
    }
    if (const std::optional<QString> newDigest = md5Text(newPath))
        _list.historyParams.insert(*newDigest, newPath);
    _defaults.setObject(_list.historyParams, kHistoryKey);
    _bookmarks->remove(oldPath);
    _bookmarks->save(newPath);
}
