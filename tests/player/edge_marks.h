/* Pictures whose top rows are red and whose left columns below them are green (the rest blue), and where
 * those colours must land in a drawn view once the picture is turned clockwise. */
#ifndef KIV_TESTS_EDGE_MARKS_H
#define KIV_TESTS_EDGE_MARKS_H

#include <array>
#include <cstdlib>
#include <string>

#include <QColor>
#include <QImage>
#include <QRectF>

namespace edgemarks {

enum Colour { Red, Green, Blue, Black, Other };

inline const char* name(Colour c) {
    static const char* names[] = {"red", "green", "blue", "black", "other"};
    return names[c];
}

inline Colour classify(const QColor& c) {
    auto is = [&](int r, int g, int b) {
        return std::abs(c.red() - r) < 70 && std::abs(c.green() - g) < 70 && std::abs(c.blue() - b) < 70;
    };
    if (is(255, 0, 0)) return Red;
    if (is(0, 255, 0)) return Green;
    if (is(0, 0, 255)) return Blue;
    if (is(0, 0, 0)) return Black;
    return Other;
}

/* Colours near the top, right, bottom and left edges of the shown picture (the middle of each edge,
 * inset a little), for a picture turned clockwise by rotation degrees. */
inline std::array<Colour, 4> expectedEdges(int rotation) {
    const std::array<Colour, 4> upright{Red, Blue, Blue, Green};
    std::array<Colour, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[size_t((i + rotation / 90) % 4)] = upright[size_t(i)];
    return out;
}

inline std::array<Colour, 4> edgesOf(const QImage& shot, const QRectF& picture, int inset = 8) {
    const QPointF c = picture.center();
    const QPointF points[] = {{c.x(), picture.top() + inset},
                              {picture.right() - inset, c.y()},
                              {c.x(), picture.bottom() - inset},
                              {picture.left() + inset, c.y()}};
    std::array<Colour, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = classify(shot.pixelColor(points[i].toPoint()));
    return out;
}

inline std::string describe(const std::array<Colour, 4>& e) {
    return std::string("top ") + name(e[0]) + ", right " + name(e[1]) + ", bottom " + name(e[2]) + ", left " +
           name(e[3]);
}

/* A width x height BGRA picture with the marks: the top eighth of rows red, the left eighth of the
 * columns below green, the rest blue. */
inline QImage bgra(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (y < height / 8)
                image.setPixelColor(x, y, Qt::red);
            else if (x < width / 8)
                image.setPixelColor(x, y, Qt::green);
    return image;
}

} // namespace edgemarks

#endif
