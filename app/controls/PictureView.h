// A view that shows one picture, scaled by its scaling rule and centred: the picture view the
// controls build on. Its own enabled flag never disables the Qt widget. Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class PictureView : public QWidget {
    Q_OBJECT
  public:
    // Scaling rules, numbered as the platform numbers them.
    enum ImageScaling {
        ImageScaleProportionallyDown = 0,
        ImageScaleAxesIndependently = 1,
        ImageScaleNone = 2,
        ImageScaleProportionallyUpOrDown = 3,
    };

    explicit PictureView(QWidget* parent = nullptr);

    QImage image() const { return _image; }
    void setImage(const QImage& image);
    int imageScaling() const { return _imageScaling; }
    void setImageScaling(int scaling);
    bool controlEnabled() const { return _controlEnabled; }
    void setControlEnabled(bool enabled);
    // Layer corner radius: rounds and clips what the view draws.
    double layerCornerRadius() const { return _layerCornerRadius; }
    void setLayerCornerRadius(double radius);

    // The size of a picture in points.
    static QSizeF pointSize(const QImage& image);

  protected:
    void paintEvent(QPaintEvent*) override;
    // Draws the picture by the scaling rule; the painter is already clipped to the rounded bounds.
    virtual void drawBase(QPainter& painter);

  private:
    QImage _image;
    int _imageScaling = ImageScaleProportionallyDown;
    bool _controlEnabled = true;
    double _layerCornerRadius = 0;
};
