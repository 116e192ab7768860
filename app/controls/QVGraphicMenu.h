// QVGraphicMenu: a pop-up menu drawn as a view: a bordered, flipped panel with a scroll view whose
// document view (QVFlippedView) stacks one QVGraphicButton per record of its data source, with split
// lines between groups. A click outside the shown menu hides it and is swallowed. Main thread only.
#pragma once

#include "controls/MouseDownMonitor.h"
#include "controls/QVGraphicButton.h"
#include "controls/WeakDelegate.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QScrollArea;

class QVGraphicMenu;

// One row of a menu.
class QVGraphicModel {
  public:
    bool isSplit = false;
    bool viewEnable = true;
    // A picture in the program's resources ("Settings.bundle" names); empty or not found: none.
    QString imageString;
    QString titleString;
};

// The operation is optional: the menu sends it only when respondsTo answers true.
class QVGraphicMenuDelegate {
  public:
    virtual ~QVGraphicMenuDelegate() = default;
    virtual bool respondsToClickedAtIndex() const { return false; }
    virtual void graphicMenu(QVGraphicMenu* menu, qint64 clickedAtIndex) {}
};

// A plain flipped view.
class QVFlippedView : public QWidget {
    Q_OBJECT
  public:
    explicit QVFlippedView(QWidget* parent = nullptr);
};

// A plain view with no behaviour of its own.
class QVGraphicMenuItem : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
};

class QVGraphicMenu : public QWidget {
    Q_OBJECT
  public:
    explicit QVGraphicMenu(QWidget* parent = nullptr);
    QVGraphicMenu(const QRectF& frame, QWidget* parent);

    // Moves the menu; the scroll view follows its size. The document keeps the rows' height, so every
    // row stays reachable by scrolling.
    void setFrame(const QRectF& frame);

    // Rebuilds the rows from dataSource; an empty data source keeps the earlier rows.
    void reloadMenuItems();
    // Places the menu in view at point (the view's own coordinates), kept inside the view's right and
    // upper edges, and watches for clicks outside. A null view does nothing.
    void showMenuInView(QWidget* view, const QPointF& point);
    void showMenuInView(QWidget* view);
    // Stops watching and leaves the superview.
    void hiddenMenuView();
    bool isShown() const { return parentWidget() != nullptr; }
    void menuItemAction(QVGraphicButton* sender);

    qint64 viewTag() const { return _viewTag; }
    void setViewTag(qint64 tag) { _viewTag = tag; }
    QVGraphicMenuDelegate* mDelegate() const { return _mDelegate.get(); }
    void setMDelegate(QVGraphicMenuDelegate* delegate) { _mDelegate.set(delegate); }
    std::vector<std::shared_ptr<QVGraphicModel>>& dataSource() { return _dataSource; }
    void setDataSource(std::vector<std::shared_ptr<QVGraphicModel>> source) {
        _dataSource = std::move(source);
    }
    qint64 graphicAlignment() const { return _graphicAlignment; }
    void setGraphicAlignment(qint64 alignment) { _graphicAlignment = alignment; }
    double menuBorderWidth() const { return _menuBorderWidth; }
    void setMenuBorderWidth(double width);
    QColor menuBorderColor() const { return _menuBorderColor; }
    void setMenuBorderColor(const QColor& color);
    QColor menuBackgroundColor() const { return _menuBackgroundColor; }
    void setMenuBackgroundColor(const QColor& color);
    double itemHeigh() const { return _itemHeigh; }
    void setItemHeigh(double height) { _itemHeigh = height; }
    double itemTextSize() const { return _itemTextSize; }
    void setItemTextSize(double size) { _itemTextSize = size; }
    QColor itemBackNormalColor() const { return _itemBackNormalColor; }
    void setItemBackNormalColor(const QColor& c) { _itemBackNormalColor = c; }
    QColor itemBackHoverColor() const { return _itemBackHoverColor; }
    void setItemBackHoverColor(const QColor& c) { _itemBackHoverColor = c; }
    QColor itemBackHighlightColor() const { return _itemBackHighlightColor; }
    void setItemBackHighlightColor(const QColor& c) { _itemBackHighlightColor = c; }
    QColor itemTextNormalColor() const { return _itemTextNormalColor; }
    void setItemTextNormalColor(const QColor& c) { _itemTextNormalColor = c; }
    QColor itemTextHoverColor() const { return _itemTextHoverColor; }
    void setItemTextHoverColor(const QColor& c) { _itemTextHoverColor = c; }
    QColor itemTextHighlightColor() const { return _itemTextHighlightColor; }
    void setItemTextHighlightColor(const QColor& c) { _itemTextHighlightColor = c; }
    QColor splitLineColor() const { return _splitLineColor; }
    void setSplitLineColor(const QColor& c) { _splitLineColor = c; }
    QScrollArea* scrollView();
    QVFlippedView* documentView();
    MouseDownMonitor* mEventMonitor() const { return _mEventMonitor; }
    EdgeInsets edgeInset() const { return _edgeInset; }
    void setEdgeInset(const EdgeInsets& insets) { _edgeInset = insets; }

    // Handler of "ChangeLanguageNotification".
    void ChangeLoanguage();

  protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

  private:
    void initView();
    void addLocalMonitor();
    void fitScrollView();

    qint64 _viewTag = 0;
    WeakDelegate<QVGraphicMenuDelegate> _mDelegate;
    std::vector<std::shared_ptr<QVGraphicModel>> _dataSource;
    qint64 _graphicAlignment = 0;
    double _menuBorderWidth = 1;
    QColor _menuBorderColor;
    QColor _menuBackgroundColor;
    double _itemHeigh = 34;
    double _itemTextSize = 13;
    QColor _itemBackNormalColor, _itemBackHoverColor, _itemBackHighlightColor;
    QColor _itemTextNormalColor, _itemTextHoverColor, _itemTextHighlightColor;
    QColor _splitLineColor;
    QScrollArea* _scrollView = nullptr;
    QVFlippedView* _documentView = nullptr;
    QPointer<MouseDownMonitor> _mEventMonitor;
    EdgeInsets _edgeInset;
    QWidget* _borderOverlay = nullptr;
    // The height the rows need (top inset, rows, bottom inset).
    double _rowsHeight = 0;
};
