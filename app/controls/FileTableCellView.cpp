/*
 * Implements one list row. The constructor lays out a title label and a tracking area whose enter
 * and exit events reach the delegate, and the state setters recolour the title through
 * applyTitleColor. Each left press counts a click. A second press before the 0.3 s delay ends
 * cancels the pending single click and reports a double click; otherwise the delay runs
 * mouseLeftDown. The pending click belongs to _clickRelay, an object parented to the application,
 * so it can still run after the row is destroyed; the destructor deletes the relay only when no
 * click is pending.
 */
#include "controls/FileTableCellView.h"

#include <QCoreApplication>

#include "controls/ControlsLog.h"
#include "controls/Palette.h"
#include "controls/TextLabel.h"
#include "platform/events/Delayed.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include <QMouseEvent>
#include <QPainter>

using namespace kiv;

namespace {

// The selector name under which the delayed single click is scheduled, cancelled and looked up.
constexpr const char* kMouseLeftDown = "mouseLeftDown:";
const QColor kAccent = palette::kAccentBlue;
const QColor kRowGrey = palette::kListGrey;
const QColor kDisabledTitle(239, 239, 239);

QFont systemFont(double pixelSize) {
    QFont f;
    // Rounds to the nearest whole pixel: 12 gives 12, and 12.5 gives 13.
    f.setPixelSize(int(pixelSize + 0.5));
    return f;
}

} // namespace

FileTableCellView::FileTableCellView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    kiv::setFrame(this, frame);
    const double w = frame.width(), h = frame.height();
    _enable = true;
    _clickCount = 0;
    _titleLabel = new TextLabel(this);
    // A 16-point title centred vertically and 10 points in from the left: a row 30 high puts it at
    // y = 7.
    kiv::setFrame(_titleLabel, QRectF(10, (h - 16) / 2, w - 10, 16));
    _titleLabel->setFont(systemFont(12));
    _titleLabel->setTextColor(Qt::white);
    _titleLabel->setElideMode(Qt::ElideMiddle);
    _titleLabel->setAlignment(Qt::AlignLeft);
    _titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    kiv::setAutoresizingMask(_titleLabel, ViewHeightSizable);
    _normalColor = Qt::white;
    _heightedColor = Qt::white;
    _selectedColor = kAccent;
    // Outlives the row while a click is pending; the application takes it along if the program ends first.
    _clickRelay = new QObject(QCoreApplication::instance());
    // Lays the title out with the default font. No delegate is set yet, so nothing is reported.
    selected(false);
    auto* area =
        new TrackingArea(this, kiv::bounds(this), TrackingMouseEnteredAndExited | TrackingActiveInKeyWindow);
    area->mouseEntered = [this](const QPointF&) {
        FileTableCellViewDelegate* d = delegate();
        QEvent event(QEvent::Enter);
        if (d && d->respondsTo(FileTableCellViewDelegate::MouseEnteredForFileTableCellView))
            d->actionMouseEnteredForFileTableCellViewBlock(this, _row, &event);
    };
    area->mouseExited = [this](const QPointF&) {
        FileTableCellViewDelegate* d = delegate();
        QEvent event(QEvent::Leave);
        if (d && d->respondsTo(FileTableCellViewDelegate::MouseExitedForFileTableCellView))
            d->actionMouseExitedForFileTableCellViewBlock(this, _row, &event);
    };
}

FileTableCellView::~FileTableCellView() {
    qCDebug(lcControls) << "~FileTableCellView";
    // A pending click keeps its relay alive until it has run; the relay then deletes itself.
    if (!hasPendingPerformRequest(_clickRelay, kMouseLeftDown)) delete _clickRelay;
}

void FileTableCellView::selected(bool value) {
    _selected = value;
    const double w = kiv::frame(this).width(), h = kiv::frame(this).height();
    if (_font) {
        // With a custom font, a selected title keeps the normal colour.
        _selectedColor = _normalColor;
        // The label height follows the font: its pixel size if one is set, else its point size. A
        // 13-pixel font on a row 30 high gives a label 14 high at y = 8.
        double p = _font->pixelSize() > 0 ? _font->pixelSize() : _font->pointSizeF();
        kiv::setFrame(_titleLabel, QRectF(10, (h - (p + 1)) / 2, w - 10, p + 1));
        _titleLabel->setFont(*_font);
    } else {
        kiv::setFrame(_titleLabel, QRectF(10, (h - 15) / 2, w - 10, 15));
        _titleLabel->setFont(systemFont(12));
    }
    FileTableCellViewDelegate* d = delegate();
    // Reports through SelectedBlock only to delegates that do not implement
    // SelectedForFileTableCellView, while setSelectedRow reports only to those that do, so a
    // delegate hears from at most one of the two.
    if (d && !d->respondsTo(FileTableCellViewDelegate::SelectedForFileTableCellView) &&
        d->respondsTo(FileTableCellViewDelegate::SelectedBlock))
        d->actionSelectedBlock(this, _selected, _row);
    update();
}

