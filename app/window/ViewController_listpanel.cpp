// The list panel: the rows of the opened files or of a package's items, the scroll thumb kept in step
// with the list, the right-click menus and the hover label that shows a long title whole.
#include "window/ViewController.h"
#include "window/WindowMetrics.h"

#include "controls/Palette.h"

#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/SliderView.h"
#include "controls/TextLabel.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKView.h"
#include "frame/HelpClass.h"
#include "frame/NSBundle_Language.h"
#include "frame/Records.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace windowmetrics;

namespace {

using palette::kMenuColour;
// Background of the hover label when its row is selected, and after the label is clicked or
// double-clicked.
const QColor kHighlight = palette::kAccentBlue;
// Background of the hover label for a row that is not selected.
const QColor kDarkRow = palette::kListGrey;

// A widget counts as shown only if it exists, has a parent and is not hidden. A menu cleared by
// hideMenu, or a QPointer whose widget is gone, gives false.
bool isShown(const QWidget* w) {
    return w && w->parentWidget() && !w->isHidden();
}

} // namespace

// Takes the QPointer by reference so the owner's field is cleared too. deleteLater lets this be
// called from inside the menu's own button handler (see makeMenuButton) without deleting the
// widget still handling the click. A null menu does nothing.
void ViewController::hideMenu(QPointer<ZYKView>& menu) {
    if (!menu) return;
    menu->hide();
    menu->deleteLater();
    menu = nullptr;
}

// Same pattern as hideMenu, applied to the single hover label; calling it with no label is a
// no-op.
void ViewController::hideHoverLabel() {
    if (!_listPanel.mouseSenderDescLabel) return;
    _listPanel.mouseSenderDescLabel->hide();
    _listPanel.mouseSenderDescLabel->deleteLater();
    _listPanel.mouseSenderDescLabel = nullptr;
}

