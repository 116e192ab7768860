/*
 * A widget that paints video with QPainter from one of two sources. One is a retained hardware
 * picture, which a PictureConverter converts on its own thread to a QImage at the drawn device
 * size and turn. The other is a packed RGB frame, copied into _showFrame and scaled when painted.
 * paintEvent prefers the hardware picture while one is held, and each RGB frame releases it.
 * Serials tie the threads together: _pictureCount numbers every picture, _pixelSerial names the
 * held one, and _paintedSerial and _unseenSerial let a converted but replaced picture still be
 * shown once. Image watermarks are drawn over the picture.
 */
#include "GLES2View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QPainter>
#include <QRegion>
#include <QTransform>

#include "Log.h"
#include "PictureConverter.h"

namespace {

/* Toward zero to a 32-bit int and back; values beyond the int range saturate. */
double truncated(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    // For example, 3e10 gives 2147483647 and -7.9 gives -7.
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return v < lo ? lo : (v > hi ? hi : v);
}

bool usableAspect(double a) {
    return std::isfinite(a) && a > 0;
}

/* image turned clockwise by turns quarter turns (exact: rows become columns). */
QImage turned(const QImage& image, int turns) {
    return image.transformed(QTransform().rotate(90.0 * turns));
}

} // namespace

GLES2View::GLES2View(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
    // Tells Qt that paintEvent covers every pixel, so the widget is not erased first. Each branch
    // of paintEvent paints black wherever the picture is not.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(false);
}

GLES2View::~GLES2View() {
    PLAYER_LOG("GLView is deallocated");
    _converter.reset();
    releasePixelBuffer();
}

void GLES2View::releasePixelBuffer() {
    HWPictureRelease(_pixelBuffer);
    _pixelBuffer = nullptr;
    // A serial of -1 matches no submitted picture, so converter callbacks for the released picture
    // no longer count as the held one.
    _pixelSerial = -1;
}

PictureConverter& GLES2View::converter() {
    // Created on first use. Its callback runs on the converter's thread, so it only posts a queued
    // call, with this view as context, to the view's thread.
    if (!_converter)
        _converter = std::make_unique<PictureConverter>([this](int64_t serial) {
            /* The converter's thread: the main thread repaints when the picture is still the one to show. */
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    if (serial == _pixelSerial) {
                        update();
                    } else if (serial > _paintedSerial && isVisible()) {
                        /* A picture replaced while it was converted, never painted: shown now, at once, so
                         * it is not lost; the newer one follows when it is converted. */
                        _unseenSerial = serial;
                        // repaint paints at once, so paintEvent sees _unseenSerial before it is
                        // set back to -1 just after.
                        repaint();
                        _unseenSerial = -1;
                    }
                },
                Qt::QueuedConnection);
        });
    return *_converter;
}

QSize GLES2View::drawnSize() const {
    const QRectF pic = pictureRect(effectiveAspect(), width(), height());
    const qreal dpr = devicePixelRatioF();
    // For example, a picture rect of 800×450 at device ratio 2 gives 1600×900, the size at which
    // conversions are requested.
    return QSize(int(std::lround(pic.width() * dpr)), int(std::lround(pic.height() * dpr)));
}

void GLES2View::renderPixelBuffer(HW_PICTURE* picture, int pictureAngle) {
    if (!picture) return;
    /* The picture before, converted but not painted yet (its repaint still queued): painted now, so each
     * picture is shown once it was converted in time. */
    QImage ready;
    // The repaint happens only when the converter reports the held picture ready at the current
    // size and turn.
    if (_pixelBuffer && _paintedSerial != _pixelSerial && isVisible() && _converter &&
        _converter->take(_pixelSerial, drawnSize(), quarterTurns(angle), ready))
        repaint();
    // The new picture is retained before the held one is released, so passing in the picture
    // already held keeps a reference across the swap.
    HWPictureRetain(picture);
    releasePixelBuffer();
    _pixelBuffer = picture;
    angle = pictureAngle;
    // Serials rise with every picture of either kind, so a larger serial is always a newer
    // picture.
    _pixelSerial = ++_pictureCount;
    /* Converted beside the main loop; the layer repaints when it is ready. */
    const QSize size = drawnSize();
    // Hidden or zero-size views skip the background conversion; the next paint converts on demand
    // through convertedPixelBuffer.
    if (isVisible() && !size.isEmpty())
        converter().submit(picture, _pixelSerial, size, quarterTurns(angle));
    else
        update();
}

