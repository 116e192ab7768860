/*
 * Turns pictures handed over by the media library into VideoFrame records whose planes own their
 * bytes. makeVideoFrame checks the pixel format and the picture size first. It then calls
 * makePacked, which copies a four-bytes-per-pixel picture into the single pRGB plane, or
 * makePlanar, which splits a 4:2:0 buffer into a luma plane and two chroma planes through
 * fillFrameData. Both end with takeGeometry, which copies the display rectangle, size and angle
 * from the node. ColorPlane::allocate hands out zeroed storage, so plane bytes that no copied row
 * reaches stay 0.
 */
#include "VideoFrame.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Log.h"

ColorPlane::~ColorPlane() {
    if (_data && _size != 0) delete[] _data;
}

// Frees the old bytes before anything else, so a failed call leaves the plane empty rather than
// holding stale data. A request of 0 succeeds with an empty plane, and one above INT32_MAX fails
// because _size is an int.
bool ColorPlane::allocate(size_t n) {
    if (_data && _size != 0) delete[] _data;
    _data = nullptr;
    _size = 0;
    if (n == 0 || n > static_cast<size_t>(INT32_MAX)) return n == 0;
    _data = new (std::nothrow) unsigned char[n]();
    if (!_data) return false;
    _size = static_cast<int>(n);
    return true;
}

// An empty source, or a failed allocation, gives back an empty plane rather than null.
std::unique_ptr<ColorPlane> ColorPlane::copy() const {
    auto plane = std::make_unique<ColorPlane>();
    if (_data && _size > 0 && plane->allocate(static_cast<size_t>(_size)))
        std::memcpy(plane->data(), _data, static_cast<size_t>(_size));
    return plane;
}

VideoFrame::VideoFrame(int colorFormat) : _colorFormat(colorFormat) {
    if (colorFormat == kVideoColorFormatYUV) {
        _pLuma = std::make_unique<ColorPlane>();
        _pChromaB = std::make_unique<ColorPlane>();
        _pChromaR = std::make_unique<ColorPlane>();
    } else {
        _pRGB = std::make_unique<ColorPlane>();
    }
}

std::unique_ptr<VideoFrame> VideoFrame::copy() const {
    auto frame = std::make_unique<VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->pts = pts;
    frame->pos = pos;
    frame->serial = serial;
    frame->aspectRatio = aspectRatio;
    if (_pLuma) frame->_pLuma = _pLuma->copy();
    if (_pChromaB) frame->_pChromaB = _pChromaB->copy();
    if (_pChromaR) frame->_pChromaR = _pChromaR->copy();
    return frame;
}

// Example: with length 10, srcStride 6, width 4 and rows 3, each row copies 4 bytes; the third row
// would end at 12, so the loop stops after 8 bytes and bytes 8..9 stay zero.
void fillFrameData(const unsigned char* src, unsigned char* dst, size_t length, int srcStride, int width,
                   int rows) {
    std::memset(dst, 0, length);
    if (srcStride <= 0 || width <= 0 || rows <= 0) return;
    const size_t row = static_cast<size_t>(std::min(srcStride, width));
    size_t written = 0;
    for (int i = 0; i < rows && written + row <= length; ++i) {
        std::memcpy(dst + written, src, row);
        written += row;
        src += srcStride;
    }
}

namespace {

void takeGeometry(VideoFrame& frame, const PLAYER_VIDEO_FRAME& node) {
    frame._showRect = node.rtShow;
    // The right-minus-left and bottom-minus-top differences are taken in double, so extreme int
    // coordinates cannot overflow.
    frame._rect = QRectF(node.rtShow.left, node.rtShow.top, double(node.rtShow.right) - node.rtShow.left,
                         double(node.rtShow.bottom) - node.rtShow.top);
    frame.width = node.width;
    frame.height = node.height;
    frame.angle = node.angle;
}

std::unique_ptr<VideoFrame> makePacked(const PLAYER_VIDEO_FRAME& node) {
    // makeVideoFrame has already capped each side at kMaxPictureSide, so n is at most 16384 *
    // 16384 * 4 = 2^30.
    const size_t n = size_t(node.width) * size_t(node.height) * 4;
    if (!node.buff || node.size < 0 || size_t(node.size) < n) {
        PLAYER_LOG("frame error!");
        return nullptr;
    }
    auto frame = std::unique_ptr<VideoFrame>(new (std::nothrow) VideoFrame(kVideoColorFormatRGB));
    if (!frame) {
        PLAYER_LOG("vidFrame error!");
        return nullptr;
    }
    frame->aspectRatio = 1.0f;
    if (!frame->pRGB()->allocate(n)) {
        PLAYER_LOG("malloc error!");
        return nullptr;
    }
    std::memcpy(frame->pRGB()->data(), node.buff, n);
    takeGeometry(*frame, node);
    frame->_pixelFormat = node.pix_fmt;
    return frame;
}

std::unique_ptr<VideoFrame> makePlanar(const PLAYER_VIDEO_FRAME& node) {
    if (!node.buff) {
        PLAYER_LOG("frame error!");
        return nullptr;
    }
    const size_t w = size_t(node.width), h = size_t(node.height);
    const size_t luma = w * h;
    // Example: a 4 x 2 picture needs 12 bytes: 8 of luma, then 2 of Cb starting at luma and 2 of
    // Cr starting at luma + luma / 4.
    if (node.size < 0 || size_t(node.size) < luma * 3 / 2) {
        PLAYER_LOG("decode error!");
        return nullptr;
    }
    auto frame = std::unique_ptr<VideoFrame>(new (std::nothrow) VideoFrame(kVideoColorFormatYUV));
    if (!frame) {
        PLAYER_LOG("vidFrame error!");
        return nullptr;
    }
    frame->aspectRatio = 1.0f;
    if (!frame->pLuma()->allocate(luma) || !frame->pChromaB()->allocate(luma / 2) ||
        !frame->pChromaR()->allocate(luma / 2)) {
        PLAYER_LOG("malloc error!");
        return nullptr;
    }
    const auto* src = static_cast<const unsigned char*>(node.buff);
    // Odd sides round down, so a 5 x 3 picture copies chroma rows of 2 bytes and only 1 chroma
    // row.
    const int cw = node.width / 2, ch = node.height / 2;
    fillFrameData(src, frame->pLuma()->data(), luma, node.width, node.width, node.height);
    fillFrameData(src + luma, frame->pChromaB()->data(), luma / 2, cw, cw, ch);
    fillFrameData(src + luma + luma / 4, frame->pChromaR()->data(), luma / 2, cw, cw, ch);
    takeGeometry(*frame, node);
    return frame;
}

} // namespace

std::unique_ptr<VideoFrame> makeVideoFrame(const PLAYER_VIDEO_FRAME& node) {
    const bool packed = node.pix_fmt == PIX_FMT_RGB32 || node.pix_fmt == PIX_FMT_RGB32_ALT;
    if (!packed && node.pix_fmt != PIX_FMT_YUV420P) return nullptr;
    // Checked before the size arithmetic in makePacked and makePlanar, which relies on these
    // bounds.
    if (node.width <= 0 || node.height <= 0 || node.width > kMaxPictureSide ||
        node.height > kMaxPictureSide) {
        PLAYER_LOG("frame error!");
        return nullptr;
    }
    return packed ? makePacked(node) : makePlanar(node);
}