// Rebuilds the whole panel from _list. The old document, rows, menus and scroll thumb are
// discarded. Then one row is made per opened file (the file list) or per item of the current file
// (the items view). Every open menu and the hover label are lost on each call.
void ViewController::refreshPlayListView() {
    if (!_listPanel.scrollView) return;
    // The rows go; so do the menus inside the document and a hover label that names one of them.
    hideHoverLabel();
    hideMenu(_listPanel.rightMouseCellItemView);
    hideMenu(_listPanel.rightMouseClickItemView);
    for (const QPointer<FileTableCellView>& cell : _listPanel.tableCells)
        if (cell) cell->hide();
    _listPanel.tableCells.clear();
    if (QWidget* old = _listPanel.scrollView->takeWidget()) {
        // Deleted later (a row of it may be reporting now); kept inside the root view meanwhile, so it
        // goes with the window even when no event loop runs again.
        old->hide();
        old->setParent(_view);
        old->deleteLater();
    }
    _listPanel.scrollDocumentView = nullptr;

    const float W = static_cast<float>(kiv::frame(_listPanel.scrollView).width());
    const double V = kiv::frame(_listPanel.scrollView).height();

    qint64 n = 0;
    const FileEntry* current = nullptr;
    if (_list.isSelectedKivList) {
        if (!_list.kivFiles.isEmpty()) {
            // A currentPlayIndex past the end is pulled back to the last row. A negative index
            // becomes a huge unsigned value, so it is clamped the same way. An empty list leaves
            // the index alone.
            if (static_cast<quint64>(_list.currentPlayIndex) >
                static_cast<quint64>(_list.kivFiles.size() - 1))
                _list.currentPlayIndex = _list.kivFiles.size() - 1;
        }
        n = _list.kivFiles.size();
    } else if (_list.currentPlayIndex >= 0 && _list.currentPlayIndex < _list.kivFiles.size()) {
        current = &_list.kivFiles[_list.currentPlayIndex];
        const qint64 count = current->items ? current->items->size() : 0;
        // Same unsigned clamp for currentSelectKivIndex, applied only when the file has items.
        if (count > 0 && static_cast<quint64>(_list.currentSelectKivIndex) > static_cast<quint64>(count - 1))
            _list.currentSelectKivIndex = count - 1;
        n = count;
    }
    // The document is never shorter than the viewport. With a row height of 30 and a view 200
    // high, 10 rows give D = 300, while 3 rows give D = 200.
    const double D = std::max(V, static_cast<double>(static_cast<float>(n * kRowHeight)));
    _listPanel.documentHeight = D;

    auto* document = new ReadFileView(QRectF(0, 0, W, D), nullptr);
    document->setDelegate(this);
    document->resize(qRound(W), qRound(D));
    _listPanel.scrollDocumentView = document;

    for (qint64 i = 0; i < n; ++i) {
        QString title;
        if (_list.isSelectedKivList)
            title = QFileInfo(_list.kivFiles[i].path).fileName();
        else if (current && current->items && i < current->items->size())
            title = current->items->at(i)->cFileName();
        // Frames count from the bottom, so row i at y = D - (i+1)·height puts row 0 highest. With
        // D = 300 and height 30, row 0 sits at 270 and row 9 at 0.
        auto* cell = new FileTableCellView(QRectF(0, D - (i + 1) * kRowHeight, W, kRowHeight), document);
        cell->setRow(i);
        cell->setSelectedColor(Qt::white);
        cell->setIsMusicCellType(true);
        cell->titleLabel()->setText(title);
        cell->setDelegate(this);
        QPointer<FileTableCellView> guard(cell);
        // The right click is posted to the event loop, and the row is checked through a QPointer
        // first. A row deleted by a rebuild in the meantime is skipped.
        cell->setRightMouseDown([this, guard](QEvent*, const QPointF&) {
            kiv::postToMain(this, [this, guard] {
                if (guard) showRowMenu(guard);
            });
        });
        // The selection mark follows currentPlayIndex in the file list and currentSelectKivIndex
        // in the items view.
        cell->setSelectedRow(_list.isSelectedKivList ? i == _list.currentPlayIndex
                                                     : i == _list.currentSelectKivIndex);
        cell->show();
        _listPanel.tableCells.append(cell);
    }

    _listPanel.scrollView->setWidget(document);
    document->setAutoFillBackground(false);
    // A left click on the document outside any row closes both menus; a right click opens the list
    // menu at that point.
    document->setLeftMouseDown([this](QEvent*, const QPointF&) {
        hideMenu(_listPanel.rightMouseCellItemView);
        hideMenu(_listPanel.rightMouseClickItemView);
    });
    document->setRightMouseDown([this](QEvent*, const QPointF& p) { showListMenu(p); });
    // The bottom end of a taller list shows first.
    _listPanel.scrollView->verticalScrollBar()->setRange(0, std::max(0, qRound(D - V)));
    _listPanel.scrollView->verticalScrollBar()->setValue(
        _listPanel.scrollView->verticalScrollBar()->maximum());

    // The old thumb is deleted later; the field is overwritten with the new one below.
    if (_listPanel.sliderView) {
        _listPanel.sliderView->hide();
        _listPanel.sliderView->deleteLater();
    }
    const QRectF list = kiv::frame(_listPanel.scrollView);
    // The thumb's size ratio is V / D: a view 200 high over a 300 document gives about 0.67. It
    // stands at the right edge of the list and spans the background view's height.
    auto* thumb = new SliderView(QRectF(list.right() - kThumbWidth, list.top(), kThumbWidth,
                                        kiv::frame(_outlets.playListTableBackGroundView).height()),
                                 V / D, _outlets.playListTableBackGroundView);
    thumb->setDelegate(this);
    // Invisible while every row fits.
    thumb->setVisible(V < D);
    thumb->setAttribute(Qt::WA_StyledBackground, true);
    thumb->setStyleSheet(QString("background-color: %1;").arg(palette::kListGrey.name()));
    thumb->raise();
    // Progress 0 matches the scroll position just set: boundsDidChangeNotification maps the
    // maximum scroll value to y 0.
    thumb->setProgress(0);
    _listPanel.sliderView = thumb;
}

