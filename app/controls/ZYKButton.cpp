/*
 * Implements a self-drawn picture button. A tracking area reports pointer entry and exit, which
 * set the hover flags. Press and release are handled here even while the button is disabled, and a
 * valid click either runs the click handler or is counted towards a double click, with a delayed
 * single click. The flags for hover (_isUp), pressed (_isDown) and selected pick the foreground
 * and background pictures at paint time. Then the background, title, picture and rounded border
 * are drawn in that order.
 */
#include "controls/ZYKButton.h"

#include "controls/PictureResize.h"
#include "platform/events/Delayed.h"
#include "platform/events/TrackingArea.h"
#include "platform/geometry/Frame.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr const char* kLeftDown = "mouseLeftDown";
constexpr double kDoubleClickWait = 0.3;
} // namespace

ZYKButton::ZYKButton(const QRectF& frame, QWidget* parent) : QPushButton(parent) {
    kiv::setFlipped(this, true);
    kiv::setFrame(this, frame);
    // The button never takes keyboard focus, so a click leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setUPData();
}

ZYKButton::~ZYKButton() = default;

void ZYKButton::setUPData() {
    QRectF bounds(0, 0, kiv::frame(this).width(), kiv::frame(this).height());
    _trackingArea = new kiv::TrackingArea(
        this, bounds, kiv::TrackingMouseEnteredAndExited | kiv::TrackingActiveInKeyWindow);
    // The callbacks capture this; the tracking area is created with the button as its parent.
    _trackingArea->mouseEntered = [this](const QPointF&) { handleMouseEntered(); };
    _trackingArea->mouseExited = [this](const QPointF&) { handleMouseExited(); };
    _leftIconWidth = 0;
    _clickCount = 0;
}

void ZYKButton::setSelected(bool v) {
    _selected = v;
    update();
}

void ZYKButton::setContentTitle(const QString& v) {
    _contentTitle = v;
    setText(QString());
    update();
}

void ZYKButton::handleMouseEntered() {
    // Entering marks the pointer as inside, so hover pictures show and a mouse-up counts as a
    // click.
    _isCanMouseUp = true;
    _isUp = true;
    if (isEnabled() && _mouseEntered) _mouseEntered(this);
    if (_underLine) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    update();
}

void ZYKButton::handleMouseExited() {
    _isCanMouseUp = false;
    _isUp = false;
    if (isEnabled() && _mouseExited) _mouseExited(this);
    // The cursor goes back to an arrow on every exit, whether or not the button is underlined.
    setCursor(Qt::ArrowCursor);
    update();
}

bool ZYKButton::event(QEvent* e) {
    // A disabled button still sees its clicks (its flags and the double-click handler follow them);
    // QWidget would drop them.
    if (!isEnabled()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            mouseDown(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            mouseUp(static_cast<QMouseEvent*>(e));
            return true;
        default:
            break;
        }
    }
    return QPushButton::event(e);
}

void ZYKButton::mousePressEvent(QMouseEvent* e) {
    mouseDown(e);
}

void ZYKButton::mouseDoubleClickEvent(QMouseEvent* e) {
    mouseDown(e);
}

void ZYKButton::mouseReleaseEvent(QMouseEvent* e) {
    mouseUp(e);
}

void ZYKButton::mouseMoveEvent(QMouseEvent* e) {
    QPushButton::mouseMoveEvent(e);
}

void ZYKButton::mouseDown(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _sawPress = true;
    // A check-type button gets QPushButton's own press handling, and _isDown and _isOn are left
    // unchanged.
    if (_isCheckType) {
        QPushButton::mousePressEvent(e);
        return;
    }
    _isDown = true;
    _isOn = false;
    update();
}

void ZYKButton::mouseUp(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _touchPoint = e->position();
    if (_isCheckType) {
        QPushButton::mouseReleaseEvent(e);
    } else {
        _isDown = false;
        _isOn = true;
        update();
    }
    // A click needs this button's own press and a release inside it.
    bool sawPress = _sawPress;
    _sawPress = false;
    // Pressing inside, dragging out and releasing outside gives no click. A release without this
    // button's own press gives none either.
    if (!_isCanMouseUp || !sawPress || !rect().contains(e->position().toPoint())) return;

    // Cancelling the pending delayed single click is what lets a second click within the wait
    // count as a double click.
    kiv::cancelPreviousPerformRequests(this);
    if (_mouseDoubbleDownAction) {
        // The first click sets the count to 1 and schedules mouseLeftDown after 0.3 s. A second
        // click before then cancels that call, reaches 2, runs the double-click handler and resets
        // the count to 0.
        _clickCount = std::min(_clickCount + 1, 2);
        if (_clickCount >= 2) {
            _clickCount = 0;
            _mouseDoubbleDownAction(this);
        } else {
            kiv::performAfterDelay(this, kLeftDown, kDoubleClickWait, [this] { mouseLeftDown(); });
        }
    } else {
        _clickCount = 0; // nothing counts single clicks
        if (_mouseDownAction && isEnabled()) _mouseDownAction(this);
    }
}

