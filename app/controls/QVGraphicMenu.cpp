/*
 * A drop-down panel: a scroll area whose document view holds one QVGraphicButton per data-source
 * model and a thin line for each split model, with a border overlay on top. reloadMenuItems
 * rebuilds the rows from _dataSource and tags each with its model index. A row click goes to
 * menuItemAction, which reports that index to the delegate. showMenuInView reparents the menu into
 * a view, clamps its position, shows it and installs a mouse-down monitor that hides it on presses
 * outside. fitScrollView keeps the scroll area, the overlay and the document sized to the menu.
 */
#include "controls/QVGraphicMenu.h"

#include "controls/ControlsLog.h"
#include "controls/MouseDownMonitor.h"
#include "controls/ViewExtension.h"
#include "platform/bundle/Bundle.h"
#include "platform/events/Notifications.h"
#include "platform/geometry/Frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace kiv;

namespace {

QColor grey(int n) {
    return QColor(n, n, n);
}

// The menu's layer border, drawn above the scroll view.
class BorderOverlay : public QWidget {
  public:
    // A separate child raised above the scroll view, so the border isn't covered by the content.
    // It is transparent to the mouse.
    explicit BorderOverlay(QVGraphicMenu* menu) : QWidget(menu), _menu(menu) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void paintEvent(QPaintEvent*) override {
        const double w = _menu->menuBorderWidth();
        if (w <= 0 || !_menu->menuBorderColor().isValid()) return;
        QPainter p(this);
        p.setPen(QPen(_menu->menuBorderColor(), w));
        // Inset by half the width so the stroke stays inside the widget: a width of 1 draws a rect
        // inset by 0.5.
        p.drawRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }

  private:
    QVGraphicMenu* _menu;
};

} // namespace

QVFlippedView::QVFlippedView(QWidget* parent) : QWidget(parent) {
    kiv::setFlipped(this, true);
}

QVGraphicMenu::QVGraphicMenu(QWidget* parent) : QWidget(parent) {
    initView();
}

QVGraphicMenu::QVGraphicMenu(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    kiv::setFrame(this, frame);
    initView();
}

// The scroll view and the document are built before the overlay, so the overlay sits above them.
// The setters then update the overlay and the viewport colours.
void QVGraphicMenu::initView() {
    kiv::setFlipped(this, true);
    NotificationCenter::addObserver(this, QStringLiteral("ChangeLanguageNotification"),
                                    [this] { ChangeLoanguage(); });
    _menuBorderWidth = 1;
    _menuBorderColor = grey(160);
    scrollView();
    documentView();
    _borderOverlay = new BorderOverlay(this);
    _borderOverlay->setGeometry(rect());
    _edgeInset = EdgeInsets{3, 3, 3, 3};
    _graphicAlignment = 0;
    setMenuBorderWidth(1);
    setMenuBorderColor(grey(160));
    setMenuBackgroundColor(grey(86));
    _itemHeigh = 34;
    _itemTextSize = 13;
    _itemBackNormalColor = grey(86);
    _itemBackHoverColor = QColor(38, 135, 255);
    _itemBackHighlightColor = QColor(38, 135, 255);
    _itemTextNormalColor = grey(204);
    _splitLineColor = grey(55);
}

QScrollArea* QVGraphicMenu::scrollView() {
    if (!_scrollView) {
        _scrollView = new QScrollArea(this);
        _scrollView->setFrameShape(QFrame::NoFrame);
        _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Not resizable, so the document keeps the height its rows need rather than the
        // viewport's.
        _scrollView->setWidgetResizable(false);
        const QRectF f = kiv::frame(this);
        kiv::setFrame(_scrollView, QRectF(0, 0, f.width(), f.height()));
        setBackgroundColor(_scrollView->viewport(), grey(86));
    }
    return _scrollView;
}

QVFlippedView* QVGraphicMenu::documentView() {
    if (!_documentView) {
        _documentView = new QVFlippedView;
        // Starts 550 tall; fitScrollView and reloadMenuItems resize it later.
        _documentView->resize(int(kiv::frame(this).width()), 550);
        setBackgroundColor(_documentView, grey(86));
        scrollView()->setWidget(_documentView);
    }
    return _documentView;
}

void QVGraphicMenu::setMenuBorderWidth(double width) {
    _menuBorderWidth = width;
    if (_borderOverlay) _borderOverlay->update();
}

void QVGraphicMenu::setMenuBorderColor(const QColor& color) {
    _menuBorderColor = color;
    if (_borderOverlay) _borderOverlay->update();
}

void QVGraphicMenu::setMenuBackgroundColor(const QColor& color) {
    _menuBackgroundColor = color;
    setBackgroundColor(scrollView()->viewport(), color);
    setBackgroundColor(documentView(), color);
    // Also becomes the rows' normal background colour, which takes effect at the next reload.
    _itemBackNormalColor = color;
}

void QVGraphicMenu::setFrame(const QRectF& frame) {
    kiv::setFrame(this, frame);
    fitScrollView();
}

void QVGraphicMenu::resizeEvent(QResizeEvent*) {
    fitScrollView();
}

void QVGraphicMenu::fitScrollView() {
    const QRectF f = kiv::frame(this);
    kiv::setFrame(scrollView(), QRectF(0, 0, f.width(), f.height()));
    if (_borderOverlay) {
        _borderOverlay->setGeometry(rect());
        _borderOverlay->raise();
    }
    // The document covers the scroll view and keeps the height its rows need.
    documentView()->resize(int(f.width() + 0.5), int(std::max(f.height(), _rowsHeight) + 0.5));
}