// Closes only the row menu, then keeps the thumb in step with a scroll. With range 100 and scroll
// value 25, y is 75 and progress is 0.75. Without a thumb or scroll view, nothing more happens.
void ViewController::boundsDidChangeNotification() {
    hideMenu(_listPanel.rightMouseCellItemView);
    if (!_listPanel.sliderView || !_listPanel.scrollView) return;
    const double V = kiv::frame(_listPanel.scrollView).height();
    const double range = _listPanel.documentHeight - V;
    // The visible rectangle's y in the document, whose origin is its bottom.
    const double y = range - _listPanel.scrollView->verticalScrollBar()->value();
    // With every row visible there is nothing to scroll: the thumb rests at the bottom.
    _listPanel.sliderView->setProgress(range > 0 ? static_cast<float>(y / range) : 0.0f);
}

// Inverse of boundsDidChangeNotification. Progress 0.75 with range 100 gives y 75 and scroll value
// 25. When every row fits (range ≤ 0), the thumb moves nothing.
void ViewController::SliderViewProgress(double progress) {
    if (!_listPanel.scrollView) return;
    const double range = _listPanel.documentHeight - kiv::frame(_listPanel.scrollView).height();
    if (range <= 0) return;
    const float y = static_cast<float>(progress * range);
    _listPanel.scrollView->verticalScrollBar()->setValue(qRound(range - y));
}

// y is in the menu's bottom-origin frame, so 0 is the lowest button. A menu of height 90 holds
// three buttons at y 0, 30 and 60 if each is 30 high.
ZYKButton* ViewController::makeMenuButton(ZYKView* menu, const QString& title, double y, bool enabled,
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
        hideMenu(_listPanel.rightMouseCellItemView);
        hideMenu(_listPanel.rightMouseClickItemView);
        // The action runs only after this handler returns, when the menu is already scheduled for
        // deletion.
        kiv::postToMain(this, action);
    });
    b->show();
    return b;
}

// Works only in the file list. A right click while the row menu is shown just closes it. The
// menu's y is clamped between 0 and D - kRowMenuHeight, so it stays inside the document even for
// the lowest row.
void ViewController::showRowMenu(FileTableCellView* cell) {
    hideMenu(_listPanel.rightMouseClickItemView);
    if (!_list.isSelectedKivList || !cell || !_listPanel.scrollDocumentView) return;
    if (isShown(_listPanel.rightMouseCellItemView)) {
        hideMenu(_listPanel.rightMouseCellItemView);
        return;
    }
    const double D = _listPanel.documentHeight, DW = kiv::frame(_listPanel.scrollDocumentView).width();
    const double y = std::clamp(kiv::frame(cell).y(), 0.0, std::max(0.0, D - kRowMenuHeight));
    auto* menu = new ZYKView(QRectF(kMenuInset, y, DW - 2 * kMenuInset, kRowMenuHeight),
                             _listPanel.scrollDocumentView);
    menu->setBackGroundColor(kMenuColour);
    _listPanel.rightMouseCellItemView = menu;

    const qint64 row = cell->row();
    // The path is captured with the row, so the remove action can check, when it finally runs,
    // that the row still holds the same file.
    const QString path = row >= 0 && row < _list.kivFiles.size() ? _list.kivFiles[row].path : QString();
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Remove"), 60, true, [this, row, path] {
        // Only the entry the menu was opened for is removed.
        if (row >= 0 && row < _list.kivFiles.size() && _list.kivFiles[row].path == path)
            removeFileAction(row);
    });
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_AddFile"), 30, true,
                   [this] { addFilesAction(); });
    // Always enabled here, since the guard above returns outside the file list. The action checks
    // the mode again because it runs later.
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Clear"), 0, _list.isSelectedKivList,
                   [this] {
                       if (_list.isSelectedKivList) clearFilesListAction();
                   });
    menu->show();
    menu->raise();
}

// Available in both views and toggles like the row menu. It opens at the click point, clamped into
// the document. Clear is disabled outside the file list or when that list is empty.
void ViewController::showListMenu(QPointF point) {
    hideMenu(_listPanel.rightMouseCellItemView);
    if (!_listPanel.scrollDocumentView) return;
    if (isShown(_listPanel.rightMouseClickItemView)) {
        hideMenu(_listPanel.rightMouseClickItemView);
        return;
    }
    const double D = _listPanel.documentHeight, DW = kiv::frame(_listPanel.scrollDocumentView).width();
    const double y = std::clamp(point.y(), 0.0, std::max(0.0, D - kListMenuHeight));
    auto* menu = new ZYKView(QRectF(kMenuInset, y, DW - 2 * kMenuInset, kListMenuHeight),
                             _listPanel.scrollDocumentView);
    menu->setBackGroundColor(kMenuColour);
    _listPanel.rightMouseClickItemView = menu;
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_AddFile"), 30, true,
                   [this] { addFilesAction(); });
    makeMenuButton(menu, NSBundle::localizedStringForKey("popMenu_Clear"), 0,
                   _list.isSelectedKivList && !_list.kivFiles.isEmpty(), [this] {
                       if (_list.isSelectedKivList) clearFilesListAction();
                   });
    menu->show();
    menu->raise();
}

