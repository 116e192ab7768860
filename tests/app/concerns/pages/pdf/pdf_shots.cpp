// Renders the test document's pages through the adapter into PNG files, to look at.
#include "TPDFium.h"
#include "pdf_fixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

// Renders one page and saves it as a PNG. It returns false when the page does not load or
// RenderToBitmap does not return 1, and it releases the page either way.
static bool shoot(TPDFiumRef doc, int index, TPDFiumRect pageRect, TPDFiumRect clip, int rotation,
                  const QString& path) {
    TPDFiumPageRef page = nullptr;
    if ((*doc)->LoadPage(doc, index, &page) != 0) return false;
    TPDFiumBitmapRef bitmap = nullptr;
    const bool ok = (*page)->RenderToBitmap(page, &pageRect, &clip, rotation, 0, &bitmap) == 1;
    if (ok) {
        TPDFiumBitmapInfo info{};
        (*bitmap)->GetInfo(bitmap, &info);
        // This QImage wraps the bitmap's buffer without copying it, so the image must be saved
        // before the bitmap is released.
        QImage(static_cast<const uchar*>(info.buffer), info.width, info.height, info.stride,
               QImage::Format_RGB32)
            .save(path);
        (*bitmap)->Release(bitmap);
    }
    (*page)->Release(page);
    return ok;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QByteArray bytes = pdffixture::makeTestPdf();
    TPDFiumRef doc = nullptr;
    if (createTPDFium(kTPDFiumVersion, &doc) != 0 ||
        (*doc)->LoadMemDocument(doc, bytes.constData(), int(bytes.size()), nullptr) != 0)
        return 1;
    // The unrotated page, about 300.5 x 400.5 points, is drawn at roughly twice that size.
    bool ok = shoot(doc, 0, {0, 0, 600, 800}, {0, 0, 600, 800}, 0, out.filePath("pdf_page1.png"));
    // The second page carries /Rotate 90, hence the landscape size. The "&& ok" order renders
    // every shot even after one fails.
    ok = shoot(doc, 1, {0, 0, 800, 600}, {0, 0, 800, 600}, 0, out.filePath("pdf_page2.png")) && ok;
    ok = shoot(doc, 0, {0, 0, 800, 600}, {100, 50, 500, 450}, 1, out.filePath("pdf_page1_clip_turned.png")) &&
         ok;
    (*doc)->Release(doc);
    std::printf("%s\n", qPrintable(out.absolutePath()));
    return ok ? 0 : 1;
}
