/*
 * Test helpers that build inputs for the presentation tests: encrypted packages through the
 * package writer, PNG, JPEG and PDF bytes, and pictures marked so their orientation can be read
 * back. edgeMarkedPicture and edgeColours work as a pair, and orientedJpeg stores a picture so
 * that a viewer honouring its EXIF tag shows it upright. drain lets queued Qt events run before a
 * test checks state.
 */
#include "present_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

#include "writer.h"

QString writeTestPackage(const QString& path, const std::vector<PackageItem>& items, const QString& password,
                         const NDF_PLAYER_CONFIG* config, uint32_t iterations) {
    // A null config leaves the plan's default configuration in place; each item is copied field by
    // field into the writer's own plan.
    hxk::PackagePlan plan;
    if (config) plan.config = *config;
    plan.password = password.toStdString();
    plan.iterations = iterations;
    for (const PackageItem& i : items) {
        hxk::ItemPlan item;
        item.name = i.name.toStdString();
        item.bytes.assign(i.bytes.begin(), i.bytes.end());
        item.type = i.type;
        item.blockSize = i.block;
        item.advertiseBlockSize = i.chunked;
        plan.items.push_back(item);
    }
    // The writer reports failure as a non-empty message. EXPECT_EQ records it without stopping the
    // test, so callers get an empty QString and must check it.
    const std::string error = hxk::writePackage(plan, path.toStdString());
    EXPECT_EQ(error, "");
    return error.empty() ? path : QString();
}

QByteArray pngBytes(int width, int height, const QColor& color) {
    // An alpha format lets a transparent colour survive into the PNG.
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

void drain() {
    // A single pass runs only the events already queued, while the repeated passes also run events
    // those handlers post, up to twenty rounds deep.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

void writePicture(const QString& path, int width, int height, const char* color) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(QColor(color));
    EXPECT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

QImage edgeMarkedPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter p(&img);
    // Red covers the top eighth and green the left eighth below it, so each rotation or mirror
    // moves the colours to a different set of edges.
    p.fillRect(QRect(0, 0, width, height / 8), Qt::red);
    p.fillRect(QRect(0, height / 8, width / 8, height - height / 8), Qt::green);
    return img;
}

std::string edgeColours(const QImage& picture) {
    auto name = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        auto is = [&](int r, int g, int b) {
            // A tolerance of 70 per channel absorbs JPEG and scaling noise near the sampled
            // points.
            return std::abs(c.red() - r) < 70 && std::abs(c.green() - g) < 70 && std::abs(c.blue() - b) < 70;
        };
        return is(255, 0, 0) ? "red" : is(0, 255, 0) ? "green" : is(0, 0, 255) ? "blue" : "other";
    };
    // The samples sit in from each edge by at least 2 pixels. For 256×256, in is 8 and the samples
    // are (128,8), (247,128), (128,247) and (8,128), so edgeMarkedPicture(256,256) reads "red blue
    // blue green".
    const int w = picture.width(), h = picture.height(), in = std::max(2, std::min(w, h) / 32);
    return std::string(name(w / 2, in)) + " " + name(w - 1 - in, h / 2) + " " + name(w / 2, h - 1 - in) +
           " " + name(in, h / 2);
}

QByteArray orientedJpeg(const QImage& upright, int orientation) {
    // What the tag does to the stored pixels (EXIF): 2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter
    // turn clockwise, 7 transverse, 8 quarter turn counterclockwise. The stored pixels are upright undone:
    // every one of these undoes itself but 6 and 8, which undo each other.
    auto apply = [](const QImage& img, int o) {
        const QImage cw = img.transformed(QTransform().rotate(90));
        switch (o) {
        case 2:
            return img.mirrored(true, false);
        case 3:
            return img.transformed(QTransform().rotate(180));
        case 4:
            return img.mirrored(false, true);
        case 5:
            return cw.mirrored(true, false);
        case 6:
            return cw;
        case 7:
            return cw.mirrored(false, true);
        case 8:
            return img.transformed(QTransform().rotate(270));
        default:
            return img;
        }
    };
    // Storing the inverse transform lets the tag restore the picture. For tag 6 the pixels get
    // case 8's 270-degree turn, which a viewer's clockwise quarter turn undoes.
    const QImage stored = apply(upright, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // An empty array signals that encoding failed.
    if (!stored.save(&buffer, "JPEG", 100)) return {};
    // APP1 "Exif": a big-endian TIFF header and one directory entry, Orientation (0x0112, SHORT, 1 value).
    const unsigned char o = static_cast<unsigned char>(orientation);
    const unsigned char app1[] = {
        0xFF, 0xE1, 0,   34,              // marker and length
        'E',  'x',  'i', 'f', 0, 0,       // identifier
        'M',  'M',  0,   42,  0, 0, 0, 8, // TIFF header, the directory at 8
        0,    1,                          // one entry
        0x01, 0x12, 0,   3,   0, 0, 0, 1, // Orientation, SHORT, one value
        0,    o,    0,   0,               // the value
        0,    0,    0,   0,               // no further directory
    };
    jpeg.insert(2, reinterpret_cast<const char*>(app1),
                qsizetype(sizeof app1)); // after the start-of-image marker
    return jpeg;
}

QByteArray pdfBytes(int pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one PDF point, so the rectangle and text positions are in
    // points.
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with one page, so a new page is added only before the second and later
        // ones.
        if (i) writer.newPage();
        p.fillRect(QRect(50, 50, 200, 100), Qt::black);
        p.drawText(QPoint(60, 300), QString("Page %1").arg(i + 1));
    }
    // Ending the painter finishes the document before the buffer is returned.
    p.end();
    return out;
}
