// The opened-files list with its history and bookmarks, and the list panel.
#include "concerns/list/ListController.h"

#include "controls/FileTableCellView.h"
#include "controls/Palette.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/defaults/Bookmarks.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/Delayed.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "kit/ViewHelpers.h"
#include "model/Outlets.h"
#include "model/PackageKinds.h"
#include "model/Selection.h"
#include "model/WindowMetrics.h"

#include "NDFPackage.h"

#include <QCursor>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>

// Messages of this category at warning level and above are on by default. The qCDebug lines below
// show only when logging rules enable debug output for it.
Q_LOGGING_CATEGORY(lcList, "kiv.window.list", QtWarningMsg)

using namespace windowmetrics;

namespace {

// Key of the history in the defaults: a dictionary from a file's digest text (md5Text) to its
// path. writeHistory writes it whole; restoreFromHistory and removeFileAction read it back.
const char* const kHistoryKey = "kOPENFILEPATHS";
using palette::kMenuColour;
const QColor kHighlight = palette::kAccentBlue;
const QColor kDarkRow = palette::kListGrey;

// True only for an existing widget that has a parent and is not explicitly hidden. The menus use
// it so that a second right-click closes an open menu instead of opening another.
bool isShown(const QWidget* w) {
    return w && w->parentWidget() && !w->isHidden();
}

} // namespace

ListController::ListController(ListHost host, const Outlets& outlets, const QPointer<QWidget>& root,
                               kiv::UserDefaults& defaults, kiv::Bookmarks& bookmarks, QObject* parent)
    : QObject(parent), _host(std::move(host)), _outlets(outlets), _root(root), _defaults(defaults),
      _bookmarks(bookmarks) {}

// The entries replace the list wholesale. Clearing missingReported lets a missing file be reported
// again for the new list.
void ListController::setEntries(QList<FileEntry> entries, qint64 current, bool fileListMode,
                                qint64 currentItem) {
    _list.kivFiles = std::move(entries);
    _list.currentPlayIndex = current;
    _list.currentSelectKivIndex = currentItem;
    _list.isSelectedKivList = fileListMode;
    _list.missingReported.clear();
}

// The library writes NUL-terminated text into a zeroed 2048-byte buffer. A nonzero return and an
// empty text both count as failure, so an empty digest never becomes a history key.
std::optional<QString> ListController::md5Text(const QString& path) {
    QByteArray buffer(2048, '\0');
    if (GetMD5Code(kiv::nativePath(path).constData(), buffer.data()) != 0) return std::nullopt;
    QString text = QString::fromUtf8(buffer.constData());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// The whole in-memory dictionary replaces what the defaults hold under the key, so keys removed
// from historyParams vanish from the stored history too.
void ListController::writeHistory() {
    _defaults.setObject(_list.historyParams, kHistoryKey);
}

// Entries are appended after whatever is already listed, in the dictionary's iteration order. The
// current indices are not touched; the next refresh limits them to the list.
void ListController::restoreFromHistory() {
    _list.historyParams = _defaults.dictionaryForKey(kHistoryKey);
    for (auto it = _list.historyParams.cbegin(); it != _list.historyParams.cend(); ++it)
        _list.kivFiles.append(FileEntry(it.value().toString()));
}

// Both scroll bars are off: the list scrolls through the SliderView thumb, and any change of the
// vertical value still moves the thumb through boundsDidChangeNotification. The document keeps the
// size refreshPlayListView gives it because widgetResizable is false.
void ListController::buildScrollView() {
    auto* scroll = new QScrollArea(_outlets.playListTableBackGroundView);
    scroll->setObjectName("scrollView");
    kiv::setFrame(scroll, kiv::bounds(_outlets.playListTableBackGroundView));
    kiv::setAutoresizingMask(scroll, kiv::ViewWidthSizable | kiv::ViewHeightSizable);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { boundsDidChangeNotification(); });
    _panel.scrollView = scroll;
}

// Playback is paused before the panel opens and several files may be chosen. When the panel is
// cancelled nothing else happens, and playback stays paused.
void ListController::addFilesAction() {
    if (_host.pauseIfPlaying) _host.pauseIfPlaying();
    const QStringList paths = _host.openPanel ? _host.openPanel(QString(), QString(), true) : QStringList();
    if (paths.isEmpty()) return;
    qCDebug(lcList) << "urls:" << paths.size();
    if (_host.setNotPlayNext) _host.setNotPlayNext();
    addfileWithFilelist(paths);
}

