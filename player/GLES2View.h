/* The video layer: a widget that paints black, then the current picture letterboxed to the player's
 * aspect ratio, then the picture watermarks. Main thread only. */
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

#include "VideoFrame.h"

class HXMoviePlayer;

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

    /* Stores the owning player (not owned; null drops it). Answers 0. */
    int initGLWithDecodeManager(HXMoviePlayer* manager);

    /* Takes a picture from the hand-over; the layer keeps its own copy of packed pictures. */
    void updateScreenWithFrame(const VideoFrame* frame);
    void renderFrameToTexture(const VideoFrame* frame);
    void renderFrameRGB(const VideoFrame* frame);
    void renderFrameYUV(const VideoFrame* frame);
    /* Run after each polling step; drawing follows Qt's own update cycle. */
    void displayRenderView() {}

    unsigned AddImageWatermarkWithData(const QByteArray& data, double cx, double cy);
    unsigned AddImageWatermark(const QString& path, double cx, double cy);
    void UpdateImageWatermarkPos(unsigned index, double cx, double cy);
    void ClearWatermark();

    /* Drops the picture and the player; the layer then shows black. */
    void shutdown();

    const VideoFrame* showFrame() const { return _showFrame.get(); }
    int colorFormat() const { return _colorFormat; }
    const std::vector<tagImgWatermark>& watermarks() const { return _imgWatermarkList; }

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

    std::unique_ptr<VideoFrame> _showFrame;
    std::vector<tagImgWatermark> _imgWatermarkList;
    unsigned _imgWatermarkCount = 0;
    HXMoviePlayer* _decodeManager = nullptr;
    bool _glResetting = false;
    float _ratio = 1.0f;
    int angle = 0;
    int _colorFormat = kVideoColorFormatRGB;
};

#endif
