// The picture button of every window: draws itself completely (a picture and a background per state,
// an optional rounded border, its own title) and reports through closures installed by its owner.
// Main thread only. It lays out and draws in flipped coordinates (origin top left).
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>

namespace kiv {
class TrackingArea;
}

// Insets for the title of a button without picture; only left and right are read.
class ZYKPosition {
  public:
    ZYKPosition() = default;
    ZYKPosition(float top, float left, float bottom, float right) { initWithTop(top, left, bottom, right); }
    void initWithTop(float top, float left, float bottom, float right) {
        _top = top;
        _left = left;
        _bottom = bottom;
        _right = right;
    }
    float top() const { return _top; }
    void setTop(float v) { _top = v; }
    float left() const { return _left; }
    void setLeft(float v) { _left = v; }
    float bottom() const { return _bottom; }
    void setBottom(float v) { _bottom = v; }
    float right() const { return _right; }
    void setRight(float v) { _right = v; }

  private:
    float _top = 0, _left = 0, _bottom = 0, _right = 0;
};

class ZYKButton : public QPushButton {
    Q_OBJECT
  public:
    using Action = std::function<void(ZYKButton*)>;

    // frame: in the parent's coordinates (see platform/geometry). The button tracks the pointer over the
    // bounds it has now; the tracking area is not renewed when the frame changes later.
    explicit ZYKButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~ZYKButton() override;

    // Clicks: mouse-ups counted towards a double click (0..2).
    int32_t clickCount() const { return _clickCount; }
    // The pointer is inside, so a mouse-up counts as a click. Owners may set it.
    bool isCanMouseUp() const { return _isCanMouseUp; }
    void setIsCanMouseUp(bool v) { _isCanMouseUp = v; }
    bool isUp() const { return _isUp; }
    void setIsUp(bool v) { _isUp = v; }
    // NO on mouse-down, YES on mouse-up; owners also use it as a flag of their own.
    bool isOn() const { return _isOn; }
    void setIsOn(bool v) { _isOn = v; }
    bool isDown() const { return _isDown; }
    void setIsDown(bool v) { _isDown = v; }
    bool selected() const { return _selected; }
    void setSelected(bool v);
    // Behaves as a plain push button on mouse-down and mouse-up.
    bool isCheckType() const { return _isCheckType; }
    void setIsCheckType(bool v) { _isCheckType = v; }
    bool underLine() const { return _underLine; }
    void setUnderLine(bool v) { _underLine = v; }

    float cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(float v) { _cornerRadius = v; }
    float borderWidth() const { return _borderWidth; }
    void setBorderWidth(float v) { _borderWidth = v; }
    float leftIconWidth() const { return _leftIconWidth; }
    void setLeftIconWidth(float v) { _leftIconWidth = v; }
    const QColor& backGroundColor() const { return _backGroundColor; }
    void setBackGroundColor(const QColor& v) { _backGroundColor = v; }
    const QColor& disAblebackGroundColor() const { return _disAblebackGroundColor; }
    void setDisAblebackGroundColor(const QColor& v) { _disAblebackGroundColor = v; }
    const QColor& bordColor() const { return _bordColor; }
    void setBordColor(const QColor& v) { _bordColor = v; }
    const QColor& contentColor() const { return _contentColor; }
    void setContentColor(const QColor& v) { _contentColor = v; }
    int64_t index() const { return _index; }
    void setIndex(int64_t v) { _index = v; }
    const QString& contentTitle() const { return _contentTitle; }
    void setContentTitle(const QString& v);