void FileTableCellView::setSelectedRow(bool value) {
    _selectedRow = value;
    FileTableCellViewDelegate* d = delegate();
    if (d && d->respondsTo(FileTableCellViewDelegate::SelectedForFileTableCellView) &&
        d->respondsTo(FileTableCellViewDelegate::SelectedBlock))
        d->actionSelectedBlock(this, _selectedRow, _row);
    applyTitleColor();
    update();
}

void FileTableCellView::setEnable(bool value) {
    _enable = value;
    applyTitleColor();
    update();
}

void FileTableCellView::setSelectedColor(const QColor& color) {
    _selectedColor = color;
    applyTitleColor();
    update();
}

void FileTableCellView::applyTitleColor() {
    // Disabled wins over selection: a disabled selected row still shows the light grey title.
    QColor c = _enable ? (_selectedRow ? _selectedColor : _normalColor) : kDisabledTitle;
    if (_titleLabel->textColor() != c) _titleLabel->setTextColor(c);
}

void FileTableCellView::paintEvent(QPaintEvent*) {
    // Recolouring here also picks up colours that setters such as setNormalColor only store, at
    // the next paint.
    applyTitleColor();
    // A row numbered kNoBackgroundRow paints no background at all.
    if (_row == kNoBackgroundRow) return;
    QPainter p(this);
    p.fillRect(rect(), _selectedRow ? kAccent : kRowGrey);
}

void FileTableCellView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (!_rightMouseDown) {
            // With no right-mouse block, the press is ignored so that it passes on to the parent.
            event->ignore();
            return;
        }
        QPointF p = kiv::pointInView(this, event->position());
        qCDebug(lcControls) << "FileTableCellView right mouse down at" << p;
        MouseBlock run = _rightMouseDown;
        run(event, p);
        return;
    }
    // A disabled row drops left clicks without touching the click count.
    if (event->button() != Qt::LeftButton || !_enable) return;
    _clickCount += 1;
    // Drops any pending single click, so this press either becomes a double click or restarts the
    // 0.3 s wait.
    cancelPreviousPerformRequests(_clickRelay);
    FileTableCellViewDelegate* d = delegate();
    // The double click is reported only when the delegate handles it. Otherwise each press
    // reschedules a single click, and the count grows until mouseLeftDown resets it.
    if (d && d->respondsTo(FileTableCellViewDelegate::MouseDoubleDownForFileTableCellView) &&
        _clickCount >= 2) {
        _clickCount = 0;
        d->actionMouseDoubleDownForFileTableCellViewBlock(this, _row);
        return;
    }
    // The delayed block captures copies, not members, because the row may be destroyed before the
    // delay ends.
    QPointer<FileTableCellView> self(this);
    QObject* relay = _clickRelay;
    const qint64 row = _row;
    WeakDelegate<FileTableCellViewDelegate> weakDelegate = _delegate;
    performAfterDelay(relay, kMouseLeftDown, 0.3, [self, relay, row, weakDelegate] {
        if (self) {
            self->mouseLeftDown();
            return;
        }
        // The row is gone (the list was rebuilt): report the click for its row number all the same.
        relay->deleteLater();
        FileTableCellViewDelegate* d = weakDelegate.get();
        if (d && d->respondsTo(FileTableCellViewDelegate::MouseDownForFileTableCellView))
            d->actionMouseDownForFileTableCellViewBlock(nullptr, row, false);
    });
}

void FileTableCellView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && !_rightMouseDown) event->ignore();
}

void FileTableCellView::mouseLeftDown() {
    // Resets the count so that the next press starts a new click sequence.
    _clickCount = 0;
    FileTableCellViewDelegate* d = delegate();
    if (d && d->respondsTo(FileTableCellViewDelegate::MouseDownForFileTableCellView))
        d->actionMouseDownForFileTableCellViewBlock(this, _row, false);
}