// Empty paths are dropped first, so an input of only empty strings changes nothing at all.
void ListController::addfileWithFilelist(const QStringList& paths) {
    QStringList added;
    for (const QString& path : paths)
        if (!path.isEmpty()) added << path;
    // Nothing to add: the current entry stays as it is.
    if (added.isEmpty()) return;

    // The item index restarts at the first item of the entry that becomes current.
    _list.currentSelectKivIndex = 0;
    _list.missingReported.clear();
    // A path already listed is let go and removed before it is appended, so adding it again moves
    // it to the end: with [a, b, c], adding b gives [a, c, b] and current entry 2. The same path
    // twice in one call ends up listed once.
    for (const QString& path : added) {
        const std::optional<QString> digest = md5Text(path);
        // The old digest key goes first and is inserted again below with the path, so the history
        // holds one key per file.
        if (digest) _list.historyParams.remove(*digest);
        for (qsizetype i = 0; i < _list.kivFiles.size(); ++i) {
            if (_list.kivFiles[i].path == path) {
                letGo(_list.kivFiles[i]);
                _list.kivFiles.removeAt(i);
                break;
            }
        }
        // The bookmark is saved whether or not a digest was found.
        _bookmarks.save(path);
        _list.kivFiles.append(FileEntry(path));
        // Without a digest the path is listed but not remembered.
        if (digest)
            _list.historyParams.insert(*digest, path);
        else
            qCWarning(lcList, "no digest for an added path; not kept in the history");
    }
    // The last added path becomes the current entry.
    _list.currentPlayIndex = _list.kivFiles.size() - 1;
    writeHistory();

    // The list shows the new entry at once; it is shown when it is opened (a package off the main thread).
    refreshPlayListView();
    if (!_host.chooseKiv) return;
    // The bool the host passes back is not used: the steps below run whether or not opening
    // succeeded.
    _host.chooseKiv([this](bool) {
        // The new current entry has no contents to list unless it was opened as a package (which shows
        // them): the list shows the opened files with it as the current row, never an empty item list.
        if (!_list.isSelectedKivList) {
            const FileEntry* current = _list.currentEntry();
            if (!current || !current->hasItems()) {
                presentation::setListMode(_list, _outlets, true);
            }
        }
        // The old player is closed before the new selection is shown and played.
        if (_host.closePlayer) _host.closePlayer();
        if (_host.showCurrent)
            _host.showCurrent([this] {
                // The list may have been cleared while the selection was being shown; the content
                // area is then not laid out again.
                if (_list.kivFiles.isEmpty()) return;
                if (_host.showContentArea) _host.showContentArea(presentation::ContentMoment::Refreshed);
            });
        // Drawn again so the rows reflect the mode and the items that opening the package set.
        refreshPlayListView();
    });
}

ListController::Stepped ListController::step(bool next) {
    if (next)
        presentation::setShown({_outlets.playerProgressSlider, _outlets.currentTimeLabel, _outlets.timeLabel},
                               false);
    // The tab button's selected state chooses the branch here, not _list.isSelectedKivList.
    if (_outlets.kivListBtn->selected()) {
        const qint64 n = _list.itemCount();
        qint64& index = _list.currentSelectKivIndex;
        _list.missingReported.clear();
        if (next) {
            // The item index stays within [0, n-1]. With 5 items and index 4, next keeps 4; with
            // no items, next leaves the index as it is. Previous from 0 stays at 0.
            if (n > 0) index = std::min(index + 1, n - 1);
        } else {
            index = std::max<qint64>(index - 1, 0);
            presentation::setShown(
                {_outlets.playerProgressSlider, _outlets.currentTimeLabel, _outlets.timeLabel}, false);
        }
        // The item branch redraws and reports Item even when the index did not move.
        refreshPlayListView();
        return Stepped::Item;
    }
    // The entry branch neither redraws nor shows anything. With 3 entries, next at entry 2 and
    // previous at entry 0 return Nothing and leave the index; otherwise the index moves by one.
    const qint64 count = _list.kivFiles.size();
    qint64& current = _list.currentPlayIndex;
    if (next ? current + 1 >= count : current < 1) return Stepped::Nothing;
    current += next ? 1 : -1;
    return Stepped::Entry;
}

