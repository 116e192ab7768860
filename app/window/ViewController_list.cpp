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

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcList, "kiv.window.list", QtWarningMsg)

namespace {
const char* const kHistoryKey = "kOPENFILEPATHS";
} // namespace

void ViewController::addFilesAction() {
    if (isPlaying) playPausePlayer();
    OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.allowedFileTypes = getSuportFileTypes();
    const QStringList paths = _dialogs.openPanel ? _dialogs.openPanel(request) : QStringList();
    if (paths.isEmpty()) return;
    qCDebug(lcList) << "urls:" << paths.size();
    _isNotPlayNext = true;
    addfileWithFilelist(paths);
}

void ViewController::addfileWithFilelist(const QStringList& paths) {
    QStringList added;
    for (const QString& path : paths)
        if (!path.isEmpty()) added << path;
    // Nothing to add: the current entry stays as it is.
    if (added.isEmpty()) return;

    currentSelectKivIndex = 0;
    for (const QString& path : added) {
        const std::optional<QString> digest = md5Text(path);
        if (digest) historyParams.remove(*digest);
        for (qsizetype i = 0; i < kivFiles.size(); ++i) {
            if (kivFiles[i].path == path) {
                kivFiles.removeAt(i);
                break;
            }
        }
        _bookmarks->save(path);
        kivFiles.append(FileEntry(path));
        // Without a digest the path is listed but not remembered.
        if (digest)
            historyParams.insert(*digest, path);
        else
            qCWarning(lcList, "no digest for an added path; not kept in the history");
    }
    currentPlayIndex = kivFiles.size() - 1;
    _defaults.setObject(historyParams, kHistoryKey);

    chooseKiv(true);
    closeCurrentPlayer();
    initPlayer(true);

    if (!kivFiles.isEmpty()) {
        const bool picture = !kivShowImageView->image().isNull();
        if (_wtPlayer || !picture) {
            kivShowImageView->hide();
            unAddFileBackgroundView->show();
        } else {
            unAddFileBackgroundView->hide();
            kivShowImageView->show();
        }
        setPlayerViewsHidden(true);
    }
    refreshPlayListView();
}

void ViewController::receivedFileUrl(const QString& path) {
    addfileWithFilelist(QStringList{path});
}

void ViewController::receivedFileUrlList(const QStringList& paths) {
    addfileWithFilelist(paths);
}

void ViewController::removeFileAction(qint64 row) {
    // A row that no longer exists (a stale menu) removes nothing.
    if (row < 0 || row >= kivFiles.size()) return;

    const bool hadPlayer = _wtPlayer != nullptr;
    if (hadPlayer) {
        removeTimer();
        pauseAndStopPlayer();
        playpauseBtn->setSelected(false);
    }

    const QString path = kivFiles[row].path;
    const std::optional<QString> digest = md5Text(path);
    historyParams = _defaults.dictionaryForKey(kHistoryKey);
    for (auto it = historyParams.begin(); it != historyParams.end(); ++it) {
        if ((digest && it.key() == *digest) || it.value().toString() == path) {
            _bookmarks->remove(path);
            kivFiles.removeAt(row);
            historyParams.erase(it);
            break;
        }
    }

    playpauseBtn->setSelected(false);
    isPlaying = false;
    _defaults.setObject(historyParams, kHistoryKey);

    if (row == currentPlayIndex) {
        unAddFileBackgroundView->show();
        setPlayerViewsHidden(true, false);
        kivShowImageView->hide();
    }
    if (kivFiles.isEmpty()) {
        if (!leftContentView->parentWidget()) leftContentView->setParent(backgroundView);
        playerProgressSlider->hide();
    }

    const char* step = hadPlayer ? "removeandClosePlayer:1" : "removeandClosePlayer:0";
    kiv::cancelPreviousPerformRequests(this, step);
    kiv::performAfterDelay(this, step, 0.25, [this, hadPlayer] { removeandClosePlayer(hadPlayer); });
}

void ViewController::removeandClosePlayer(bool hadPlayer) {
    if (hadPlayer) closeCurrentPlayer();
    refreshPlayListView();
    if (!_tableCells.isEmpty() && currentPlayIndex >= 0 && currentPlayIndex < _tableCells.size())
        actionMouseDownForFileTableCellViewBlock(_tableCells[currentPlayIndex], currentPlayIndex, false);
}

void ViewController::clearFilesListAction() {
    if (_wtPlayer) {
        removeTimer();
        pauseAndStopPlayer();
        closeCurrentPlayer();
        playpauseBtn->setSelected(false);
    }
    historyParams.clear();
    kivFiles.clear();
    // The bookmarks stay.
    _defaults.removeObjectForKey(kHistoryKey);
    refreshPlayListView();
    if (!leftContentView->parentWidget()) {
        leftContentView->setParent(backgroundView);
        leftContentView->stackUnder(rightContentView);
        leftContentView->show();
    }
    unAddFileBackgroundView->show();
    kivShowImageView->hide();
}

void ViewController::changeFileAllowOpenFilePath(const QString& path) {
    const QFileInfo file(path);
    if (file.isFile() && file.isReadable()) return;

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
    if (chosen.isEmpty() || currentPlayIndex < 0 || currentPlayIndex >= kivFiles.size()) return;

    // The history and the bookmark follow the entry to its new path, so the change survives a restart
    // and the entry can still be removed.
    FileEntry& entry = kivFiles[currentPlayIndex];
    const QString oldPath = entry.path, newPath = chosen.first();
    entry.path = newPath;
    if (const std::optional<QString> oldDigest = md5Text(oldPath)) historyParams.remove(*oldDigest);
    for (auto it = historyParams.begin(); it != historyParams.end();) {
        if (it.value().toString() == oldPath)
            it = historyParams.erase(it);
        else
            ++it;
    }
    if (const std::optional<QString> newDigest = md5Text(newPath)) historyParams.insert(*newDigest, newPath);
    _defaults.setObject(historyParams, kHistoryKey);
    _bookmarks->remove(oldPath);
    _bookmarks->save(newPath);
}