const QImage& GLES2View::convertedPixelBuffer(const QSize& drawn, int turns) {
    // A repaint with the same picture, size and turn, such as after a watermark move, reuses the
    // cached image.
    if (_convertedSerial == _pixelSerial && _convertedSize == drawn && _convertedTurns == turns)
        return _converted;
    PictureConverter& c = converter();
    if (!c.take(_pixelSerial, drawn, turns, _converted)) {
        /* Not converted yet (the first picture, a new size or turn, a paint before the converter was
         * done): waited for. */
        if (!c.pending(_pixelSerial, drawn, turns)) c.submit(_pixelBuffer, _pixelSerial, drawn, turns);
        c.wait();
        if (!c.take(_pixelSerial, drawn, turns, _converted)) _converted = QImage();
    }
    // The key is recorded even when nothing came back, so later paints with the same key draw only
    // the black fill instead of waiting again.
    _convertedSerial = _pixelSerial;
    _convertedSize = drawn;
    _convertedTurns = turns;
    return _converted;
}

const QImage& GLES2View::turnedShowFrame(int turns) {
    if (_turnedFrom != _pictureCount || _turnedTurns != turns) {
        // Wraps the frame's bytes without copying, at 4 bytes per pixel. The turned copy is cached
        // per picture and turn, and _pictureCount changes with every frame.
        const QImage picture(_showFrame->pRGB()->data(), _showFrame->width, _showFrame->height,
                             qsizetype(_showFrame->width) * 4, QImage::Format_RGB32);
        _turnedFrame = turned(picture, turns);
        _turnedFrom = _pictureCount;
        _turnedTurns = turns;
    }
    return _turnedFrame;
}

void GLES2View::setAspect(double aspect) {
    // A value that is not finite or not positive falls back to the picture's own aspect in
    // effectiveAspect.
    _aspect = aspect;
    update();
}

void GLES2View::updateScreenWithFrame(const VideoFrame* frame) {
    // Frames that arrive while _glResetting is set are ignored.
    if (_glResetting) return;
    if (frame) {
        if (frame->aspectRatio != _ratio) _ratio = frame->aspectRatio;
        if (frame->angle != angle) angle = frame->angle;
    }
    renderFrameToTexture(frame);
}

void GLES2View::renderFrameToTexture(const VideoFrame* frame) {
    if (!frame) {
        PLAYER_LOG("vidFrame NULL");
        return;
    }
    _colorFormat = frame->colorFormat();
    if (_colorFormat == kVideoColorFormatYUV)
        renderFrameYUV(frame);
    else
        renderFrameRGB(frame);
}

void GLES2View::renderFrameRGB(const VideoFrame* frame) {
    const ColorPlane* src = frame->pRGB();
    if (!src || !src->data() || frame->width <= 0 || frame->height <= 0 ||
        size_t(src->size()) < size_t(frame->width) * size_t(frame->height) * 4)
        return;
    if (!_showFrame) _showFrame = std::make_unique<VideoFrame>(kVideoColorFormatRGB);
    ColorPlane* dst = _showFrame->pRGB();
    // The buffer is reallocated only when the dimensions or plane size change; frames of the same
    // size reuse it.
    if (_showFrame->width != frame->width || _showFrame->height != frame->height ||
        dst->size() != src->size() || !dst->data()) {
        if (!dst->allocate(size_t(src->size()))) {
            // A failed allocation drops the held frame, so paintEvent fills black until a later
            // frame succeeds.
            _showFrame.reset();
            return;
        }
        _showFrame->width = frame->width;
        _showFrame->height = frame->height;
    }
    std::memcpy(dst->data(), src->data(), size_t(src->size()));
    /* The latest picture is shown, whatever its kind (decoding may change kind mid-stream). */
    releasePixelBuffer();
    // The new count invalidates the turnedShowFrame cache.
    ++_pictureCount;
    update();
}

