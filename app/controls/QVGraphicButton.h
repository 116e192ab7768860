// QVGraphicButton: a picture and a title laid out side by side within insets, with four looks (0 normal,
// 1 hover, 2 highlight, 3 selected) for the title colour, the picture, the background, the corner radius
// and the border. A click (press and release inside) sends the action to the target. Flipped.
// Main thread only.
#pragma once

#include "platform/events/TrackingArea.h"
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>

class PictureView;
class QVLabel;

// Insets: top, left, bottom, right.
struct EdgeInsets {
    // Distances in the button's own units, subtracted from the frame's size to get the area for
    // the content.
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// The normal setters and the selected setters apply at once, the latter only in state 3. The hover
// and highlight setters just store their values, which take effect at the next state change.
class QVGraphicButton : public QWidget {
    Q_OBJECT
  public:
    using Action = std::function<void(QVGraphicButton* sender)>;

    explicit QVGraphicButton(QWidget* parent = nullptr);
    // Sets the frame before building, so the first layout uses this size.
    QVGraphicButton(const QRectF& frame, QWidget* parent);

    // Moves the button (in its parent's coordinates) and lays it out again.
    void setFrame(const QRectF& frame);
    // Lays out the picture view and the title label for this title and picture; stores neither.
    void setTitleString(const QString& title, const QImage& image);

    // The target and action of a click. A click is sent only while the target lives.
    QObject* target() const { return _target; }
    // The target is held weakly, so a destroyed target reads as null and blocks the click.
    void setTarget(QObject* target) { _target = target; }
    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }

    bool viewEnable() const { return _viewEnable; }
    // False dims the title and pins the normal layer. It doesn't block clicks, so a receiver must
    // check viewEnable, as the menu does.
    void setViewEnable(bool enable);
    bool canTransmitEvents() const { return _canTransmitEvents; }
    // When true, presses and releases also pass through QWidget's own handlers.
    void setCanTransmitEvents(bool value) { _canTransmitEvents = value; }
    bool mouseDown() const { return _mouseDown; }
    // Set by a left press inside and cleared on release. The action runs only if it was set.
    void setMouseDown(bool value);
    // Created lazily, owned by the button and transparent to the mouse.
    PictureView* imageView();
    QVLabel* titleLabel();
    qint64 viewTag() const { return _viewTag; }
    // The menu stores each row's data-source index here.
    void setViewTag(qint64 tag) { _viewTag = tag; }
    qint64 graphicAlignment() const { return _graphicAlignment; }
    // 0 left, 1 right, 2 centred. This places the content in the inset area and also aligns the
    // title text.
    void setGraphicAlignment(qint64 alignment);
    quint64 imageAlignment() const { return _imageAlignment; }
    // 0 puts the picture then the title, 1 the title then the picture. Other values hide both
    // views when both are present.
    void setImageAlignment(quint64 alignment);
    double graphicInterval() const { return _graphicInterval; }
    // The gap between the picture and the title, 4 by default.
    void setGraphicInterval(double interval);
    quint64 buttonState() const { return _buttonState; }
    // Values 0 to 3 select a look; higher values keep the current one. Mouse handling never leaves
    // 3, so only a call here can.
    void setButtonState(quint64 state);
    QString titleString() const { return _titleString; }
    void setTitleString(const QString& title);
    double titleFontSize() const { return _titleFontSize; }
    // Rounded to whole pixels, with at least 1.
    void setTitleFontSize(double size);

    QColor normalColor() const { return _normalColor; }
    void setNormalColor(const QColor& c);
    QColor hoverColor() const { return _hoverColor; }
    // An invalid colour makes the hover look use the normal colour.
    void setHoverColor(const QColor& c) { _hoverColor = c; }
    QColor highlightColor() const { return _highlightColor; }
    void setHighlightColor(const QColor& c) { _highlightColor = c; }
    QColor selectedColor() const { return _selectedColor; }
    void setSelectedColor(const QColor& c);

    QImage normalImage() const { return _normalImage; }
    void setNormalImage(const QImage& image);
    QImage hoverImage() const { return _hoverImage; }
    // A null picture makes the hover look show the normal picture.
    void setHoverImage(const QImage& image) { _hoverImage = image; }
    QImage highlightImage() const { return _highlightImage; }
    void setHighlightImage(const QImage& image) { _highlightImage = image; }
    QImage selectedImage() const { return _selectedImage; }
    // In state 3 the layout is redone for this picture.
    void setSelectedImage(const QImage& image);

    QColor normalBackgroundColor() const { return _normalBackgroundColor; }
    // Writes the layer immediately, whatever the current state.
    void setNormalBackgroundColor(const QColor& c);
    QColor hoverBackgroundColor() const { return _hoverBackgroundColor; }
    void setHoverBackgroundColor(const QColor& c) { _hoverBackgroundColor = c; }
    QColor highlightBackgroundColor() const { return _highlightBackgroundColor; }
    void setHighlightBackgroundColor(const QColor& c) { _highlightBackgroundColor = c; }
    QColor selectedBackgroundColor() const { return _selectedBackgroundColor; }
    void setSelectedBackgroundColor(const QColor& c);

