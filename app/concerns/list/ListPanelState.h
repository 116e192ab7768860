// The list panel's views: the scroll view with its document view and thumb, the rows as last built,
// the two context menus and the hover label.
//
// Invariants: the document view, the thumb and the rows are remade together by every refresh, so a
// row, menu or hover label never outlives the list it was made for; a menu or label pointer is null
// while none is shown. Views are children of the window's views (QPointer: null once gone).
// Main thread only.
#pragma once

#include <QList>
#include <QPointer>

class FileTableCellView;
class QScrollArea;
class ReadFileView;
class SliderView;
class ZYKButton;
class ZYKView;

struct ListPanelState {
    // Made once by viewDidLoad, inside playListTableBackGroundView.
    QScrollArea* scrollView = nullptr;
    QPointer<ReadFileView> scrollDocumentView;
    QPointer<SliderView> sliderView;
    QList<QPointer<FileTableCellView>> tableCells;
    // The list's two context menus while one is shown.
    QPointer<ZYKView> rightMouseClickItemView;
    QPointer<ZYKView> rightMouseCellItemView;
    // The hover label that shows a long title whole.
    QPointer<ZYKButton> mouseSenderDescLabel;
    // Height of the document view as last built.
    double documentHeight = 0;
};
