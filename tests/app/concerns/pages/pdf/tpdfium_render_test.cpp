// RenderToBitmap: format, placement, rotation, clips and sizes from the caller.
#include "tpdfium_support.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <climits>

using pdffixture::kBlackRect;

// The device sizes are twice the point sizes. The effective turn is `(page + rotation) % 4`: for
// example, page 1 at rotation 1 makes two quarter turns and comes back to 600 x 800.
TEST_F(PdfTest, RendersTheWholePageInEachRotation) {
    // Page 0 is upright, page 1 carries /Rotate 90, which adds a quarter turn to the one asked for.
    const struct {
        int page;
        int rotation;
        int width, height;
    } cases[] = {
        {0, 0, 600, 800}, {0, 1, 600, 800}, {0, 2, 600, 800}, {0, 3, 600, 800},
        {1, 0, 800, 600}, {1, 1, 600, 800}, {1, 2, 800, 600}, {1, 3, 600, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " rotation " << c.rotation);
        TPDFiumPageRef page = loadPage(c.page);
        const QImage image = render(page, {0, 0, c.width, c.height}, {0, 0, c.width, c.height}, c.rotation);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        // deviceRect scales the rectangle's points to the device size and then turns it by the
        // effective quarter turns.
        expectBlackRect(image, deviceRect(kBlackRect, (c.page + c.rotation) % 4, c.width, c.height), "rect");
        // Corners carry nothing on either page.
        for (QPoint p : {QPoint(2, 2), QPoint(c.width - 3, 2), QPoint(2, c.height - 3),
                         QPoint(c.width - 3, c.height - 3)})
            EXPECT_TRUE(isWhite(image.pixel(p))) << p.x() << "," << p.y();
        (*page)->Release(page);
    }
}

TEST_F(PdfTest, BitmapIsBGRxWithStrideFourTimesTheWidth) {
    TPDFiumPageRef page = loadPage(0);
    TPDFiumRect r{0, 0, 600, 800};
    TPDFiumBitmapRef bitmap = nullptr;
    // The bitmap is kept after its page and document are released, and is read afterwards.
    ASSERT_EQ((*page)->RenderToBitmap(page, &r, &r, 0, 0, &bitmap), 1);
    (*page)->Release(page);
    (*doc)->Release(doc);
    doc = nullptr;
    // The bitmap holds nothing: it outlives its page and document.
    TPDFiumBitmapInfo info{};
    EXPECT_EQ((*bitmap)->GetInfo(bitmap, nullptr), 0);
    EXPECT_EQ((*bitmap)->Reserved(bitmap), 1);
    // With a real pointer GetInfo answers 1, where null answered 0.
    ASSERT_EQ((*bitmap)->GetInfo(bitmap, &info), 1);
    EXPECT_EQ(info.format, 3);
    EXPECT_EQ(info.width, 600);
    EXPECT_EQ(info.height, 800);
    // The stride is 4 bytes per pixel with no padding: 600 * 4 = 2400.
    EXPECT_EQ(info.stride, 2400);
    const auto* bytes = static_cast<const unsigned char*>(info.buffer);
    // A pixel's address is its row times the stride plus 4 bytes per column, and byte 0 is blue.
    auto pixel = [&](int x, int y) { return bytes + y * info.stride + x * 4; };
    // White paper: B, G, R all 255.
    EXPECT_EQ(pixel(5, 5)[0], 255);
    EXPECT_EQ(pixel(5, 5)[1], 255);
    EXPECT_EQ(pixel(5, 5)[2], 255);
    // The red rectangle (200..260, 300..360 points, doubled) is B 0, G 0, R 255 in that order.
    EXPECT_LT(pixel(460, 660)[0], 10);
    EXPECT_LT(pixel(460, 660)[1], 10);
    EXPECT_GT(pixel(460, 660)[2], 245);
    // Rows go top-down: the black rectangle is near the top (y 120..280), not the bottom.
    EXPECT_LT(pixel(200, 200)[0], 10);
    // If rows ran bottom-up, the black rectangle would appear at y 600 instead of y 200.
    EXPECT_EQ(pixel(200, 800 - 200)[0], 255);
    EXPECT_EQ((*bitmap)->Release(bitmap), 0);
}

