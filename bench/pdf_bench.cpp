// PDF adapter benchmarks: the first page of a 30-page document rendered 1200 pixels wide, through the
// adapter and through QPdfDocument::render directly. The document is written by QPdfWriter into
// $KIV_BENCH_DIR/doc30.pdf (default /tmp/kiv_bench) at every start, for bench/run.sh's pdftoppm run too:
// pages of 576 x 792 points (8 x 11 inches, so 1200 pixels wide is exactly 150 dpi), each with a heading,
// about fifty lines of text and a few filled shapes.
#include <benchmark/benchmark.h>

#include "TPDFium.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <cstdlib>

namespace {

constexpr int kWidth = 1200, kHeight = 1650;

QByteArray& documentBytes() {
    static QByteArray bytes;
    return bytes;
}

QByteArray writeDocument() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(576, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const QString words = QStringLiteral(
        "The player shows each page of a document as a picture, with the watermark drawn over it; the page "
        "is rendered at most 2400 pixels wide and three times the width of the view.");
    for (int page = 0; page < 30; ++page) {
        if (page > 0) writer.newPage();
        QLinearGradient band(0, 0, 576, 0);
        band.setColorAt(0, QColor(33, 176, 235));
        band.setColorAt(1, QColor(23, 26, 32));
        p.fillRect(QRectF(0, 0, 576, 60), band);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20, QFont::Bold));
        p.drawText(QPointF(36, 40), QStringLiteral("Chapter %1").arg(page + 1));
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Serif"), 9));
        for (int line = 0; line < 50; ++line)
            p.drawText(QRectF(36, 80 + line * 12.5, 504, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       words.mid((line * 7) % 40) + QStringLiteral(" %1.%2").arg(page + 1).arg(line + 1));
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(60, 720, 50, 50));
        p.setBrush(QColor(40, 160, 60));
        p.drawRect(QRectF(140, 720, 120, 50));
    }
    p.end();
    return bytes;
}

void BM_AdapterFirstPage(benchmark::State& state) {
    const QByteArray& bytes = documentBytes();
    const bool renderOnly = state.range(0) == 1;
    TPDFiumRef doc = nullptr;
    TPDFiumPageRef page = nullptr;
    auto open = [&] {
        createTPDFium(kTPDFiumVersion, &doc);
        (*doc)->LoadMemDocument(doc, bytes.constData(), int(bytes.size()), nullptr);
        TPDFiumSize size{};
        (*doc)->GetPageSizeByIndex(doc, 0, &size);
        (*doc)->LoadPage(doc, 0, &page);
    };
    auto close = [&] {
        (*page)->Release(page);
        (*doc)->Release(doc);
    };
    if (renderOnly) open();
    for (auto _ : state) {
        if (!renderOnly) open();
        const TPDFiumRect r{0, 0, kWidth, kHeight};
        TPDFiumBitmapRef bitmap = nullptr;
        if ((*page)->RenderToBitmap(page, &r, &r, 0, 0, &bitmap) != 1) state.SkipWithError("render failed");
        TPDFiumBitmapInfo info{};
        (*bitmap)->GetInfo(bitmap, &info);
        benchmark::DoNotOptimize(info.buffer);
        (*bitmap)->Release(bitmap);
        if (!renderOnly) close();
    }
    if (renderOnly) close();
}
BENCHMARK(BM_AdapterFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtRenderFirstPage(benchmark::State& state) {
    QByteArray bytes = documentBytes();
    const bool renderOnly = state.range(0) == 1;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    if (renderOnly) doc.load(&buffer);
    for (auto _ : state) {
        if (!renderOnly) {
            doc.load(&buffer);
            benchmark::DoNotOptimize(doc.pagePointSize(0));
        }
        const QImage image = doc.render(0, QSize(kWidth, kHeight));
        if (image.isNull()) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image.constBits());
        if (!renderOnly) doc.close();
    }
}
BENCHMARK(BM_QtRenderFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* env = std::getenv("KIV_BENCH_DIR");
    const QDir dir(QString::fromLocal8Bit(env ? env : "/tmp/kiv_bench"));
    dir.mkpath(QStringLiteral("."));
    documentBytes() = writeDocument();
    QFile file(dir.filePath(QStringLiteral("doc30.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(documentBytes()) != documentBytes().size()) return 1;
    file.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