/* Planar pictures are not drawn: the screen keeps the last packed picture. */
void GLES2View::renderFrameYUV(const VideoFrame* frame) {}

unsigned GLES2View::AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) {
    tagImgWatermark mark;
    // Indexes come from a counter that ClearWatermark does not reset, so an index is never reused.
    mark.index = _imgWatermarkCount++;
    mark.data = data;
    // detach gives the mark its own copy of the bytes if they were shared with the caller's array.
    mark.data.detach();
    mark.cx = cx;
    mark.cy = cy;
    _imgWatermarkList.push_back(std::move(mark));
    // The image itself is loaded on the first paint that draws it.
    return _imgWatermarkList.back().index;
}

unsigned GLES2View::AddImageWatermark(const QString& path, double cx, double cy) {
    tagImgWatermark mark;
    mark.index = _imgWatermarkCount++;
    mark.path = path;
    mark.cx = cx;
    mark.cy = cy;
    _imgWatermarkList.push_back(std::move(mark));
    return _imgWatermarkList.back().index;
}

void GLES2View::UpdateImageWatermarkPos(unsigned index, double cx, double cy) {
    for (auto& mark : _imgWatermarkList) {
        // An unknown index is ignored.
        if (mark.index == index) {
            mark.cx = cx;
            mark.cy = cy;
            return;
        }
    }
}

void GLES2View::ClearWatermark() {
    _imgWatermarkList.clear();
}

void GLES2View::shutdown() {
    PLAYER_LOG("shutdown");
    if (_showFrame) PLAYER_LOG("shutdown free pRGB");
    _showFrame.reset();
    if (_converter) _converter->stop();
    releasePixelBuffer();
    _converted = QImage();
    _convertedSerial = -1;
    _turnedFrame = QImage();
    _turnedFrom = -1;
    // An aspect of 0 returns to the picture's own aspect. update then paints black, since neither
    // picture is held.
    _aspect = 0;
    update();
}

int GLES2View::quarterTurns(int degrees) {
    // For example, -90 gives -1 and then 3, 450 gives 1, and 44 rounds to 0.
    const int q = int(std::lround(double(degrees) / 90.0)) % 4;
    return q < 0 ? q + 4 : q;
}

QRectF GLES2View::pictureRect(double a, double W, double H) {
    if (!usableAspect(a)) return QRectF(0, 0, 0, 0);
    const double Hi = truncated(H);
    const double PWc = truncated(a * Hi);
    // For example, aspect 16/9 in 800×600: height 600 needs width 1066, which is too wide, so the
    // picture is 800×450 centred at y 75. In 1200×600 it is 1066×600 at x 67.
    if (PWc > W) {
        const double PW = truncated(W);
        const double PH = truncated(PW / a);
        return QRectF(0, (H - PH) * 0.5, PW, PH);
    }
    return QRectF((W - PWc) * 0.5, 0, PWc, Hi);
}

QPointF GLES2View::watermarkPosition(const QRectF& pic, double W, double H, double cx, double cy, int width,
                                     int height) {
    const double xoff = pic.x(), yoff = pic.y(), PW = pic.width(), PH = pic.height();
    double x, y;
    // A cx below 0 is an offset from the picture's right edge and one above 1 a pixel offset from
    // its left edge. Otherwise it is a fraction of W - 2*xoff, the picture's width. For example, a
    // picture at x 67, width 1066, with cx -50 gives x 1083.
    if (cx < 0)
        x = xoff + PW + cx;
    else if (cx > 1)
        x = xoff + cx;
    else
        x = xoff + (W - 2 * xoff) * cx;
    if (cy < 0)
        y = yoff + PH + cy;
    else if (cy > 1)
        y = yoff + cy;
    else
        y = yoff + (H - 2 * yoff) * cy;
    // A mark that would pass the view's right or bottom edge is pushed back inside.
    if (x + width > W) x = W - width;
    if (y + height > H) y = H - height;
    return QPointF(x, y);
}

