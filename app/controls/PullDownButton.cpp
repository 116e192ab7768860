/*
 * Keeps the item titles in a list and rebuilds both the button text and its whole menu after every
 * change. Entry 0 becomes the button's text and entries 1 and up become checkable menu actions,
 * with the selected index checked. When an action is triggered, the button records the selection,
 * rebuilds, then calls the action callback.
 */
#include "controls/PullDownButton.h"

#include <QMenu>

PullDownButton::PullDownButton(QWidget* parent) : QPushButton(parent), _menu(new QMenu(this)) {
    setFocusPolicy(Qt::NoFocus);
    setMenu(_menu);
}

void PullDownButton::removeAllItems() {
    _titles.clear();
    _selected = -1;
    rebuild();
}

void PullDownButton::addItemWithTitle(const QString& title) {
    _titles << title;
    rebuild();
}

void PullDownButton::setItemFont(const QFont& font, const QColor& color) {
    _font = font;
    _color = color;
    rebuild();
}

void PullDownButton::setItemTitle(int index, const QString& title) {
    if (index < 0 || index >= _titles.size()) return;
    _titles[index] = title;
    rebuild();
}

void PullDownButton::selectItemAtIndex(int index) {
    // Index 0 is the button's title and can't be selected. With three titles, only 1 and 2 are
    // kept; any other index gives -1.
    _selected = (index >= 1 && index < _titles.size()) ? index : -1;
    rebuild();
}

void PullDownButton::chooseItemAtIndex(int index) {
    if (index < 1 || index >= _titles.size()) return;
    _selected = index;
    rebuild();
    if (action) action(this);
}

void PullDownButton::rebuild() {
    setText(_titles.value(0));
    // Clearing first keeps each rebuild from stacking a second copy of every action.
    _menu->clear();
    if (_color.isValid())
        _menu->setStyleSheet(QString("QMenu { color: %1; font-size: %2px; }")
                                 .arg(_color.name())
                                 .arg(_font.pixelSize() > 0 ? _font.pixelSize() : 14));
    for (int i = 1; i < _titles.size(); ++i) {
        QAction* a = _menu->addAction(_titles[i]);
        a->setCheckable(true);
        a->setChecked(i == _selected);
        // Each action captures its own index and goes through chooseItemAtIndex, so a menu click
        // and a programmatic choice take one path.
        connect(a, &QAction::triggered, this, [this, i] { chooseItemAtIndex(i); });
    }
}
