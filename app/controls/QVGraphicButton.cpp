/*
 * A widget that lays out an optional picture view and title label inside insets, and paints a
 * rounded background and border from its layer fields. Each look setter stores a value per state.
 * applyLook takes the values for the current state (0 normal, 1 hover, 2 highlight, 3 selected),
 * falls back to the normal ones for invalid colours, null images and negative sizes, and pushes
 * them to the label, the picture view and the layer. Layout setters go through layoutContent,
 * which reruns setTitleString with the stored title and normal image. The tracking area and the
 * mouse handlers move the state among 0, 1 and 2 but never out of 3, and a press followed by a
 * release inside runs the action.
 */
#include "controls/QVGraphicButton.h"

#include "controls/ControlsLog.h"
#include "controls/PictureView.h"
#include "controls/QVLabel.h"
#include "platform/events/Notifications.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

using namespace kiv;

namespace {

// Rounds to the nearest whole pixel, with at least 1: 13.6 gives 14 and 0.2 gives 1.
QFont systemFont(double size) {
    QFont f;
    f.setPixelSize(std::max(1, int(size + 0.5)));
    return f;
}

// The same codes as _graphicAlignment: 1 right, 2 centred, any other value left.
Qt::Alignment textAlignment(qint64 alignment) {
    switch (alignment) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

QVGraphicButton::QVGraphicButton(QWidget* parent) : QWidget(parent) {
    initView();
}

QVGraphicButton::QVGraphicButton(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    kiv::setFrame(this, frame);
    initView();
}

// The setters here run before the child views exist, so their layouts stop at the guard in
// setTitleString and their colour pushes do nothing. The children are created afterwards, and
// applyLook then pushes the normal look onto them.
void QVGraphicButton::initView() {
    kiv::setFlipped(this, true);
    NotificationCenter::addObserver(this, QStringLiteral("ChangeLanguageNotification"),
                                    [this] { ChangeLoanguage(); });
    setViewEnable(true);
    setGraphicInterval(4.0);
    setEdgeInset(EdgeInsets{});
    setTitleFontSize(14);
    setGraphicAlignment(2);
    setButtonState(0);
    setNormalColor(Qt::white);
    setNormalCornerRadius(0);
    setHoverCornerRadius(-1);
    setHighlightCornerRadius(-1);
    setSelectedCornerRadius(-1);
    setNormalBorderWidth(0);
    setHoverBorderWidth(-1);
    setHighlightBorderWidth(-1);
    setSelectedBorderWidth(-1);
    imageView();
    titleLabel();
    applyLook();
    updateTrackingAreas();
}

// Created lazily as a child. It is transparent to the mouse so presses land on the button itself.
PictureView* QVGraphicButton::imageView() {
    if (!_imageView) {
        _imageView = new PictureView(this);
        _imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        kiv::setFrame(_imageView, QRectF(0, 0, 0, 0));
    }
    return _imageView;
}

QVLabel* QVGraphicButton::titleLabel() {
    if (!_titleLabel) {
        _titleLabel = new QVLabel(this);
        _titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        _titleLabel->setFocusPolicy(Qt::NoFocus);
        kiv::setFrame(_titleLabel, QRectF(0, 0, 0, 0));
    }
    return _titleLabel;
}

void QVGraphicButton::setFrame(const QRectF& frame) {
    kiv::setFrame(this, frame);
    layoutContent();
    updateTrackingAreas();
}

void QVGraphicButton::resizeEvent(QResizeEvent*) {
    // A frame changed by autoresizing lays out as setFrame does.
    if (kiv::frame(this).size() == _laidOutSize) return;
    layoutContent();
    updateTrackingAreas();
}

// Always lays out for the normal picture. The applyLook at the end of setTitleString then shows
// the picture for the current state.
void QVGraphicButton::layoutContent() {
    setTitleString(_titleString, _normalImage);
}

// Worked example for a picture with a title: frame 200x30 with zero insets, a 20x20 picture, a
// 60px title width and centred alignment give x0 = (200-20-4-60)/2 = 58. The picture goes at
// (58,5,20,20) and the title at x 82, 60 wide.
void QVGraphicButton::setTitleString(const QString& title, const QImage& image) {
    // The layout setters called during initView reach here before the children exist.
    if (!_imageView || !_titleLabel) return; // still setting up
    const QSizeF size = kiv::frame(this).size();
    _laidOutSize = size;
    const EdgeInsets& in = _edgeInset;
    const double AW = size.width() - in.left - in.right;
    const double AH = size.height() - in.top - in.bottom;
    const bool hasImage = !image.isNull();
    const bool hasTitle = !title.isEmpty();
    // The picture alone is capped to the inset area in each dimension, placed by _graphicAlignment
    // and centred vertically.
    if (hasImage && !hasTitle) {
        const QSizeF ps = PictureView::pointSize(image);
        const double w = std::min(AW, ps.width()), h = std::min(AH, ps.height());
        double x = in.left;
        if (_graphicAlignment == 1) x = in.left + (AW - w);
        if (_graphicAlignment == 2) x = in.left + (AW - w) / 2;
        kiv::setFrame(_imageView, QRectF(x, in.top + (AH - h) / 2, w, h));
        _imageView->setImage(image);
    } else if (!hasImage && hasTitle) {
        // A title alone fills the whole inset area, and the label aligns the text inside it.
        kiv::setFrame(_titleLabel, QRectF(in.left, in.top, AW, AH));
    } else if (hasImage && hasTitle) {
        const QSizeF ps = PictureView::pointSize(image);
        const double h = std::min(AH, ps.height());
        // The width is scaled by the same factor as the height and never exceeds the native width:
        // a 40x40 picture with AH 30 becomes 30x30. A picture with zero height gets zero width.
        const double w = ps.height() > 0 ? std::min(AH * ps.width() / ps.height(), ps.width()) : 0;
        // The 8 adds slack beyond the measured text advance.
        const double tw = QFontMetricsF(systemFont(_titleFontSize)).horizontalAdvance(title) + 8;
        double x0 = in.left;
        if (_graphicAlignment == 1) x0 = in.left + (AW - w - _graphicInterval - tw);
        if (_graphicAlignment == 2) x0 = in.left + (AW - w - _graphicInterval - tw) / 2;
        // 0 puts the picture before the title, 1 puts the title first, and any other value gives
        // both views an empty frame.
        if (_imageAlignment == 0) {
            kiv::setFrame(_imageView, QRectF(x0, in.top + (AH - h) / 2, w, h));
            kiv::setFrame(_titleLabel, QRectF(x0 + w + _graphicInterval, in.top, tw, AH));
        } else if (_imageAlignment == 1) {
            kiv::setFrame(_titleLabel, QRectF(x0, in.top, tw, AH));
            kiv::setFrame(_imageView, QRectF(x0 + tw + _graphicInterval, in.top + (AH - h) / 2, w, h));
        } else {
            kiv::setFrame(_imageView, QRectF(0, 0, 0, 0));
            kiv::setFrame(_titleLabel, QRectF(0, 0, 0, 0));
        }
        _imageView->setImage(image);
    }
    // With neither a title nor a picture, the frames are left as they were.
    if (hasTitle) {
        _titleLabel->setText(title);
        _titleLabel->setFont(systemFont(_titleFontSize));
        _titleLabel->setAlignment(textAlignment(_graphicAlignment));
    }
    // Runs last so that the picture for the current state replaces the one set during layout.
    applyLook();
}

void QVGraphicButton::setViewEnable(bool enable) {
    _viewEnable = enable;
    applyLook();
}

void QVGraphicButton::setMouseDown(bool value) {
    if (_mouseDown == value) return;
    _mouseDown = value;
    update();
}

void QVGraphicButton::setGraphicAlignment(qint64 alignment) {
    _graphicAlignment = alignment;
    layoutContent();
}

void QVGraphicButton::setImageAlignment(quint64 alignment) {
    _imageAlignment = alignment;
    layoutContent();
}

void QVGraphicButton::setGraphicInterval(double interval) {
    _graphicInterval = interval;
    layoutContent();
}

void QVGraphicButton::setEdgeInset(const EdgeInsets& insets) {
    _edgeInset = insets;
    layoutContent();
}

void QVGraphicButton::setTitleString(const QString& title) {
    _titleString = title;
    layoutContent();
}

void QVGraphicButton::setNormalImage(const QImage& image) {
    _normalImage = image;
    layoutContent();
}

void QVGraphicButton::setSelectedImage(const QImage& image) {
    _selectedImage = image;
    // Only in the selected state does the new picture change what is shown and its size.
    if (_buttonState == 3) setTitleString(_titleString, _selectedImage);
}

void QVGraphicButton::setTitleFontSize(double size) {
    _titleFontSize = size;
    // Without a title, the size is applied at the next layout, which sets the label font.
    if (!_titleString.isEmpty() && _titleLabel) _titleLabel->setFont(systemFont(size));
}

void QVGraphicButton::setTitleColor(const QColor& color) {
    if (_titleLabel) _titleLabel->setTextColor(color);
}

void QVGraphicButton::setNormalColor(const QColor& c) {
    _normalColor = c;
    // Applies the colour now only when there is a title; otherwise the next applyLook applies it.
    if (!_titleString.isEmpty()) setTitleColor(c);
}

void QVGraphicButton::setSelectedColor(const QColor& c) {
    _selectedColor = c;
    if (_buttonState == 3 && !_titleString.isEmpty()) setTitleColor(c);
}

// The normal setters write the layer in every state, and the next applyLook recomputes it. The
// selected setters below write it only in state 3.
void QVGraphicButton::setNormalBackgroundColor(const QColor& c) {
    _normalBackgroundColor = c;
    _layerBackground = c;
    update();
}

void QVGraphicButton::setSelectedBackgroundColor(const QColor& c) {
    _selectedBackgroundColor = c;
    if (_buttonState == 3) {
        _layerBackground = c;
        update();
    }
}

void QVGraphicButton::setNormalCornerRadius(double r) {
    _normalCornerRadius = r;
    _layerCornerRadius = r;
    update();
}

void QVGraphicButton::setSelectedCornerRadius(double r) {
    _selectedCornerRadius = r;
    if (_buttonState == 3) {
        _layerCornerRadius = r;
        update();
    }
}

void QVGraphicButton::setNormalBorderWidth(double w) {
    _normalBorderWidth = w;
    _layerBorderWidth = w;
    update();
}

void QVGraphicButton::setSelectedBorderWidth(double w) {
    _selectedBorderWidth = w;
    if (_buttonState == 3) {
        _layerBorderWidth = w;
        update();
    }
}

void QVGraphicButton::setNormalBorderColor(const QColor& c) {
    _normalBorderColor = c;
    _layerBorderColor = c;
    update();
}

void QVGraphicButton::setSelectedBorderColor(const QColor& c) {
    _selectedBorderColor = c;
    if (_buttonState == 3) {
        _layerBorderColor = c;
        update();
    }
}

void QVGraphicButton::setLayer(const QColor& background, double radius, double width, const QColor& border) {
    _layerBackground = background;
    _layerCornerRadius = radius;
    _layerBorderWidth = width;
    _layerBorderColor = border;
    update();
}

void QVGraphicButton::setButtonState(quint64 state) {
    _buttonState = state;
    applyLook();
}

// Disabled: the title takes the normal colour at 35% alpha (white becomes translucent white), the
// layer takes the normal values, and the picture is left as it is.
void QVGraphicButton::applyLook() {
    if (!_viewEnable) {
        QColor dim = _normalColor;
        if (dim.isValid()) dim.setAlphaF(0.35f);
        setTitleColor(dim);
        setLayer(_normalBackgroundColor, _normalCornerRadius, _normalBorderWidth, _normalBorderColor);
        return;
    }
    // Invalid colours, negative radii or widths, and null images each fall back to the normal
    // value.
    auto orNormal = [](const QColor& c, const QColor& normal) { return c.isValid() ? c : normal; };
    auto sizeOrNormal = [](double v, double normal) { return v < 0 ? normal : v; };
    auto show = [this](const QImage& image) {
        if (_imageView) _imageView->setImage(image);
    };
    switch (_buttonState) {
    case 0:
        setTitleColor(_normalColor);
        show(_normalImage);
        setLayer(_normalBackgroundColor, _normalCornerRadius, _normalBorderWidth, _normalBorderColor);
        break;
    case 1:
    case 2:
    case 3: {
        const bool hover = _buttonState == 1, highlight = _buttonState == 2;
        const QColor& color = hover ? _hoverColor : highlight ? _highlightColor : _selectedColor;
        const QImage& image = hover ? _hoverImage : highlight ? _highlightImage : _selectedImage;
        const QColor& bg = hover       ? _hoverBackgroundColor
                           : highlight ? _highlightBackgroundColor
                                       : _selectedBackgroundColor;
        double radius = hover       ? _hoverCornerRadius
                        : highlight ? _highlightCornerRadius
                                    : _selectedCornerRadius;
        double width = hover ? _hoverBorderWidth : highlight ? _highlightBorderWidth : _selectedBorderWidth;
        const QColor& border = hover       ? _hoverBorderColor
                               : highlight ? _highlightBorderColor
                                           : _selectedBorderColor;
        setTitleColor(orNormal(color, _normalColor));
        show(image.isNull() ? _normalImage : image);
        setLayer(orNormal(bg, _normalBackgroundColor), sizeOrNormal(radius, _normalCornerRadius),
                 sizeOrNormal(width, _normalBorderWidth), orNormal(border, _normalBorderColor));
        break;
    }
    // Any state above 3 leaves the current look unchanged.
    default:
        break;
    }
}

void QVGraphicButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Negative radii are clamped to 0 for drawing.
    const double radius = std::max(0.0, _layerCornerRadius);
    if (_layerBackground.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_layerBackground);
        p.drawRoundedRect(r, radius, radius);
    }
    if (_layerBorderWidth > 0 && _layerBorderColor.isValid()) {
        // The stroke is inset by half its width so it stays inside the rect. A width of 2 with
        // radius 6 draws the rect inset by 1 with radius 5.
        const double in = _layerBorderWidth / 2;
        p.setPen(QPen(_layerBorderColor, _layerBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), std::max(0.0, radius - in),
                          std::max(0.0, radius - in));
    }
}

