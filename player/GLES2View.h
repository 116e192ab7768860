/* The video layer: a widget that paints black, then the current picture letterboxed to the aspect ratio
 * the player hands it, turned clockwise by the picture's angle, then the picture watermarks. The current
 * picture is the latest packed one or the latest hardware (NV12) one, whichever came last; a hardware picture
 * is converted to RGB once per picture and size, at the size it is drawn, by the layer's converter thread
 * (PictureConverter.h): the layer repaints when the conversion is ready. Main thread only. */
#ifndef KIV_PLAYER_GLES2VIEW_H
#define KIV_PLAYER_GLES2VIEW_H

#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "HWCoder.h"
#include "VideoFrame.h"

class PictureConverter;

/* One picture watermark; the layer owns it. */
struct tagImgWatermark {
    unsigned index = 0;
    QString path;    /* image file, or empty */
    QByteArray data; /* the layer's own copy of the image bytes, or empty */
    double cx = 0;
    double cy = 0;
    int width = 0; /* pixel size, 0 until the image was read */
    int height = 0;
    QImage image;
};

class GLES2View : public QWidget {
  public:
    /* frame: the layer's rectangle inside its parent. */
    GLES2View(const QRectF& frame, QWidget* parent);
    ~GLES2View() override;

    /* The aspect ratio (width / height) the picture is letterboxed to: the owning player's, handed over
     * whenever it changes; 0 (as at first, and after shutdown) letterboxes to the held picture's own. */
    void setAspect(double aspect);

    /* Takes a picture from the hand-over; the layer keeps its own copy of packed pictures. */
    void updateScreenWithFrame(const VideoFrame* frame);
    void renderFrameToTexture(const VideoFrame* frame);
    void renderFrameRGB(const VideoFrame* frame);
    void renderFrameYUV(const VideoFrame* frame);
    /* Holds a reference of picture (replacing the one held) and draws it from now on, turned clockwise
     * by angle degrees. */
    void renderPixelBuffer(HW_PICTURE* picture, int angle);
    /* Run after each polling step; drawing follows Qt's own update cycle. */
    void displayRenderView() {}

    unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy);
    unsigned AddImageWatermark(const QString& path, double cx, double cy);
    void UpdateImageWatermarkPos(unsigned index, double cx, double cy);
    void ClearWatermark();

    /* Drops the picture and the aspect; the layer then shows black. */
    void shutdown();

    const VideoFrame* showFrame() const { return _showFrame.get(); }
    const HW_PICTURE* pixelBuffer() const { return _pixelBuffer; }
    /* Pictures taken so far, packed and hardware (for measuring). */
    int64_t pictureCount() const { return _pictureCount; }
    /* Pictures painted at least once so far (for measuring). */
    int64_t shownCount() const { return _shownCount; }
    int colorFormat() const { return _colorFormat; }
    const std::vector<tagImgWatermark>& watermarks() const { return _imgWatermarkList; }

    /* An angle in degrees as clockwise quarter turns, 0 to 3 (the nearest one). */
    static int quarterTurns(int angle);
    /* The letterboxed picture rectangle for aspect a in a W x H layer (truncating arithmetic). */
    static QRectF pictureRect(double a, double W, double H);
    /* Top-left of a width x height watermark at (cx, cy) against picture rectangle pic in a W x H layer:
     * 0..1 is a fraction of the picture, above 1 pixels from its left/top edge, negative pixels from its
     * right/bottom edge; pulled back inside the right and bottom of the layer. */
    static QPointF watermarkPosition(const QRectF& pic, double W, double H, double cx, double cy, int width,
                                     int height);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double effectiveAspect() const;
    void releasePixelBuffer();
    /* The held hardware picture as RGB of size, turned by turns quarter turns: the converter's result, or,
     * when it has none for it yet, waited for. */
    const QImage& convertedPixelBuffer(const QSize& size, int turns);
    /* The device size of the picture rectangle: what a hardware picture is converted to. */
    QSize drawnSize() const;
    PictureConverter& converter();
    /* The held packed picture turned by turns quarter turns (made once per picture and turn). */
    const QImage& turnedShowFrame(int turns);

    std::unique_ptr<VideoFrame> _showFrame;
    std::vector<tagImgWatermark> _imgWatermarkList;
    unsigned _imgWatermarkCount = 0;
    double _aspect = 0;
    bool _glResetting = false;
    float _ratio = 1.0f;
    int angle = 0;
    int _colorFormat = kVideoColorFormatRGB;
    HW_PICTURE* _pixelBuffer = nullptr; /* one reference held */
    int64_t _pixelSerial = -1;          /* _pictureCount when _pixelBuffer was taken */
    int64_t _paintedSerial = -1;        /* the hardware picture painted last */
    int64_t _unseenSerial = -1;         /* while set, a paint shows this converted picture */
    std::unique_ptr<PictureConverter> _converter;
    QImage
        _converted; /* picture _convertedSerial as RGB of _convertedSize and _convertedTurns; null: failed */
    int64_t _convertedSerial = -1;
    QSize _convertedSize;
    int _convertedTurns = 0;
    QImage _turnedFrame; /* _showFrame turned, for the picture _turnedFrom and _turnedTurns */
    int64_t _turnedFrom = -1;
    int _turnedTurns = 0;
    int64_t _pictureCount = 0;
    int64_t _shownCount = 0;
    int64_t _lastShown = -1; /* the picture (its _pictureCount) painted last */
};

#endif