// In file-list mode the entry index is set, otherwise the item index. The row is not checked
// against the list here.
void ListController::selectRow(qint64 row) {
    (_list.isSelectedKivList ? _list.currentPlayIndex : _list.currentSelectKivIndex) = row;
}

// The hover label goes before any check, so it is hidden even when false is returned. Only a
// package path whose items were listed switches the list to item-list mode.
bool ListController::showItems() {
    hideHoverLabel();
    const FileEntry* entry = _list.currentEntry();
    if (!entry || !kiv::isPackagePath(entry->path) || !entry->hasItems()) return false;
    presentation::setListMode(_list, _outlets, false);
    refreshPlayListView();
    return true;
}

// File-list mode is set before the redraw, so the rows drawn are the opened files.
void ListController::showFiles() {
    presentation::setListMode(_list, _outlets, true);
    refreshPlayListView();
    hideHoverLabel();
}

void ListController::removeFileAction(qint64 row) {
    // A row that no longer exists (a stale menu) removes nothing.
    if (!_list.entryAt(row)) return;

    // Whether a player existed is read once, before it is stopped; it later decides whether the
    // deferred step closes the player.
    const bool hadPlayer = _host.hasPlayer && _host.hasPlayer();
    if (hadPlayer) {
        if (_host.stopPlayer) _host.stopPlayer();
        _outlets.playpauseBtn->setSelected(false);
    }

    // The path is copied because the entry itself is removed inside the loop below.
    const QString path = _list.kivFiles[row].path;
    const std::optional<QString> digest = md5Text(path);
    // The history is reread from the defaults. The entry is removed from the list only when the
    // history holds it, matched by digest key or by path value; an entry the history lacks stays
    // listed.
    _list.historyParams = _defaults.dictionaryForKey(kHistoryKey);
    for (auto it = _list.historyParams.begin(); it != _list.historyParams.end(); ++it) {
        if ((digest && it.key() == *digest) || it.value().toString() == path) {
            _bookmarks.remove(path);
            letGo(_list.kivFiles[row]);
            _list.kivFiles.removeAt(row);
            _list.historyParams.erase(it);
            break;
        }
    }

    // The play button is unselected and playback marked not playing even when no player existed.
    _outlets.playpauseBtn->setSelected(false);
    if (_host.setNotPlaying) _host.setNotPlaying();
    writeHistory();

    // The removed row is compared with the current entry index as it was. The index itself is not
    // moved here; the next refresh limits it to the shorter list.
    if (row == _list.currentPlayIndex) {
        // What was being prepared for the entry goes with it, and a site of the entry.
        if (_host.dropShown) _host.dropShown();
        _outlets.unAddFileBackgroundView->show();
        if (_host.hidePlayerViews) _host.hidePlayerViews(false);
        _outlets.kivShowImageView->hide();
    }
    // With the list empty, a detached leftContentView is put back under backgroundView, and the
    // progress slider is hidden.
    if (_list.kivFiles.isEmpty()) {
        if (!_outlets.leftContentView->parentWidget())
            _outlets.leftContentView->setParent(_outlets.backgroundView);
        _outlets.playerProgressSlider->hide();
    }

    // Each flag value has its own request name, so cancelling drops only a pending request with
    // the same flag. Several quick removals then run the closing step once, 0.25 seconds after the
    // last.
    const char* step = hadPlayer ? "removeandClosePlayer:1" : "removeandClosePlayer:0";
    kiv::cancelPreviousPerformRequests(this, step);
    kiv::performAfterDelay(this, step, 0.25, [this, hadPlayer] { removeandClosePlayer(hadPlayer); });
}

// Runs deferred after a removal. The redraw limits the current index, then the current row is
// reported clicked without playing, so the window shows the entry that took the removed one's
// place: removing current row 2 of 3 leaves index 2, the redraw lowers it to 1, and row 1 is
// clicked.
void ListController::removeandClosePlayer(bool hadPlayer) {
    if (hadPlayer && _host.closePlayer) _host.closePlayer();
    refreshPlayListView();
    const qint64 index = _list.currentPlayIndex;
    // Nothing is reported when no row was drawn, as for an empty list.
    if (_host.rowClicked && index >= 0 && index < _panel.tableCells.size())
        _host.rowClicked(_panel.tableCells[index], index, false);
}

