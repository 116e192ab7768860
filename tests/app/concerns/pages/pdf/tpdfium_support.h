// Shared by the adapter's tests: a loaded test document, calls through the tables, and pixel helpers.
#pragma once

#include "TPDFium.h"
#include "pdf_fixture.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

// Every test starts with the test document loaded in `doc` and ends with no interface left alive.
class PdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        baseline_ = TPDFiumLiveObjects();
        bytes_ = pdffixture::makeTestPdf();
        ASSERT_EQ(createTPDFium(kTPDFiumVersion, &doc), 0);
        ASSERT_EQ((*doc)->LoadMemDocument(doc, bytes_.constData(), int(bytes_.size()), nullptr), 0);
    }
    void TearDown() override {
        if (doc) (*doc)->Release(doc);
        EXPECT_EQ(TPDFiumLiveObjects(), baseline_) << "interfaces left alive";
    }

    TPDFiumPageRef loadPage(int index) {
        TPDFiumPageRef page = nullptr;
        EXPECT_EQ((*doc)->LoadPage(doc, index, &page), 0);
        return page;
    }

    // Renders through the adapter and copies the bitmap out; null when the render failed.
    static QImage render(TPDFiumPageRef page, TPDFiumRect pageRect, TPDFiumRect clip, int rotation = 0,
                         int flags = 0) {
        TPDFiumBitmapRef bitmap = nullptr;
        if ((*page)->RenderToBitmap(page, &pageRect, &clip, rotation, flags, &bitmap) != 1) {
            EXPECT_EQ(bitmap, nullptr);
            return QImage();
        }
        TPDFiumBitmapInfo info{};
        EXPECT_EQ((*bitmap)->GetInfo(bitmap, &info), 1);
        EXPECT_EQ(info.format, kTPDFiumBitmapBGRx);
        EXPECT_EQ(info.stride, 4 * info.width);
        QImage image = QImage(static_cast<const uchar*>(info.buffer), info.width, info.height, info.stride,
                              QImage::Format_RGB32)
                           .copy();
        (*bitmap)->Release(bitmap);
        return image;
    }

    QByteArray bytes_;
    TPDFiumRef doc = nullptr;
    int baseline_ = 0;
};

// Where a rectangle given in points on the unrotated page lands on a device of `width` x `height`
// pixels when the page is turned by `quarter` quarter turns clockwise.
inline QRectF deviceRect(const QRectF& points, int quarter, double width, double height) {
    const bool odd = quarter % 2 != 0;
    const double uw = odd ? height : width, uh = odd ? width : height;
    const double sx = uw / pdffixture::kPageWidth, sy = uh / pdffixture::kPageHeight;
    const QRectF u(points.left() * sx, points.top() * sy, points.width() * sx, points.height() * sy);
    auto turn = [&](QPointF p) -> QPointF {
        switch (quarter) {
        case 1:
            return {uh - p.y(), p.x()};
        case 2:
            return {uw - p.x(), uh - p.y()};
        case 3:
            return {p.y(), uw - p.x()};
        }
        return p;
    };
    return QRectF(turn(u.topLeft()), turn(u.bottomRight())).normalized();
}

inline bool isBlack(QRgb p) {
    return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40;
}
inline bool isWhite(QRgb p) {
    return qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) > 215;
}

// The rectangle is black a few pixels inside its edges and white a few pixels outside them.
inline void expectBlackRect(const QImage& image, const QRectF& r, const char* what) {
    constexpr double m = 3;
    const QPointF c = r.center();
    const QPointF inside[] = {{r.left() + m, r.top() + m},
                              {r.right() - m, r.top() + m},
                              {r.left() + m, r.bottom() - m},
                              {r.right() - m, r.bottom() - m},
                              c};
    for (const QPointF& p : inside)
        EXPECT_TRUE(isBlack(image.pixel(p.toPoint()))) << what << " inside at " << p.x() << "," << p.y();
    const QPointF outside[] = {
        {r.left() - m, c.y()}, {r.right() + m, c.y()}, {c.x(), r.top() - m}, {c.x(), r.bottom() + m}};
    for (const QPointF& p : outside) {
        if (image.rect().contains(p.toPoint())) {
            EXPECT_TRUE(isWhite(image.pixel(p.toPoint()))) << what << " outside at " << p.x() << "," << p.y();
        }
    }
}

inline QString utf16(const unsigned short* text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
}