/* The aspect handed over is that of the turned picture; without one, the held picture's, turned. */
double GLES2View::effectiveAspect() const {
    if (usableAspect(_aspect)) return _aspect;
    double w = 0, h = 0;
    if (_pixelBuffer) {
        w = _pixelBuffer->width;
        h = _pixelBuffer->height;
    } else if (_showFrame) {
        w = _showFrame->width;
        h = _showFrame->height;
    }
    if (w <= 0 || h <= 0) return 0;
    // For example, 1920×1080 at 90° gives 1080/1920 = 0.5625.
    return quarterTurns(angle) % 2 ? h / w : w / h;
}

void GLES2View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With no picture of either kind, the widget is filled black.
    if (!_pixelBuffer && (!_showFrame || !_showFrame->pRGB()->data())) {
        painter.fillRect(rect(), Qt::black);
        PLAYER_LOG("drawInCGLContext _showFrame null");
        return;
    }
    const double W = width(), H = height();
    const QRectF pic = pictureRect(effectiveAspect(), W, H);
    const int turns = quarterTurns(angle);
    if (_pixelBuffer) {
        /* Converted at the device size of the picture rectangle, so it is drawn without scaling; only the
         * bars around it are filled. */
        QImage unseen;
        // During the immediate repaint from the converter callback, the replaced picture is drawn
        // if the converter still has it; otherwise the held picture is drawn.
        const bool old =
            _unseenSerial >= 0 && _converter && _converter->take(_unseenSerial, drawnSize(), turns, unseen);
        const QImage& picture = old ? unseen : convertedPixelBuffer(drawnSize(), turns);
        _paintedSerial = old ? _unseenSerial : _pixelSerial;
        // The hole is shrunk by one pixel on each side, so the black fill reaches under the
        // picture's fractional edges and drawImage paints over it. A null image leaves no hole, so
        // everything is black.
        const QRect inner = picture.isNull() ? QRect() : pic.toAlignedRect().adjusted(1, 1, -1, -1);
        for (const QRect& r : QRegion(rect()).subtracted(inner))
            painter.fillRect(r, Qt::black);
        if (!picture.isNull()) {
            painter.drawImage(pic, picture);
            // _shownCount counts distinct pictures painted, not paints.
            if (_paintedSerial != _lastShown) ++_shownCount;
            _lastShown = _paintedSerial;
        }
    } else {
        painter.fillRect(rect(), Qt::black);
        const QImage upright(_showFrame->pRGB()->data(), _showFrame->width, _showFrame->height,
                             qsizetype(_showFrame->width) * 4, QImage::Format_RGB32);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!pic.isEmpty()) {
            // The picture is scaled smoothly into pic. An empty pic, when no aspect is usable,
            // leaves only black.
            painter.drawImage(pic, turns ? turnedShowFrame(turns) : upright);
            if (_pictureCount != _lastShown) ++_shownCount;
            _lastShown = _pictureCount;
        }
    }

    for (auto& mark : _imgWatermarkList) {
        // Marks are loaded lazily, and a path wins over data. A mark that fails to load is skipped
        // and tried again on each paint.
        if (mark.image.isNull()) {
            if (!mark.path.isEmpty())
                mark.image.load(mark.path);
            else if (!mark.data.isEmpty())
                mark.image.loadFromData(mark.data);
            if (mark.image.isNull()) continue;
            mark.width = mark.image.width();
            mark.height = mark.image.height();
        }
        const QPointF at = watermarkPosition(pic, W, H, mark.cx, mark.cy, mark.width, mark.height);
        // Drawn at its natural pixel size.
        painter.drawImage(QRectF(at.x(), at.y(), mark.width, mark.height), mark.image);
    }
}