void ListController::clearFilesListAction() {
    if (_host.hasPlayer && _host.hasPlayer()) {
        if (_host.stopPlayer) _host.stopPlayer();
        if (_host.closePlayer) _host.closePlayer();
        _outlets.playpauseBtn->setSelected(false);
    }
    // The shown entry is dropped whether or not a player existed.
    if (_host.dropShown) _host.dropShown();
    _list.historyParams.clear();
    // Every entry is let go before the list empties, so no password or key outlives its entry.
    for (FileEntry& entry : _list.kivFiles)
        letGo(entry);
    _list.kivFiles.clear();
    // The bookmarks stay.
    _defaults.removeObjectForKey(kHistoryKey);
    refreshPlayListView();
    // A detached leftContentView is put back into backgroundView, below rightContentView, and
    // shown.
    if (!_outlets.leftContentView->parentWidget()) {
        _outlets.leftContentView->setParent(_outlets.backgroundView);
        _outlets.leftContentView->stackUnder(_outlets.rightContentView);
        _outlets.leftContentView->show();
    }
    _outlets.unAddFileBackgroundView->show();
    _outlets.kivShowImageView->hide();
}

// The entry's own password is wiped in place and then released. Each item's password is copied,
// cleared on the item, and then the copy is wiped. The entry stays in the list; callers remove it.
void ListController::letGo(FileEntry& entry) {
    if (entry.password) wipePasswordText(*entry.password);
    entry.password.reset();
    entry.passwordLength.reset();
    if (entry.items) {
        for (const std::shared_ptr<KivFileInfo>& item : *entry.items) {
            // Null item pointers are skipped.
            if (!item) continue;
            QString password = item->password();
            item->setPassword(QString());
            item->setPwLenth(0);
            wipePasswordText(password);
        }
    }
    // Runs for every entry, package or not, with the path in the platform's native encoding.
    NDF_ForgetKeys(kiv::nativePath(entry.path).constData());
}

// The paths are remembered for the next start, in the history and as bookmarks, without being
// listed. The defaults are written only when at least one path got a digest.
void ListController::keepForNextStart(const QStringList& paths) {
    bool kept = false;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const std::optional<QString> digest = md5Text(path);
        if (!digest) {
            qCWarning(lcList, "no digest for a path handed over at the end; not kept");
            continue;
        }
        _bookmarks.save(path);
        _list.historyParams.insert(*digest, path);
        kept = true;
    }
    if (kept) writeHistory();
}

void ListController::changeFileAllowOpenFilePath(const QString& path) {
    // A readable path needs nothing, and no question is asked.
    if (kiv::isReadableFile(path)) return;
    // The question reports the file as gone for the current selection: no message follows it.
    _list.missingReported = path;

    // The same informative text serves the question and the open panel's message.
    const QString informative = NSBundle::localizedStringForKey("reopened_message");
    const int response =
        _host.reopenAlert ? _host.reopenAlert(path, informative, NSBundle::localizedStringForKey("reopened"),
                                              NSBundle::localizedStringForKey("Cancel"))
                          : 0;
    // Both 1000 and 1 count as the first button. Any other answer, cancel included, leaves the
    // entry and the history unchanged.
    if (response != 1000 && response != 1) {
        qCDebug(lcList) << "reopen declined:" << response;
        return;
    }
    // A single file is asked for, with the panel opened at the old path.
    const QStringList chosen = _host.openPanel ? _host.openPanel(informative, path, false) : QStringList();
    FileEntry* current = _list.currentEntry();
    // It is the current entry that is relinked; path is not compared with it. Nothing changes when
    // no file was chosen or no entry is current.
    if (chosen.isEmpty() || !current) return;

    // The history and the bookmark follow the entry to its new path, so the change survives a restart
    // and the entry can still be removed.
    FileEntry& entry = *current;
    const QString oldPath = entry.path, newPath = chosen.first();
    entry.path = newPath;
    // The old file is unreadable, so its digest may be unavailable; the loop below also drops
    // every key whose value is the old path.
    if (const std::optional<QString> oldDigest = md5Text(oldPath)) _list.historyParams.remove(*oldDigest);
    for (auto it = _list.historyParams.begin(); it != _list.historyParams.end();) {
        if (it.value().toString() == oldPath)
            it = _list.historyParams.erase(it);
        else
            ++it;
    }
    // A new path without a digest is listed under its new path but not remembered in the history.
    if (const std::optional<QString> newDigest = md5Text(newPath))
        _list.historyParams.insert(*newDigest, newPath);
    writeHistory();
    // The bookmark moves with the entry: the old one goes before the new one is saved.
    _bookmarks.remove(oldPath);
    _bookmarks.save(newPath);
}

