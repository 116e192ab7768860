// The opened-files list and its panel: adding (open panel, drop, command line), removing and clearing
// entries, the history "kOPENFILEPATHS" with the files' bookmarks, asking again for a file that can no
// longer be read; and the panel that draws the list: rows, scroll thumb, right-click menus, hover label.
//
// The list is the delegate of its own controls: the rows (FileTableCellViewDelegate), the drop target
// (ReadFileViewDelegate) and the scroll thumb (SliderViewDelegate). What it asks of the window (what a
// click or double click on a row shows, the player, showing the selection, the dialogs) comes through
// ListHost. Main thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "concerns/list/ListPanelState.h"
#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "model/ContentArea.h"
#include "model/ListState.h"

class QEvent;
class QWidget;
class ZYKButton;
class ZYKView;
struct Outlets;

namespace kiv {
class Bookmarks;
class UserDefaults;
} // namespace kiv

// What the list needs of the window around it.
struct ListHost {
    // A row clicked (selected, played when isNeedPlay) and double-clicked (selected and played), by the
    // row, its hover label or the list's own steps: the window decides what the selection shows. cell:
    // the row's view, or null.
    std::function<void(FileTableCellView* cell, qint64 row, bool isNeedPlay)> rowClicked;
    std::function<void(FileTableCellView* cell, qint64 row)> rowDoubleClicked;
    // The open panel: the chosen paths in the panel's order, empty when cancelled.
    std::function<QStringList(const QString& message, const QString& directory, bool multiple)> openPanel;
    // The question for a file that can no longer be read: 1000 first button, 1001 second, 0 cancelled.
    std::function<int(const QString& message, const QString& informative, const QString& first,
                      const QString& second)>
        reopenAlert;
    // Media that plays is paused (before the open panel), and then does not play on by itself.
    std::function<void()> pauseIfPlaying;
    std::function<void()> setNotPlayNext;
    // Whether a player exists; its timer removed and it paused and stopped; closed and dropped.
    std::function<bool()> hasPlayer;
    std::function<void()> stopPlayer;
    std::function<void()> closePlayer;
    // Playback is marked as not playing.
    std::function<void()> setNotPlaying;
    // The player's view hidden, with the progress slider and time labels when withProgress.
    std::function<void(bool withProgress)> hidePlayerViews;
    // What is being prepared for or shown of the current entry goes, as for a new selection (its entry is
    // removed or cleared): its item and package closed, its document released, its page controls hidden.
    std::function<void()> dropShown;
    // Opens the current entry when it is a package and lists it; then runs when that ended.
    std::function<void(std::function<void(bool)> then)> chooseKiv;
    // Shows the current selection and plays it; after runs once it is on show or failed.
    std::function<void(std::function<void()> after)> showCurrent;
    // The content area laid out again for the moment.
    std::function<void(presentation::ContentMoment why)> showContentArea;
};

class ListController : public QObject,
                       public FileTableCellViewDelegate,
                       public ReadFileViewDelegate,
                       public SliderViewDelegate {
  public:
    // outlets and root are the window's (made before the list is used); defaults and bookmarks outlive it.
    ListController(ListHost host, const Outlets& outlets, const QPointer<QWidget>& root,
                   kiv::UserDefaults& defaults, kiv::Bookmarks& bookmarks, QObject* parent = nullptr);

    const ListState& state() const { return _list; }
    // The window's own route to the list it coordinates (selection, transport, showing).
    ListState& state() { return _list; }
    const ListPanelState& panel() const { return _panel; }

    // A list of entries with current the current entry (kept as given: the next refresh limits it),
    // currentItem the current item and fileListMode the mode. The history and bookmarks are untouched.
    void setEntries(QList<FileEntry> entries, qint64 current, bool fileListMode, qint64 currentItem = 0);

    // ---- the list and the history
    // The list as the history holds it; nothing is opened or read.
    void restoreFromHistory();
    void addFilesAction();
    void addfileWithFilelist(const QStringList& paths);
    // Removing, clearing and adding a listed path again let the entries that leave the list go: their
    // passwords are wiped and the library forgets their packages' keys.
    void removeFileAction(qint64 row);
    void removeandClosePlayer(bool hadPlayer);
    void clearFilesListAction();
    void keepForNextStart(const QStringList& paths);
    void changeFileAllowOpenFilePath(const QString& path);

    // ---- the current row and the list's mode
    // What a step moved: the current item (item-list mode), the current entry (file-list mode), nothing.
    enum class Stepped { Nothing, Item, Entry };
    // Next or previous row of the mode its tab shows: in item-list mode the current item, staying at the
    // ends (next on the last item keeps it), the list redrawn; in file-list mode the current entry, not
    // past the ends. Next first hides the progress and both time labels, previous in item-list mode too.
    // Nothing is shown: that is the caller's.
    Stepped step(bool next);
    // row becomes the current row of the list's mode (the entry in file-list mode, the item in item-list
    // mode), nothing redrawn or shown; -1 in item-list mode: no item is current, so that any row counts
    // as a new one.
    void selectRow(qint64 row);
    // The list shows the current package's items with its tab, when the current entry is a package that
    // was listed; false otherwise (the list stays). The hover label goes either way.
    bool showItems();
    // The list shows the opened files with its tab; the hover label goes.
    void showFiles();
    // The digest text of a path (GetMD5Code); nothing when the library fails.
    static std::optional<QString> md5Text(const QString& path);

    // ---- the panel
    // The list's scroll view, inside playListTableBackGroundView (once, at start-up).
    void buildScrollView();
    void refreshPlayListView();
    void boundsDidChangeNotification();
    void showRowMenu(FileTableCellView* cell);
    void showListMenu(QPointF point);
    // Both menus hidden; the hover label hidden.
    void hideMenus();
    void hideHoverLabel();

    // ---- the rows: every operation answered. Clicks and double clicks go to the window; hovering shows
    // and hides the hover label; a selection toggle flips the row's selected state.
    bool respondsTo(FileTableCellViewDelegate::Operation) const override { return true; }
    void actionMouseDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                  bool isNeedPlay) override;
    void actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView* cell, qint64 row) override;
    void actionMouseEnteredForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                     QEvent* event) override;
    void actionMouseExitedForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                    QEvent* event) override;
    void actionSelectedForFileTableCellViewBlock(FileTableCellView* cell, qint64 row) override;
    void actionSelectedBlock(FileTableCellView* cell, bool selected, qint64 row) override;
    // ---- the drop target: dropped files are added as chosen in the open panel.
    void receivedFileUrl(const QString& path) override;
    void receivedFileUrlList(const QStringList& paths) override;
    // ---- the scroll thumb: the list scrolls with it.
    void SliderViewProgress(double progress) override;

  private:
    // The entry leaves the list: the password kept for it is wiped where it is stored (its items and the
    // package's configuration share its characters), and the library forgets the keys derived for it.
    static void letGo(FileEntry& entry);
    void hideMenu(QPointer<ZYKView>& menu);
    ZYKButton* makeMenuButton(ZYKView* menu, const QString& title, double y, bool enabled,
                              std::function<void()> action);
    void writeHistory();

    ListHost _host;
    const Outlets& _outlets;
    const QPointer<QWidget>& _root;
    kiv::UserDefaults& _defaults;
    kiv::Bookmarks& _bookmarks;
    ListState _list;
    ListPanelState _panel;
};