void QVGraphicButton::updateTrackingAreas() {
    // One area over the current bounds, replacing the earlier one.
    delete _trackingArea;
    _trackingArea =
        new TrackingArea(this, kiv::bounds(this), TrackingMouseEnteredAndExited | TrackingActiveInKeyWindow);
    _trackingArea->mouseEntered = [this](const QPointF&) {
        // Entering and leaving only toggle hover, and leave a selected button alone.
        if (_buttonState != 3) setButtonState(1);
    };
    _trackingArea->mouseExited = [this](const QPointF&) {
        if (_buttonState != 3) setButtonState(0);
    };
}

// Half-open test in local coordinates: with a width of 100, x 99.5 is inside and x 100 is not.
bool QVGraphicButton::containsEventPoint(const QMouseEvent* event) const {
    const QPointF p = event->position();
    return p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
}

void QVGraphicButton::mousePressEvent(QMouseEvent* event) {
    // Non-left buttons are ignored so they travel on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // When set, QWidget's own handling also runs; the accept below keeps the event here either
    // way.
    if (_canTransmitEvents) QWidget::mousePressEvent(event);
    event->accept();
    // Only a press inside arms the click; a selected button keeps state 3.
    if (containsEventPoint(event)) setMouseDown(true);
    if (_buttonState != 3) setButtonState(2);
}

void QVGraphicButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (_canTransmitEvents) QWidget::mouseReleaseEvent(event);
    event->accept();
    const bool inside = containsEventPoint(event);
    // On release the state returns to hover or normal according to where the pointer is, unless
    // the button is selected.
    if (_buttonState != 3) setButtonState(inside ? 1 : 0);
    // The click fires only if the press was inside, the release is inside, a target is still alive
    // and an action is set.
    if (!_mouseDown) return;
    setMouseDown(false);
    update();
    if (inside && _target && _action) {
        // Running a copy keeps the callable alive even if the handler replaces the button's
        // action.
        Action run = _action;
        run(this);
    }
}

bool QVGraphicButton::event(QEvent* event) {
    // Clears hover or highlight when the button is moved to another parent, so the state doesn't
    // stick.
    if (event->type() == QEvent::ParentAboutToChange && _buttonState != 3) setButtonState(0);
    return QWidget::event(event);
}

void QVGraphicButton::ChangeLoanguage() {
    qCDebug(lcControls) << "ChangeLoanguage";
    // Lays out again for the stored title, then repaints each child widget.
    layoutContent();
    for (QObject* o : children())
        if (o->isWidgetType()) static_cast<QWidget*>(o)->update();
}