// The menu is hidden at once and deleted on a later event loop pass. The pointer is cleared so
// that isShown and later calls see no menu.
void ListController::hideMenu(QPointer<ZYKView>& menu) {
    if (!menu) return;
    menu->hide();
    menu->deleteLater();
    menu = nullptr;
}

void ListController::hideMenus() {
    hideMenu(_panel.rightMouseCellItemView);
    hideMenu(_panel.rightMouseClickItemView);
}

// The label is hidden at once, deleted on a later pass, and its pointer cleared, so a second call
// does nothing.
void ListController::hideHoverLabel() {
    if (!_panel.mouseSenderDescLabel) return;
    _panel.mouseSenderDescLabel->hide();
    _panel.mouseSenderDescLabel->deleteLater();
    _panel.mouseSenderDescLabel = nullptr;
}

// Rebuilds the whole panel each time: the rows, the document that holds them, the scroll range and
// the thumb. Nothing happens before buildScrollView has made the scroll view.
void ListController::refreshPlayListView() {
    if (!_panel.scrollView) return;
    // The rows go; so do the menus inside the document and a hover label that names one of them.
    hideHoverLabel();
    hideMenus();
    // The rows are hidden now; they go with their document, which is deleted below.
    for (const QPointer<FileTableCellView>& cell : _panel.tableCells)
        if (cell) cell->hide();
    _panel.tableCells.clear();
    if (QWidget* old = _panel.scrollView->takeWidget()) {
        // Deleted later (a row of it may be reporting now); kept inside the root view meanwhile, so it
        // goes with the window even when no event loop runs again.
        old->hide();
        old->setParent(_root);
        old->deleteLater();
    }
    _panel.scrollDocumentView = nullptr;

    // W and V are the visible width and height of the list.
    const float W = static_cast<float>(kiv::frame(_panel.scrollView).width());
    const double V = kiv::frame(_panel.scrollView).height();

    qint64 n = 0;
    const FileEntry* current = nullptr;
    // In file-list mode an entry index past the end is lowered to the last entry. An empty list
    // keeps its index and draws no row.
    if (_list.isSelectedKivList) {
        if (!_list.kivFiles.isEmpty()) {
            if (static_cast<quint64>(_list.currentPlayIndex) >
                static_cast<quint64>(_list.kivFiles.size() - 1))
                _list.currentPlayIndex = _list.kivFiles.size() - 1;
        }
        n = _list.kivFiles.size();
    } else if ((current = _list.currentEntry())) {
        const qint64 count = _list.itemCount();
        if (count > 0 && static_cast<quint64>(_list.currentSelectKivIndex) > static_cast<quint64>(count - 1))
            _list.currentSelectKivIndex = count - 1;
        n = count;
    }
    // The document is at least as tall as the view, so a short list still fills it: with V at 300
    // and rows totalling 120, D is 300.
    const double D = std::max(V, static_cast<double>(static_cast<float>(n * kRowHeight)));
    _panel.documentHeight = D;

    // The document is the drop target, so files dropped on the list reach receivedFileUrl and
    // receivedFileUrlList.
    auto* document = new ReadFileView(QRectF(0, 0, W, D), nullptr);
    document->setDelegate(this);
    document->resize(qRound(W), qRound(D));
    _panel.scrollDocumentView = document;

    // Row i sits at y = D minus (i+1) row heights, so row 0 is at the bottom of the document and
    // later rows stack upward.
    for (qint64 i = 0; i < n; ++i) {
        QString title;
        // Item titles come from the current entry's items; an index beyond them gets an empty
        // title.
        if (_list.isSelectedKivList)
            title = kiv::displayName(_list.kivFiles[i].path);
        else if (current && current->items && i < current->items->size())
            title = current->items->at(i)->cFileName();
        auto* cell = new FileTableCellView(QRectF(0, D - (i + 1) * kRowHeight, W, kRowHeight), document);
        cell->setRow(i);
        cell->setSelectedColor(Qt::white);
        cell->setIsMusicCellType(true);
        cell->titleLabel()->setText(title);
        cell->setDelegate(this);
        // The right-click is handled on a later event loop pass. By then a refresh may have
        // deleted the row, and the guard then drops the menu.
        QPointer<FileTableCellView> guard(cell);
        cell->setRightMouseDown([this, guard](QEvent*, const QPointF&) {
            kiv::postToMain(this, [this, guard] {
                if (guard) showRowMenu(guard);
            });
        });
        // The selected row follows the index of the mode shown.
        cell->setSelectedRow(_list.isSelectedKivList ? i == _list.currentPlayIndex
                                                     : i == _list.currentSelectKivIndex);
        cell->show();
        _panel.tableCells.append(cell);
    }

    _panel.scrollView->setWidget(document);
    document->setAutoFillBackground(false);
    // A left click on the document closes both menus, and a right click opens the list menu at
    // that point.
    document->setLeftMouseDown([this](QEvent*, const QPointF&) { hideMenus(); });
    document->setRightMouseDown([this](QEvent*, const QPointF& p) { showListMenu(p); });
    // The bottom end of a taller list shows first.
    _panel.scrollView->verticalScrollBar()->setRange(0, std::max(0, qRound(D - V)));
    _panel.scrollView->verticalScrollBar()->setValue(_panel.scrollView->verticalScrollBar()->maximum());

    // The previous thumb is replaced by a new one at the right edge of the list, as tall as the
    // background view. Its size is the visible share V / D: V at 300 and D at 600 give 0.5.
    if (_panel.sliderView) {
        _panel.sliderView->hide();
        _panel.sliderView->deleteLater();
    }
    const QRectF list = kiv::frame(_panel.scrollView);
    auto* thumb = new SliderView(QRectF(list.right() - kThumbWidth, list.top(), kThumbWidth,
                                        kiv::frame(_outlets.playListTableBackGroundView).height()),
                                 V / D, _outlets.playListTableBackGroundView);
    thumb->setDelegate(this);
    // Invisible while every row fits.
    thumb->setVisible(V < D);
    thumb->setAttribute(Qt::WA_StyledBackground, true);
    thumb->setStyleSheet(QString("background-color: %1;").arg(palette::kListGrey.name()));
    thumb->raise();
    // Progress 0 is the bottom, matching the scroll value just set to its maximum.
    thumb->setProgress(0);
    _panel.sliderView = thumb;
}

