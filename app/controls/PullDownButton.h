// A pull-down button: item 0 is the button's own title, items 1.. make up its menu. Selecting an item
// checks it and runs the action. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QStringList>
#include <functional>

class QMenu;

class PullDownButton : public QPushButton {
    Q_OBJECT
  public:
    explicit PullDownButton(QWidget* parent = nullptr);

    void removeAllItems();
    void addItemWithTitle(const QString& title);
    // The look of every item title.
    void setItemFont(const QFont& font, const QColor& color);
    int numberOfItems() const { return static_cast<int>(_titles.size()); }
    QString itemTitleAtIndex(int index) const { return _titles.value(index); }
    void setItemTitle(int index, const QString& title);
    // An index outside 1..numberOfItems()-1 selects nothing (and fails nothing).
    void selectItemAtIndex(int index);
    // -1 when nothing is selected.
    int indexOfSelectedItem() const { return _selected; }
    // Runs after the user chose an item (the selection is already updated).
    std::function<void(PullDownButton*)> action;
    // Chooses an item as the user would (tests, keyboard).
    void chooseItemAtIndex(int index);
    QMenu* menu() const { return _menu; }

  private:
    void rebuild();
    QMenu* _menu;
    QStringList _titles;
    int _selected = -1;
    QFont _font;
    QColor _color;
};