    const QImage& onImage() const { return _onImage; }
    void setOnImage(const QImage& v) { _onImage = v; }
    const QImage& downImage() const { return _downImage; }
    void setDownImage(const QImage& v) { _downImage = v; }
    const QImage& normalImage() const { return _normalImage; }
    void setNormalImage(const QImage& v) { _normalImage = v; }
    const QImage& disAbleImage() const { return _disAbleImage; }
    void setDisAbleImage(const QImage& v) { _disAbleImage = v; }
    const QImage& selectedImage() const { return _selectedImage; }
    void setSelectedImage(const QImage& v) { _selectedImage = v; }
    const QImage& onBackgroundImage() const { return _onBackgroundImage; }
    void setOnBackgroundImage(const QImage& v) { _onBackgroundImage = v; }
    const QImage& downBackgroundImage() const { return _downBackgroundImage; }
    void setDownBackgroundImage(const QImage& v) { _downBackgroundImage = v; }
    const QImage& normalBackgroundImage() const { return _normalBackgroundImage; }
    void setNormalBackgroundImage(const QImage& v) { _normalBackgroundImage = v; }
    const QImage& disAbleBackgroundImage() const { return _disAbleBackgroundImage; }
    void setDisAbleBackgroundImage(const QImage& v) { _disAbleBackgroundImage = v; }
    const QImage& selectedBackgroundImage() const { return _selectedBackgroundImage; }
    void setSelectedBackgroundImage(const QImage& v) { _selectedBackgroundImage = v; }

    // 1 picture at the left edge, 2 at the right edge, other values picture and title centred together.
    int64_t contentImagePosition() const { return _contentImagePosition; }
    void setContentImagePosition(int64_t v) { _contentImagePosition = v; }
    const ZYKPosition* titlePosition() const { return _titlePosition.get(); }
    void setTitlePosition(std::shared_ptr<ZYKPosition> v) { _titlePosition = std::move(v); }

    // Double-click handler; while set, a single click runs 0.3 s after its mouse-up unless a second
    // click comes first. It runs also while the button is disabled.
    const Action& mouseDoubbleDownAction() const { return _mouseDoubbleDownAction; }
    void setMouseDoubbleDownAction(Action v) { _mouseDoubbleDownAction = std::move(v); }
    // Click handler (only while enabled). Owners may call it to perform the button's action.
    const Action& mouseDownAction() const { return _mouseDownAction; }
    void setMouseDownAction(Action v) { _mouseDownAction = std::move(v); }
    const Action& mouseExited() const { return _mouseExited; }
    void setMouseExited(Action v) { _mouseExited = std::move(v); }
    const Action& mouseEntered() const { return _mouseEntered; }
    void setMouseEntered(Action v) { _mouseEntered = std::move(v); }

    // A free reference for the owner (not owned by the button).
    QObject* fileCell() const { return _fileCell; }
    void setFileCell(QObject* v) { _fileCell = v; }
    // Where the last mouse-up happened, in the button's coordinates.
    QPointF touchPoint() const { return _touchPoint; }

    // Pointer tracking, from the button's tracking area.
    void handleMouseEntered();
    void handleMouseExited();
    // The delayed single click of a button that has a double-click handler.
    void mouseLeftDown();

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    void setUPData();
    void mouseDown(QMouseEvent* e);
    void mouseUp(QMouseEvent* e);
    const QImage* foregroundImage() const;
    const QImage* backgroundImage() const;

    int32_t _clickCount = 0;
    bool _isCanMouseUp = false;
    bool _isUp = false;
    bool _isOn = false;
    bool _isDown = false;
    bool _selected = false;
    bool _isCheckType = false;
    bool _underLine = false;
    bool _sawPress = false;
    float _cornerRadius = 0;
    float _borderWidth = 0;
    float _leftIconWidth = 0;
    QColor _backGroundColor;
    QColor _disAblebackGroundColor;
    QColor _bordColor;
    QColor _contentColor;
    int64_t _index = 0;
    QString _contentTitle;
    QImage _onImage, _downImage, _normalImage, _disAbleImage, _selectedImage;
    QImage _onBackgroundImage, _downBackgroundImage, _normalBackgroundImage, _disAbleBackgroundImage,
        _selectedBackgroundImage;
    int64_t _contentImagePosition = 0;
    std::shared_ptr<ZYKPosition> _titlePosition;
    Action _mouseDoubbleDownAction;
    Action _mouseDownAction;
    Action _mouseExited;
    Action _mouseEntered;
    QObject* _fileCell = nullptr;
    QPointF _touchPoint;
    kiv::TrackingArea* _trackingArea = nullptr;
};