// Scrolling closes the row menu, whose place belongs to one row; the list menu stays.
void ListController::boundsDidChangeNotification() {
    hideMenu(_panel.rightMouseCellItemView);
    if (!_panel.sliderView || !_panel.scrollView) return;
    const double V = kiv::frame(_panel.scrollView).height();
    // With D at 600 and V at 300 the range is 300: a scroll value of 300 (the bottom) gives
    // progress 0, and a value of 0 (the top) gives progress 1.
    const double range = _panel.documentHeight - V;
    // The visible rectangle's y in the document, whose origin is its bottom.
    const double y = range - _panel.scrollView->verticalScrollBar()->value();
    // With every row visible there is nothing to scroll: the thumb rests at the bottom.
    _panel.sliderView->setProgress(range > 0 ? static_cast<float>(y / range) : 0.0f);
}

// Works as the inverse of boundsDidChangeNotification: progress 0.25 with a range of 300 gives y
// 75 and scroll value 225. Setting the value triggers boundsDidChangeNotification, which puts the
// thumb at that same progress. Nothing scrolls while every row fits.
void ListController::SliderViewProgress(double progress) {
    if (!_panel.scrollView) return;
    const double range = _panel.documentHeight - kiv::frame(_panel.scrollView).height();
    if (range <= 0) return;
    const float y = static_cast<float>(progress * range);
    _panel.scrollView->verticalScrollBar()->setValue(qRound(range - y));
}

// Each button is a row of kMenuRowHeight at y, across the whole menu width, with white content on
// the menu colour. A disabled button keeps the same background.
ZYKButton* ListController::makeMenuButton(ZYKView* menu, const QString& title, double y, bool enabled,
                                          std::function<void()> action) {
    const double w = kiv::frame(menu).width();
    auto* b = new ZYKButton(QRectF(0, y, w, kMenuRowHeight), menu);
    b->setFlat(true);
    kiv::setAutoresizingMask(b, kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                                    kiv::ViewMinYMargin | kiv::ViewMaxYMargin);
    b->setBackGroundColor(kMenuColour);
    b->setDisAblebackGroundColor(kMenuColour);
    b->setContentColor(Qt::white);
    b->setContentTitle(title);
    b->setEnabled(enabled);
    b->setMouseDownAction([this, action = std::move(action)](ZYKButton*) {
        // A click closes the menu at once, so it cannot be clicked twice.
        hideMenus();
        // The action runs on a later pass of the main event loop, after the menu that held the
        // button has been hidden and scheduled for deletion.
        kiv::postToMain(this, action);
    });
    b->show();
    return b;
}

