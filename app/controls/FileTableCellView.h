// FileTableCellView: one row of the window's list. Draws its title and background by state, tells a
// click from a double click with a 0.3 s delay, and reports to its delegate. Not flipped. Main thread only.
#pragma once

#include "platform/events/TrackingArea.h"
#include "controls/WeakDelegate.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QEvent;

class FileTableCellView;
class TextLabel;

// Every operation is optional: the row sends one only when respondsTo answers true for it.
// view is the row, or null when the row was removed before its delayed click ran.
class FileTableCellViewDelegate {
  public:
    enum Operation {
        MouseDownForFileTableCellView,
        MouseDoubleDownForFileTableCellView,
        MouseEnteredForFileTableCellView,
        MouseExitedForFileTableCellView,
        SelectedForFileTableCellView,
        SelectedBlock,
    };
    virtual ~FileTableCellViewDelegate() = default;
    virtual bool respondsTo(Operation) const { return false; }

    virtual void actionMouseDownForFileTableCellViewBlock(FileTableCellView* view, qint64 row,
                                                          bool isNeedPlay) {}
    virtual void actionMouseDoubleDownForFileTableCellViewBlock(FileTableCellView* view, qint64 row) {}
    virtual void actionMouseEnteredForFileTableCellViewBlock(FileTableCellView* view, qint64 row,
                                                             QEvent* event) {}
    virtual void actionMouseExitedForFileTableCellViewBlock(FileTableCellView* view, qint64 row,
                                                            QEvent* event) {}
    // Never sent; whether it is implemented decides which selection operation reports.
    virtual void actionSelectedForFileTableCellViewBlock(FileTableCellView* view, qint64 row) {}
    virtual void actionSelectedBlock(FileTableCellView* view, bool selected, qint64 row) {}
};

class FileTableCellView : public QWidget {
    Q_OBJECT
  public:
    // The row number that suppresses the background.
    static constexpr qint64 kNoBackgroundRow = 1000000;
    // The event and its location in the row's own coordinates (origin bottom left).
    using MouseBlock = std::function<void(QEvent* event, const QPointF& point)>;

    FileTableCellView(const QRectF& frame, QWidget* parent = nullptr);
    ~FileTableCellView() override;

    bool isMusicCellType() const { return _isMusicCellType; }
    void setIsMusicCellType(bool value) { _isMusicCellType = value; }
    bool isSelected() const { return _selected; }
    // Stores only; selected() is the operation that lays the title out and reports.
    void setSelected(bool value) { _selected = value; }
    void selected(bool value);
    bool selectedRow() const { return _selectedRow; }
    void setSelectedRow(bool value);
    bool enable() const { return _enable; }
    void setEnable(bool value);
    TextLabel* descLabel() const { return nullptr; }
    // The title; the owner sets its text. Outside names are shown as plain text.
    TextLabel* titleLabel() const { return _titleLabel; }
    std::optional<QFont> font() const { return _font; }
    void setFont(const std::optional<QFont>& font) { _font = font; }
    qint64 row() const { return _row; }
    void setRow(qint64 row) { _row = row; }
    QColor selectedColor() const { return _selectedColor; }
    void setSelectedColor(const QColor& color);
    const MouseBlock& rightMouseDown() const { return _rightMouseDown; }
    void setRightMouseDown(MouseBlock block) { _rightMouseDown = std::move(block); }
    FileTableCellViewDelegate* delegate() const { return _delegate.get(); }
    void setDelegate(FileTableCellViewDelegate* delegate) { _delegate.set(delegate); }
    QImage normalImage() const { return _normalImage; }
    void setNormalImage(const QImage& image) { _normalImage = image; }
    QImage heightedImage() const { return _heightedImage; }
    void setHeightedImage(const QImage& image) { _heightedImage = image; }
    QImage selectedImage() const { return _selectedImage; }
    void setSelectedImage(const QImage& image) { _selectedImage = image; }
    QColor normalColor() const { return _normalColor; }
    void setNormalColor(const QColor& color) { _normalColor = color; }
    QColor heightedColor() const { return _heightedColor; }
    void setHeightedColor(const QColor& color) { _heightedColor = color; }
    qint64 clickCount() const { return _clickCount; }
    void setClickCount(qint64 count) { _clickCount = count; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void mouseLeftDown();
    void applyTitleColor();

    bool _isMusicCellType = false;
    bool _selected = false;
    bool _selectedRow = false;
    bool _enable = true;
    TextLabel* _titleLabel = nullptr;
    std::optional<QFont> _font;
    qint64 _row = 0;
    QColor _selectedColor;
    MouseBlock _rightMouseDown;
    WeakDelegate<FileTableCellViewDelegate> _delegate;
    QImage _normalImage, _heightedImage, _selectedImage;
    QColor _normalColor, _heightedColor;
    qint64 _clickCount = 0;
    // Owner of the pending single click. It outlives the row while a click is pending, so a list
    // rebuilt in the meantime still gets the click (with a null row view).
    QObject* _clickRelay = nullptr;
};