void QVGraphicMenu::reloadMenuItems() {
    // An empty data source leaves the current rows in place.
    if (_dataSource.empty()) return;
    QVFlippedView* doc = documentView();
    // Rows leave now and are freed later: the row being clicked may be the one that asked for the reload.
    const QObjectList old = doc->children();
    for (QObject* o : old) {
        if (!o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    const EdgeInsets in = _edgeInset;
    const double W = kiv::frame(this).width();
    const double RW = W - in.left - in.right;
    double y = in.top;
    for (size_t i = 0; i < _dataSource.size(); ++i) {
        const QVGraphicModel* model = _dataSource[i].get();
        // Null models are skipped and take no space.
        if (!model) continue;
        if (model->isSplit) {
            // A split takes 7 in height: a gap of 3, the line of 1, then a gap of 3. Two rows of
            // 34 around a split, with insets of 3, give 3+34+7+34+3 = 81.
            y += 3;
            auto* line = new QWidget(doc);
            kiv::setFrame(line, QRectF(in.left + 5, y, RW - 10, 1));
            setBackgroundColor(line, grey(55));
            line->show();
            y += 1 + 3;
            continue;
        }
        auto* row = new QVGraphicButton(QRectF(in.left, y, RW, _itemHeigh), doc);
        row->setViewEnable(model->viewEnable);
        row->setTitleString(model->titleString);
        row->setTitleFontSize(_itemTextSize);
        row->setNormalColor(_itemTextNormalColor);
        row->setNormalBackgroundColor(_itemBackNormalColor);
        row->setGraphicAlignment(_graphicAlignment);
        row->setEdgeInset(EdgeInsets{0, 5, 0, 5});
        if (!model->imageString.isEmpty()) {
            QImage image = Bundle::namedImage(model->imageString);
            if (!image.isNull()) row->setNormalImage(image);
        }
        row->setHoverBackgroundColor(_itemBackHoverColor.isValid() ? _itemBackHoverColor
                                                                   : _itemBackNormalColor);
        row->setHighlightBackgroundColor(_itemBackHighlightColor);
        // The tag is the data-source index, counting splits, so the delegate's index matches the
        // position in _dataSource.
        row->setViewTag(qint64(i));
        row->setTarget(this);
        // A target must be set for a click to run the action.
        row->setAction([this](QVGraphicButton* sender) { menuItemAction(sender); });
        row->show();
        y += _itemHeigh;
    }
    _rowsHeight = y + in.bottom;
    doc->resize(int(W + 0.5), int(_rowsHeight + 0.5));
}

void QVGraphicMenu::showMenuInView(QWidget* view) {
    if (!view) return;
    const QRectF own = kiv::frame(this);
    // Reuses the menu's current top-left as the anchor point.
    showMenuInView(view, own.topLeft());
}

void QVGraphicMenu::showMenuInView(QWidget* view, const QPointF& point) {
    if (!view) return;
    const QSizeF V = kiv::frame(view).size();
    const QSizeF M = kiv::frame(this).size();
    // Keeps the right edge inside the view: a view 300 wide, a menu 120 wide and a point x of 250
    // give x = 180.
    const double x = std::min(point.x(), V.width() - M.width());
    // In a flipped view the menu drops down from the point, clamped to the bottom. Otherwise it
    // sits above the point, clamped at 0.
    const double y = kiv::isFlipped(view) ? std::min(V.height() - M.height(), point.y())
                                          : std::max(0.0, point.y() - M.height());
    if (parentWidget() != view) setParent(view);
    setFrame(QRectF(x, y, M.width(), M.height()));
    raise();
    show();
    addLocalMonitor();
}

void QVGraphicMenu::addLocalMonitor() {
    // Only one monitor at a time.
    if (_mEventMonitor) return;
    QPointer<QVGraphicMenu> menu(this);
    _mEventMonitor = new MouseDownMonitor(this, [menu](QMouseEvent* event) {
        QWidget* key = QApplication::activeWindow();
        // Presses with no active window, or inside the visible menu, return false; every other
        // press hides the menu and returns true.
        if (!key) return false;
        const QPointF p = event->globalPosition();
        QRectF r;
        if (menu && menu->isVisible()) r = QRectF(menu->mapToGlobal(QPointF(0, 0)), QSizeF(menu->size()));
        if (r.contains(p)) return false;
        if (menu) menu->hiddenMenuView();
        return true;
    });
}

void QVGraphicMenu::hiddenMenuView() {
    // The monitor goes first so it no longer acts on presses once the menu is closed.
    delete _mEventMonitor;
    // The owner keeps the menu while it has no superview.
    if (parentWidget()) {
        hide();
        setParent(nullptr);
    }
}

void QVGraphicMenu::menuItemAction(QVGraphicButton* sender) {
    // Clicks on disabled rows are dropped.
    if (!sender || !sender->viewEnable()) return;
    // The delegate may act on the row while handling the click, so the row is only touched
    // afterwards if it still exists.
    QPointer<QVGraphicButton> row(sender);
    QVGraphicMenuDelegate* d = mDelegate();
    if (d && d->respondsToClickedAtIndex()) d->graphicMenu(this, sender->viewTag());
    // Back to normal, so the clicked row doesn't stay in hover or highlight.
    if (row) row->setButtonState(0);
}

void QVGraphicMenu::ChangeLoanguage() {
    qCDebug(lcControls) << "ChangeLoanguage";
    // Asks for a new layout and repaints each child, leaving the rows in place.
    updateGeometry();
    for (QObject* o : children())
        if (o->isWidgetType()) static_cast<QWidget*>(o)->update();
}