// Edges and glyphs are partly transparent in Qt PDF's picture: over white they are what QPainter makes.
TEST_F(PdfTest, ThePageIsDrawnOverOpaqueWhite) {
    QBuffer buffer(&bytes_);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    QImage expected(600, 800, QImage::Format_RGB32);
    expected.fill(Qt::white);
    // The Qt PDF picture is painted with QPainter onto an opaque white RGB32 image, giving the
    // reference each pixel is compared against.
    QPainter(&expected).drawImage(0, 0, pdf.render(0, QSize(600, 800)));

    TPDFiumPageRef page = loadPage(0);
    const QImage image = render(page, {0, 0, 600, 800}, {0, 0, 600, 800});
    (*page)->Release(page);
    int worst = 0, partial = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 600; ++x) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
            // Mid-grey pixels are counted so that the check below proves antialiased edges were
            // part of the comparison, not only flat colour.
            partial += qGray(a) > 20 && qGray(a) < 235;
        }
    // Every channel must be within 1 of the reference.
    EXPECT_LE(worst, 1);
    EXPECT_GT(partial, 100) << "antialiased pixels were compared";
}

// The clip is rendered on its own and matches the same part of the whole page. Glyph edges are left
// out: a turned clip is rendered upright and turned, where the whole page has its glyphs drawn turned.
TEST_F(PdfTest, AClipRendersJustThatPartOfThePage) {
    // A band in points around the text line, whose pixels are compared by ink count rather than
    // one by one.
    const QRectF textBand(pdffixture::kTextLeft - 5, pdffixture::kTextBaseline - 20, 170, 28);
    const TPDFiumRect clips[] = {
        {250, 150, 450, 500}, {0, 0, 300, 300}, {300, 300, 600, 600}, {90, 110, 310, 290}};
    for (int pageIndex : {0, 1}) {
        TPDFiumPageRef page = loadPage(pageIndex);
        for (int rotation = 0; rotation < 4; ++rotation) {
            // The device is 800 x 600 for an odd effective turn and 600 x 800 otherwise. The sum
            // of the two sides is always 1400.
            const int w = (pageIndex + rotation) % 2 ? 800 : 600, h = 1400 - w;
            const QImage full = render(page, {0, 0, w, h}, {0, 0, w, h}, rotation);
            const QRectF text = deviceRect(textBand, (pageIndex + rotation) % 4, w, h);
            for (const TPDFiumRect& clip : clips) {
                SCOPED_TRACE(testing::Message() << "page " << pageIndex << " rotation " << rotation
                                                << " clip " << clip.left << "," << clip.top);
                const QImage part = render(page, {0, 0, w, h}, clip, rotation);
                ASSERT_EQ(part.size(), QSize(clip.right - clip.left, clip.bottom - clip.top));
                int differing = 0, inkPart = 0, inkFull = 0;
                for (int y = 0; y < part.height(); ++y)
                    for (int x = 0; x < part.width(); ++x) {
                        // Pixel (x, y) of the clip is pixel (x + left, y + top) of the whole page.
                        const QRgb a = part.pixel(x, y), b = full.pixel(x + clip.left, y + clip.top);
                        if (text.contains(QPointF(x + clip.left, y + clip.top))) {
                            inkPart += qGray(a) < 128, inkFull += qGray(b) < 128;
                            continue;
                        }
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b))});
                        // Outside the text band, a channel difference above 48 counts as a
                        // mismatch.
                        differing += d > 48;
                    }
                EXPECT_EQ(differing, 0);
                // Dark pixel counts in the band must agree within a fifth plus 5.
                EXPECT_NEAR(inkPart, inkFull, inkFull / 5 + 5) << "the same text";
            }
        }
        (*page)->Release(page);
    }
}

