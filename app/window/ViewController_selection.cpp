// Row selection and activation. The click bodies come with the row-selection work.
#include "window/ViewController.h"

#include "controls/FileTableCellView.h"

void ViewController::actionMouseDownForFileTableCellViewBlock(FileTableCellView*, qint64, bool) {}

void ViewController::actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView*, qint64) {}

void ViewController::actionSelectedForFileTableCellViewBlock(FileTableCellView* cell, qint64) {
    if (cell) cell->selected(!cell->isSelected());
}

void ViewController::actionSelectedBlock(FileTableCellView*, bool, qint64) {}

void ViewController::refreshView() {}