void ZYKButton::mouseLeftDown() {
    _clickCount = 0;
    if (_mouseDownAction && isEnabled()) _mouseDownAction(this);
}

const QImage* ZYKButton::foregroundImage() const {
    const QImage* chosen;
    if (!isEnabled())
        chosen = &_disAbleImage;
    else if (_isUp)
        chosen = _isDown ? &_downImage : &_onImage;
    else if (_selected)
        chosen = &_selectedImage;
    else
        chosen = _isDown ? &_downImage : &_normalImage;
    // A missing state picture falls back to the selected picture when the button is selected,
    // otherwise to the normal one, and then to the normal one in any case. For example, a hovered,
    // unselected button with no on picture shows the normal picture.
    if (chosen->isNull()) chosen = _selected ? &_selectedImage : &_normalImage;
    if (chosen->isNull()) chosen = &_normalImage;
    return chosen->isNull() ? nullptr : chosen;
}

const QImage* ZYKButton::backgroundImage() const {
    const QImage* chosen;
    if (!isEnabled())
        chosen = &_disAbleBackgroundImage;
    else if (_isUp)
        chosen = _isDown ? &_downBackgroundImage : &_onBackgroundImage;
    else if (_selected)
        chosen = &_selectedBackgroundImage;
    else
        chosen = _isDown ? &_downBackgroundImage : &_normalBackgroundImage;
    // Backgrounds have no fallback: a missing one means the colour fill is used instead.
    return chosen->isNull() ? nullptr : chosen;
}

void ZYKButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double W = width(), H = height();

    // Clipping to the rounded rectangle also cuts the corners of the background and of the
    // contents.
    if (_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, W, H), _cornerRadius, _cornerRadius);
        p.setClipPath(clip);
    }

    if (const QImage* bg = backgroundImage()) {
        QImage scaled = controls::resizeImage(*bg, QSizeF(W, H));
        p.drawImage(QPointF(0, 0), scaled);
    } else {
        const QColor& fill = isEnabled() ? _backGroundColor : _disAblebackGroundColor;
        if (fill.isValid()) p.fillRect(rect(), fill);
    }

    const QImage* fg = foregroundImage();
    const double iw = fg ? fg->deviceIndependentSize().width() : 0;
    const double ih = fg ? fg->deviceIndependentSize().height() : 0;
    double tw = 0;
    if (!_contentTitle.isEmpty()) {
        // An invalid title colour is replaced by white, and the replacement is stored.
        if (!_contentColor.isValid()) _contentColor = Qt::white;
        QFontMetricsF fm(font());
        QSizeF ts = fm.size(Qt::TextSingleLine, _contentTitle);
        tw = ts.width();
        const double th = ts.height();
        const double L = _leftIconWidth, g = fg ? 10 : 0;
        const double y = (H - th) / 2;
        double x;
        if (fg || L != 0) {
            // S is the width of the picture, the 10 gap, the title and the left icon width. For
            // example, W 100, a 20 wide picture, a 40 wide title, L 0 and position 0 give S 70 and
            // a title x of 45.
            const double S = L > 0 ? iw + g + tw + L : iw + g + tw;
            if (_contentImagePosition == 1)
                x = iw + g;
            else if (_contentImagePosition == 2)
                x = (W - S) / 2;
            else
                x = iw + g + (W - S) / 2 + L;
        } else if (_titlePosition) {
            x = 0;
            if (_titlePosition->left() != 0) x += _titlePosition->left();
            if (_titlePosition->right() != 0) x += W - tw - _titlePosition->right();
        } else {
            x = (W - tw) / 2;
        }
        // A disabled title is drawn in a fixed gray, whatever the content colour.
        QColor color = isEnabled() ? _contentColor : QColor(173, 173, 173);
        p.setFont(font());
        p.setPen(color);
        p.drawText(QRectF(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, _contentTitle);
        if (_underLine) p.drawLine(QPointF(x, y + th), QPointF(x + tw, y + th));
    }

    if (fg) {
        // Position 1 puts the picture at the left edge and 2 at the right edge. Otherwise, picture
        // and title are centred together as one width.
        double x = _contentImagePosition == 1 ? 0 : _contentImagePosition == 2 ? W - iw : (W - (tw + iw)) / 2;
        p.drawImage(QRectF(x, (H - ih) / 2, iw, ih), *fg);
    }

    if (_cornerRadius > 0) {
        p.setClipping(false);
        // A border is drawn only for rounded buttons with a valid colour. It is inset by half its
        // width so the stroke stays inside the bounds.
        double bw = _bordColor.isValid() ? _borderWidth : 0;
        if (bw > 0) {
            p.setPen(QPen(_bordColor, bw));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(bw / 2, bw / 2, W - bw, H - bw), _cornerRadius, _cornerRadius);
        }
    }
}