// The list menu closes first. The row menu exists only in file-list mode; a right-click while it
// is shown closes it instead of opening another.
void ListController::showRowMenu(FileTableCellView* cell) {
    hideMenu(_panel.rightMouseClickItemView);
    if (!_list.isSelectedKivList || !cell || !_panel.scrollDocumentView) return;
    if (isShown(_panel.rightMouseCellItemView)) {
        hideMenu(_panel.rightMouseCellItemView);
        return;
    }
    const double D = _panel.documentHeight, DW = kiv::frame(_panel.scrollDocumentView).width();
    // The menu opens at the row's top, kept within the document so that it does not run past its
    // bottom.
    const double y = std::clamp(kiv::frame(cell).y(), 0.0, std::max(0.0, D - kRowMenuHeight));
    auto* menu =
        new ZYKView(QRectF(kMenuInset, y, DW - 2 * kMenuInset, kRowMenuHeight), _panel.scrollDocumentView);
    menu->setBackGroundColor(kMenuColour);
    _panel.rightMouseCellItemView = menu;

    const qint64 row = cell->row();
    const FileEntry* entry = _list.entryAt(row);
    const QString path = entry ? entry->path : QString();
    // Inside the menu, Clear sits at y 0, Add at 30 and Remove at 60. The row and its path are
    // captured now and checked again when Remove runs.
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Remove"), 60, true, [this, row, path] {
        // Only the entry the menu was opened for is removed.
        if (const FileEntry* now = _list.entryAt(row); now && now->path == path) removeFileAction(row);
    });
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_AddFile"), 30, true,
                   [this] { addFilesAction(); });
    // Clear is enabled whenever this menu exists, since the menu opens only in file-list mode. The
    // mode is checked again when Clear runs because it may have changed.
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Clear"), 0, _list.isSelectedKivList,
                   [this] {
                       if (_list.isSelectedKivList) clearFilesListAction();
                   });
    menu->show();
    menu->raise();
}

// The row menu closes first, and a right-click while the list menu is shown closes it instead. The
// point is in document coordinates and is clamped so that the menu fits.
void ListController::showListMenu(QPointF point) {
    hideMenu(_panel.rightMouseCellItemView);
    if (!_panel.scrollDocumentView) return;
    if (isShown(_panel.rightMouseClickItemView)) {
        hideMenu(_panel.rightMouseClickItemView);
        return;
    }
    const double D = _panel.documentHeight, DW = kiv::frame(_panel.scrollDocumentView).width();
    const double y = std::clamp(point.y(), 0.0, std::max(0.0, D - kListMenuHeight));
    auto* menu =
        new ZYKView(QRectF(kMenuInset, y, DW - 2 * kMenuInset, kListMenuHeight), _panel.scrollDocumentView);
    menu->setBackGroundColor(kMenuColour);
    _panel.rightMouseClickItemView = menu;
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_AddFile"), 30, true,
                   [this] { addFilesAction(); });
    // Clear is enabled only in file-list mode with at least one entry.
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Clear"), 0,
                   _list.isSelectedKivList && !_list.kivFiles.isEmpty(), [this] {
                       if (_list.isSelectedKivList) clearFilesListAction();
                   });
    menu->show();
    menu->raise();
}