// Shows nothing while either menu is open. A label appears only when the title, measured at up to
// 600×20 plus 10, is wider than the row. It is then laid over the row in window coordinates, at
// least as wide as the list.
void ViewController::actionMouseEnteredForFileTableCellViewBlock(FileTableCellView* cell, qint64 row,
                                                                 QEvent* event) {
    if (!cell || isShown(_listPanel.rightMouseCellItemView) || isShown(_listPanel.rightMouseClickItemView))
        return;
    hideHoverLabel();

    const QString title = cell->titleLabel()->text();
    const QFont font = cell->titleLabel()->font();
    const float w = static_cast<float>(HelpClass::getWidthOfText(title, font, 600, 20).width() + 10);
    const QRectF rowFrame = kiv::frame(cell);
    if (w <= rowFrame.width()) return;

    const double listWidth = kiv::frame(_listPanel.scrollView).width();
    const double L = std::max(listWidth, static_cast<double>(w));
    const QRectF panel = kiv::frame(_outlets.rightContentView);
    double x = panel.x();
    // The label starts at the right panel's left edge, pulled left so it ends at the window's
    // edge. With a window 1000 wide, L 400 and the panel at 700, x becomes 600.
    if (_view->width() - L < x) x = _view->width() - L;
    // visibleY is the bottom of the visible part in document coordinates. With D 300, V 200 and
    // scroll value 25 it is 75, so a row at 150 lands 75 above the panel's bottom.
    const double visibleY = _listPanel.documentHeight - kiv::frame(_listPanel.scrollView).height() -
                            _listPanel.scrollView->verticalScrollBar()->value();
    const double y = static_cast<float>(rowFrame.y() - visibleY) + panel.y();

    auto* label = new ZYKButton(QRectF(x, y, L, rowFrame.height()), _view);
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
    label->setBackGroundColor(cell->selectedRow() ? kHighlight : kDarkRow);
    QPointer<FileTableCellView> guard(cell);
    // The row is passed through the QPointer, so a row deleted since the label appeared reaches
    // the handler as null.
    label->setMouseDoubbleDownAction([this, guard](ZYKButton* b) {
        b->setBackGroundColor(kHighlight);
        const qint64 index = b->index();
        hideHoverLabel();
        actionMouseDoubleDownForFileTableCellViewBlock(guard, index);
    });
    label->setMouseDownAction([this, guard](ZYKButton* b) {
        b->setBackGroundColor(kHighlight);
        b->update();
        actionMouseDownForFileTableCellViewBlock(guard, b->index(), false);
    });
    label->setMouseExited([this](ZYKButton* b) {
        // Leaving for a child of the label is not an exit: the label hides only when the pointer
        // is outside it.
        if (!b->rect().contains(b->mapFromGlobal(QCursor::pos()))) hideHoverLabel();
    });
    label->show();
    label->raise();
    _listPanel.mouseSenderDescLabel = label;
}

void ViewController::actionMouseExitedForFileTableCellViewBlock(FileTableCellView* cell, qint64, QEvent*) {
    if (!_listPanel.mouseSenderDescLabel) return;
    // Leaving another row (its exit may come after this row's entry) keeps this row's label.
    if (cell && _listPanel.mouseSenderDescLabel->fileCell() != cell) return;
    // The label laid over the row takes the pointer from it without the pointer leaving the row: the
    // label stays while the pointer is over the row.
    if (cell && cell->rect().contains(cell->mapFromGlobal(QCursor::pos()))) return;
    // Reached with a null cell, or when the pointer has really left this label's row.
    hideHoverLabel();
}