TEST_F(PdfTest, ThePageRectanglePlacesThePageInsideTheClip) {
    TPDFiumPageRef page = loadPage(0);
    // The page sits at (50, 50) in a 700 x 900 clip, so the black rectangle moves by 50 on both
    // axes and the margins stay white.
    const QImage image = render(page, {50, 50, 650, 850}, {0, 0, 700, 900});
    ASSERT_EQ(image.size(), QSize(700, 900));
    expectBlackRect(image, deviceRect(kBlackRect, 0, 600, 800).translated(50, 50), "shifted rect");
    for (QPoint p : {QPoint(20, 20), QPoint(680, 880), QPoint(660, 400), QPoint(300, 870)})
        EXPECT_TRUE(isWhite(image.pixel(p))) << "margin " << p.x() << "," << p.y();
    // A clip wholly beside the page is plain white.
    const QImage beside = render(page, {0, 0, 600, 800}, {700, 0, 760, 50});
    ASSERT_EQ(beside.size(), QSize(60, 50));
    EXPECT_TRUE(isWhite(beside.pixel(30, 25)));
    (*page)->Release(page);
}

TEST_F(PdfTest, RenderFlagsMapToQtPdf) {
    TPDFiumPageRef page = loadPage(0);
    const QPoint red(460, 660);
    const QRgb colour = render(page, {0, 0, 600, 800}, {0, 0, 600, 800}).pixel(red);
    EXPECT_GT(qRed(colour), 245);
    EXPECT_LT(qGreen(colour), 10);
    // With the grayscale flag, the red pixel comes out with three equal channels.
    const QRgb grey = render(page, {0, 0, 600, 800}, {0, 0, 600, 800}, 0, kTPDFiumRenderGrayscale).pixel(red);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    (*page)->Release(page);
}

TEST_F(PdfTest, SizesFromTheCallerThatCannotBeRenderedAnswerFailure) {
    TPDFiumPageRef page = loadPage(0);
    const TPDFiumRect fine{0, 0, 600, 800};
    // Each bad size answers 0 and leaves the out slot null.
    const struct {
        const char* name;
        TPDFiumRect page, clip;
    } cases[] = {
        {"negative clip", fine, {100, 100, 50, 200}},
        {"empty clip", fine, {100, 100, 100, 200}},
        {"clip over 64 megapixels", fine, {0, 0, 10000, 10000}},
        {"clip spanning the int range", fine, {INT_MIN, 0, INT_MAX, 2}},
        {"negative page", {600, 800, 0, 0}, fine},
        {"page spanning the int range", {INT_MIN, 0, INT_MAX, 800}, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        TPDFiumBitmapRef bitmap = nullptr;
        EXPECT_EQ((*page)->RenderToBitmap(page, &c.page, &c.clip, 0, 0, &bitmap), 0) << c.name;
        EXPECT_EQ(bitmap, nullptr) << c.name;
    }
    TPDFiumBitmapRef bitmap = nullptr;
    // A null page rectangle, clip or out pointer each answers 0.
    EXPECT_EQ((*page)->RenderToBitmap(page, nullptr, &fine, 0, 0, &bitmap), 0);
    EXPECT_EQ((*page)->RenderToBitmap(page, &fine, nullptr, 0, 0, &bitmap), 0);
    EXPECT_EQ((*page)->RenderToBitmap(page, &fine, &fine, 0, 0, nullptr), 0);
    // One row over the cap of 8192 x 8192 pixels.
    const TPDFiumRect over{0, 0, 8192, 8193};
    EXPECT_EQ((*page)->RenderToBitmap(page, &fine, &over, 0, 0, &bitmap), 0);
    (*page)->Release(page);
}