// No hover label shows while either menu is open. A label appears only when the title, measured in
// the row's font plus 10, is wider than the row; it then shows the whole title over the row.
void ListController::actionMouseEnteredForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                                 QEvent* event) {
    if (!cell || isShown(_panel.rightMouseCellItemView) || isShown(_panel.rightMouseClickItemView)) return;
    hideHoverLabel();

    const QString title = cell->titleLabel()->text();
    const QFont font = cell->titleLabel()->font();
    const float w = static_cast<float>(HelpClass::getWidthOfText(title, font, 600, 20).width() + 10);
    const QRectF rowFrame = kiv::frame(cell);
    if (w <= rowFrame.width()) return;

    const double listWidth = kiv::frame(_panel.scrollView).width();
    // The label is as wide as the list or the title, whichever is wider. It starts at
    // rightContentView's left edge and moves left when it would run past the root's right edge.
    const double L = std::max(listWidth, static_cast<double>(w));
    const QRectF panel = kiv::frame(_outlets.rightContentView);
    double x = panel.x();
    if (_root->width() - L < x) x = _root->width() - L;
    const double visibleY = _panel.documentHeight - kiv::frame(_panel.scrollView).height() -
                            _panel.scrollView->verticalScrollBar()->value();
    const double y = static_cast<float>(rowFrame.y() - visibleY) + panel.y();

    // The label belongs to the root widget, so it can reach beyond the list panel and lies above
    // it.
    auto* label = new ZYKButton(QRectF(x, y, L, rowFrame.height()), _root);
    label->setObjectName("mouseSenderDescLabel");
    label->setFileCell(cell);
    label->setIndex(row);
    label->setFont(font);
    label->setContentColor(Qt::white);
    label->setContentTitle(title);
    label->setFlat(true);
    label->setIsCanMouseUp(true);
    kiv::setAutoresizingMask(label, kiv::ViewHeightSizable);
    label->setCornerRadius(3);
    label->setBorderWidth(1);
    label->setBordColor(QColor(39, 39, 39));
    // The colour matches whether the row under the label is selected.
    label->setBackGroundColor(cell->selectedRow() ? kHighlight : kDarkRow);
    QPointer<FileTableCellView> guard(cell);
    // A double click highlights the label, hides it and forwards the row; guard is null when the
    // row has been deleted meanwhile. The index is read before the label is scheduled for
    // deletion.
    label->setMouseDoubbleDownAction([this, guard](ZYKButton* b) {
        b->setBackGroundColor(kHighlight);
        const qint64 index = b->index();
        hideHoverLabel();
        if (_host.rowDoubleClicked) _host.rowDoubleClicked(guard, index);
    });
    // A single click forwards the row without playing, and the label stays.
    label->setMouseDownAction([this, guard](ZYKButton* b) {
        b->setBackGroundColor(kHighlight);
        b->update();
        if (_host.rowClicked) _host.rowClicked(guard, b->index(), false);
    });
    // The label hides only when the pointer has really left it; an exit reported while the cursor
    // is still inside is ignored.
    label->setMouseExited([this](ZYKButton* b) {
        if (!b->rect().contains(b->mapFromGlobal(QCursor::pos()))) hideHoverLabel();
    });
    label->show();
    label->raise();
    _panel.mouseSenderDescLabel = label;
}

void ListController::actionMouseExitedForFileTableCellViewBlock(FileTableCellView* cell, qint64, QEvent*) {
    if (!_panel.mouseSenderDescLabel) return;
    // Leaving another row (its exit may come after this row's entry) keeps this row's label.
    if (cell && _panel.mouseSenderDescLabel->fileCell() != cell) return;
    // The label laid over the row takes the pointer from it without the pointer leaving the row: the
    // label stays while the pointer is over the row.
    if (cell && cell->rect().contains(cell->mapFromGlobal(QCursor::pos()))) return;
    hideHoverLabel();
}

// Forwarded unchanged to the host, which decides what the click shows.
void ListController::actionMouseDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                              bool isNeedPlay) {
    if (_host.rowClicked) _host.rowClicked(cell, row, isNeedPlay);
}

void ListController::actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row) {
    if (_host.rowDoubleClicked) _host.rowDoubleClicked(cell, row);
}

// Toggles the row's own selected state; the list's indices are not changed.
void ListController::actionSelectedForFileTableCellViewBlock(FileTableCellView* cell, qint64) {
    if (cell) cell->selected(!cell->isSelected());
}

// Answered so that the row can call it, but it does nothing.
void ListController::actionSelectedBlock(FileTableCellView*, bool, qint64) {}

// Dropped paths take the same route as the open panel's, without pausing playback or calling
// setNotPlayNext.
void ListController::receivedFileUrl(const QString& path) {
    addfileWithFilelist(QStringList{path});
}

void ListController::receivedFileUrlList(const QStringList& paths) {
    addfileWithFilelist(paths);
}