    // A negative radius or width makes that look use the normal one.
    double normalCornerRadius() const { return _normalCornerRadius; }
    void setNormalCornerRadius(double r);
    double hoverCornerRadius() const { return _hoverCornerRadius; }
    // Stored only; applied the next time the state becomes 1.
    void setHoverCornerRadius(double r) { _hoverCornerRadius = r; }
    double highlightCornerRadius() const { return _highlightCornerRadius; }
    void setHighlightCornerRadius(double r) { _highlightCornerRadius = r; }
    double selectedCornerRadius() const { return _selectedCornerRadius; }
    void setSelectedCornerRadius(double r);

    double normalBorderWidth() const { return _normalBorderWidth; }
    void setNormalBorderWidth(double w);
    double hoverBorderWidth() const { return _hoverBorderWidth; }
    void setHoverBorderWidth(double w) { _hoverBorderWidth = w; }
    double highlightBorderWidth() const { return _highlightBorderWidth; }
    void setHighlightBorderWidth(double w) { _highlightBorderWidth = w; }
    double selectedBorderWidth() const { return _selectedBorderWidth; }
    void setSelectedBorderWidth(double w);

    QColor normalBorderColor() const { return _normalBorderColor; }
    void setNormalBorderColor(const QColor& c);
    QColor hoverBorderColor() const { return _hoverBorderColor; }
    void setHoverBorderColor(const QColor& c) { _hoverBorderColor = c; }
    QColor highlightBorderColor() const { return _highlightBorderColor; }
    void setHighlightBorderColor(const QColor& c) { _highlightBorderColor = c; }
    QColor selectedBorderColor() const { return _selectedBorderColor; }
    void setSelectedBorderColor(const QColor& c);

    EdgeInsets edgeInset() const { return _edgeInset; }
    // Lays the content out again inside the new insets.
    void setEdgeInset(const EdgeInsets& insets);

    // The layer as the current look left it.
    QColor layerBackgroundColor() const { return _layerBackground; }
    double layerCornerRadius() const { return _layerCornerRadius; }
    double layerBorderWidth() const { return _layerBorderWidth; }
    QColor layerBorderColor() const { return _layerBorderColor; }

    // Handler of "ChangeLanguageNotification".
    void ChangeLoanguage();

  protected:
    // Resets hover or highlight to normal when the parent is about to change.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    // Lays out again only when the size differs from the last layout.
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void initView();
    void layoutContent();
    void applyLook();
    void updateTrackingAreas();
    // Stores the four values that paintEvent draws, then repaints.
    void setLayer(const QColor& background, double radius, double width, const QColor& border);
    // Does nothing until the title label exists.
    void setTitleColor(const QColor& color);
    bool containsEventPoint(const QMouseEvent* event) const;

    // A weak pointer, so a destroyed target becomes null.
    QPointer<QObject> _target;
    Action _action;
    bool _viewEnable = true;
    bool _canTransmitEvents = false;
    bool _mouseDown = false;
    PictureView* _imageView = nullptr;
    QVLabel* _titleLabel = nullptr;
    qint64 _viewTag = 0;
    qint64 _graphicAlignment = 2;
    quint64 _imageAlignment = 0;
    double _graphicInterval = 4.0;
    quint64 _buttonState = 0;
    QString _titleString;
    double _titleFontSize = 14;
    // White is the normal title colour. An invalid colour in the other looks means use the normal
    // one.
    QColor _normalColor = Qt::white, _hoverColor, _highlightColor, _selectedColor;
    QImage _normalImage, _hoverImage, _highlightImage, _selectedImage;
    QColor _normalBackgroundColor, _hoverBackgroundColor, _highlightBackgroundColor, _selectedBackgroundColor;
    // -1 means use the normal value, as do the border widths below.
    double _normalCornerRadius = 0, _hoverCornerRadius = -1, _highlightCornerRadius = -1,
           _selectedCornerRadius = -1;
    double _normalBorderWidth = 0, _hoverBorderWidth = -1, _highlightBorderWidth = -1,
           _selectedBorderWidth = -1;
    QColor _normalBorderColor, _hoverBorderColor, _highlightBorderColor, _selectedBorderColor;
    EdgeInsets _edgeInset;
    // What paintEvent draws, as the last applyLook or setter left it.
    QColor _layerBackground;
    double _layerCornerRadius = 0;
    double _layerBorderWidth = 0;
    QColor _layerBorderColor;
    // Replaced each time the bounds change; becomes null if the area is destroyed elsewhere.
    QPointer<kiv::TrackingArea> _trackingArea;
    // The size the last layout used, compared in resizeEvent.
    QSizeF _laidOutSize;
};
