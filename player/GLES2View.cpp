#include "GLES2View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QPainter>
#include <QRegion>
#include <QTransform>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "HXMoviePlayer.h"
#include "Log.h"

namespace {

/* Toward zero to a 32-bit int and back; values beyond the int range saturate. */
double truncated(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return v < lo ? lo : (v > hi ? hi : v);
}

constexpr int kMaxScaleThreads = 4;

/* Frees nothing: for buffers over memory that belongs to something else. */
void keepBytes(void*, uint8_t*) {}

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(false);
}

GLES2View::~GLES2View() {
    PLAYER_LOG("GLView is deallocated");
    releasePixelBuffer();
    sws_freeContext(_sws);
}

/* The converted picture's memory stays for the next picture of the same size. */
void GLES2View::releasePixelBuffer() {
    HWPictureRelease(_pixelBuffer);
    _pixelBuffer = nullptr;
    _convertedFrom = nullptr;
}

void GLES2View::renderPixelBuffer(HW_PICTURE* picture, int pictureAngle) {
    if (!picture) return;
    HWPictureRetain(picture);
    releasePixelBuffer();
    _pixelBuffer = picture;
    angle = pictureAngle;
    ++_pictureCount;
    update();
}

const QImage& GLES2View::convertedPixelBuffer(const QSize& drawn, int turns) {
    if (_convertedFrom == _pixelBuffer && _converted.size() == drawn && _convertedTurns == turns)
        return _converted;
    _convertedFrom = nullptr;
    const HW_PICTURE* p = _pixelBuffer;
    if (p->pixelFormat != HW_PICTURE_FORMAT_420F || p->width <= 0 || p->height <= 0 || drawn.isEmpty())
        return _converted = QImage();
    /* Scaled to the drawn size before the turn; a turned picture is converted beside and turned into
     * _converted. */
    const QSize size = turns % 2 ? drawn.transposed() : drawn;
    QImage& target = turns ? _upright : _converted;
    if (target.size() != size) target = QImage(size, QImage::Format_RGB32);
    if (target.isNull()) return _converted = QImage();
    /* One scaler per picture and drawn size; pictures larger than 1080p are scaled in slices on up to
     * four threads, so the main loop waits less. */
    const int key[4] = {p->width, p->height, size.width(), size.height()};
    if (!_sws || !std::equal(key, key + 4, _swsSize)) {
        sws_freeContext(_sws);
        _sws = sws_alloc_context();
        if (!_sws) return _converted = QImage();
        av_opt_set_int(_sws, "srcw", p->width, 0);
        av_opt_set_int(_sws, "srch", p->height, 0);
        av_opt_set_int(_sws, "src_format", AV_PIX_FMT_NV12, 0);
        av_opt_set_int(_sws, "dstw", size.width(), 0);
        av_opt_set_int(_sws, "dsth", size.height(), 0);
        av_opt_set_int(_sws, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(_sws, "sws_flags", SWS_BILINEAR, 0);
        const int64_t slices = int64_t(p->width) * p->height / (1920 * 1080);
        av_opt_set_int(_sws, "threads",
                       std::clamp<int64_t>(std::min<int64_t>(slices, countCores()), 1, kMaxScaleThreads), 0);
        if (sws_init_context(_sws, nullptr, nullptr) < 0) {
            sws_freeContext(_sws);
            _sws = nullptr;
            return _converted = QImage();
        }
        std::copy(key, key + 4, _swsSize);
    }
    /* Full-range Y'CbCr of the picture's matrix to full-range RGB. */
    const int matrix = p->colorMatrix == 709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    sws_setColorspaceDetails(_sws, sws_getCoefficients(matrix), p->fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    /* The scaler wants reference-counted frames: both wrap memory owned elsewhere. */
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    bool done = false;
    if (src && dst) {
        src->format = AV_PIX_FMT_NV12;
        src->width = p->width;
        src->height = p->height;
        src->data[0] = p->planes[0];
        src->data[1] = p->planes[1];
        src->linesize[0] = p->strides[0];
        src->linesize[1] = p->strides[1];
        src->buf[0] = av_buffer_create(p->planes[0], 1, keepBytes, nullptr, AV_BUFFER_FLAG_READONLY);
        dst->format = AV_PIX_FMT_BGRA;
        dst->width = size.width();
        dst->height = size.height();
        dst->data[0] = target.bits();
        dst->linesize[0] = int(target.bytesPerLine());
        dst->buf[0] = av_buffer_create(target.bits(), 1, keepBytes, nullptr, 0);
        done = src->buf[0] && dst->buf[0] && sws_scale_frame(_sws, dst, src) >= 0;
    }
    av_frame_free(&src);
    av_frame_free(&dst);
    if (!done) return _converted = QImage();
    if (turns) _converted = turned(_upright, turns);
    _convertedFrom = p;
    _convertedTurns = turns;
    return _converted;
}

const QImage& GLES2View::turnedShowFrame(int turns) {
    if (_turnedFrom != _pictureCount || _turnedTurns != turns) {
        const QImage picture(_showFrame->pRGB()->data(), _showFrame->width, _showFrame->height,
                             qsizetype(_showFrame->width) * 4, QImage::Format_RGB32);
        _turnedFrame = turned(picture, turns);
        _turnedFrom = _pictureCount;
        _turnedTurns = turns;
    }
    return _turnedFrame;
}

int GLES2View::initGLWithDecodeManager(HXMoviePlayer* manager) {
    _decodeManager = manager;
    _glResetting = false;
    _ratio = 1.0f;
    _colorFormat = kVideoColorFormatRGB;
    return 0;
}

void GLES2View::updateScreenWithFrame(const VideoFrame* frame) {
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
    if (_showFrame->width != frame->width || _showFrame->height != frame->height ||
        dst->size() != src->size() || !dst->data()) {
        if (!dst->allocate(size_t(src->size()))) {
            _showFrame.reset();
            return;
        }
        _showFrame->width = frame->width;
        _showFrame->height = frame->height;
    }
    std::memcpy(dst->data(), src->data(), size_t(src->size()));
    /* The latest picture is shown, whatever its kind (decoding may change kind mid-stream). */
    releasePixelBuffer();
    ++_pictureCount;
    update();
}

/* Planar pictures are not drawn: the screen keeps the last packed picture. */
void GLES2View::renderFrameYUV(const VideoFrame* frame) {}

unsigned GLES2View::AddImageWatermarkWithData(const QByteArray& data, double cx, double cy) {
    tagImgWatermark mark;
    mark.index = _imgWatermarkCount++;
    mark.data = data;
    mark.data.detach();
    mark.cx = cx;
    mark.cy = cy;
    _imgWatermarkList.push_back(std::move(mark));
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
    releasePixelBuffer();
    _converted = QImage();
    _upright = QImage();
    _turnedFrame = QImage();
    _turnedFrom = -1;
    _decodeManager = nullptr;
    update();
}

int GLES2View::quarterTurns(int degrees) {
    const int q = int(std::lround(double(degrees) / 90.0)) % 4;
    return q < 0 ? q + 4 : q;
}

QRectF GLES2View::pictureRect(double a, double W, double H) {
    if (!usableAspect(a)) return QRectF(0, 0, 0, 0);
    const double Hi = truncated(H);
    const double PWc = truncated(a * Hi);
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
    if (x + width > W) x = W - width;
    if (y + height > H) y = H - height;
    return QPointF(x, y);
}

/* The player's aspect is that of the turned picture; without one, the held picture's, turned. */
double GLES2View::effectiveAspect() const {
    const double a = _decodeManager ? _decodeManager->aspect() : 0;
    if (usableAspect(a)) return a;
    double w = 0, h = 0;
    if (_pixelBuffer) {
        w = _pixelBuffer->width;
        h = _pixelBuffer->height;
    } else if (_showFrame) {
        w = _showFrame->width;
        h = _showFrame->height;
    }
    if (w <= 0 || h <= 0) return 0;
    return quarterTurns(angle) % 2 ? h / w : w / h;
}

void GLES2View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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
        const qreal dpr = devicePixelRatioF();
        const QSize size(int(std::lround(pic.width() * dpr)), int(std::lround(pic.height() * dpr)));
        const QImage& picture = convertedPixelBuffer(size, turns);
        const QRect inner = picture.isNull() ? QRect() : pic.toAlignedRect().adjusted(1, 1, -1, -1);
        for (const QRect& r : QRegion(rect()).subtracted(inner))
            painter.fillRect(r, Qt::black);
        if (!picture.isNull()) painter.drawImage(pic, picture);
    } else {
        painter.fillRect(rect(), Qt::black);
        const QImage upright(_showFrame->pRGB()->data(), _showFrame->width, _showFrame->height,
                             qsizetype(_showFrame->width) * 4, QImage::Format_RGB32);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!pic.isEmpty()) painter.drawImage(pic, turns ? turnedShowFrame(turns) : upright);
    }

    for (auto& mark : _imgWatermarkList) {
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
        painter.drawImage(QRectF(at.x(), at.y(), mark.width, mark.height), mark.image);
    }
}
