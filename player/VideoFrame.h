/* Picture records on their way from the media library to the video layer. Main thread only,
 * except makeVideoFrame, which any thread may call. */
#ifndef KIV_PLAYER_VIDEOFRAME_H
#define KIV_PLAYER_VIDEOFRAME_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <QRectF>

#include "MediaPlayer.h"

enum { kVideoColorFormatYUV = 1, kVideoColorFormatRGB = 2 };

/* Largest picture side taken from the media library. */
constexpr int kMaxPictureSide = 16384;

/* One plane of picture bytes. The plane owns data (allocated with new[]) and frees it when it goes,
 * when data is set and size is not 0; whoever frees the bytes early sets data to NULL. */
class ColorPlane {
  public:
    ColorPlane() = default;
    ~ColorPlane();
    ColorPlane(const ColorPlane&) = delete;
    ColorPlane& operator=(const ColorPlane&) = delete;

    int size() const { return _size; }
    unsigned char* data() const { return _data; }
    void setSize(int size) { _size = size; }
    void setData(unsigned char* data) { _data = data; }
    /* Replaces the bytes with n zeroed bytes; false (and empty) when they cannot be allocated. */
    bool allocate(size_t n);
    /* A plane with its own copy of the bytes. */
    std::unique_ptr<ColorPlane> copy() const;

  private:
    int _size = 0;
    unsigned char* _data = nullptr;
};

/* One picture: colorFormat 2 carries pRGB (BGRA rows of width * 4 bytes), 1 carries the three planes. */
class VideoFrame {
  public:
    /* 1 makes three empty planes (pLuma, pChromaB, pChromaR), any other value one (pRGB). */
    explicit VideoFrame(int colorFormat);
    /* A frame without planes. */
    VideoFrame() = default;

    /* A plain frame carrying width, height, pts, pos, serial, aspectRatio and copies of the planar planes. */
    std::unique_ptr<VideoFrame> copy() const;

    ColorPlane* pRGB() const { return _pRGB.get(); }
    ColorPlane* pLuma() const { return _pLuma.get(); }
    ColorPlane* pChromaB() const { return _pChromaB.get(); }
    ColorPlane* pChromaR() const { return _pChromaR.get(); }
    int colorFormat() const { return _colorFormat; }
    int pixelFormat() const { return _pixelFormat; }
    PLAYER_RECT showRect() const { return _showRect; }
    QRectF rect() const { return _rect; }

    int width = 0;
    int height = 0;
    double pts = 0;
    double duration = 0;
    int64_t pos = 0;
    int serial = 0;
    float aspectRatio = 1.0f;
    std::unique_ptr<ColorPlane> _pRGB;
    std::unique_ptr<ColorPlane> _pLuma;
    std::unique_ptr<ColorPlane> _pChromaB;
    std::unique_ptr<ColorPlane> _pChromaR;
    int _colorFormat = 0;
    int angle = 0;
    int _pixelFormat = 0;
    PLAYER_RECT _showRect{};
    QRectF _rect;
};

/* Zeroes length bytes of dst, then copies rows of min(srcStride, width) bytes, dst advancing by the
 * bytes copied and src by srcStride; never writes past length. */
void fillFrameData(const unsigned char* src, unsigned char* dst, size_t length, int srcStride, int width,
                   int rows);

/* Turns one node of the media library into a frame: packed (1000, 1004) or planar (1003) pictures.
 * Null (and a log line) for a node without bytes, with too few bytes for its size, with a size out of
 * range, when memory runs out, or of any other format. */
std::unique_ptr<VideoFrame> makeVideoFrame(const PLAYER_VIDEO_FRAME& node);

#endif
