// PDF adapter benchmarks: the first page of a 30-page document rendered 1200 pixels wide, through the
// adapter and through QPdfDocument::render directly. The document is written by QPdfWriter into
// $KIV_BENCH_DIR/doc30.pdf (default /tmp/kiv_bench) at every start, for bench/run.sh's pdftoppm run too:
// pages of 576 x 792 points (8 x 11 inches, so 1200 pixels wide is exactly 150 dpi), each with a heading,
// about fifty lines of text and a few filled shapes.
// Then the PDF checker (the checker process kivpdfcheck beside this program) against the first page of a
// document of a few pages (the first 4 of the same pages) shown in this process, and against a document of
// one page holding an 8-megabyte picture.
#include <benchmark/benchmark.h>

#include "PdfChecker.h"
#include "TPDFium.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <QImage>
#include <QRandomGenerator>

#include <cstdlib>
#include <optional>

namespace {

constexpr int kWidth = 1200, kHeight = 1650;

QByteArray& documentBytes() {
    static QByteArray bytes;
    return bytes;
}

QByteArray writeDocument(int pages = 30) {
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
    for (int page = 0; page < pages; ++page) {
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

// The documents of the checker's benchmarks: 4 of the pages above, and one page holding a picture of
// 1600 x 1600 noise (8 MB that do not compress).
const QByteArray& fewPages() {
    static const QByteArray bytes = writeDocument(4);
    return bytes;
}

const QByteArray& largeDocument() {
    static const QByteArray bytes = [] {
        QImage noise(1600, 1600, QImage::Format_RGB888);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.bytesPerLine() / 4);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(200);
        writer.setPageSize(QPageSize(QSizeF(576, 792), QPageSize::Point));
        QPainter p(&writer);
        p.drawImage(QRectF(0, 0, 1600, 1600), noise);
        p.end();
        return out;
    }();
    return bytes;
}

// The same document with another trailing comment: other bytes for the checker's memory.
QByteArray variant(const QByteArray& bytes, int n) {
    return bytes + "% " + QByteArray::number(n) + '\n';
}

template <class Done> void runUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

kiv::PdfChecker::Result check(kiv::PdfChecker& checker, const QByteArray& bytes) {
    std::optional<kiv::PdfChecker::Result> result;
    checker.checkDocument(bytes, {}, [&result](const kiv::PdfChecker::Result& r) { result = r; });
    runUntil([&result] { return result.has_value(); });
    return *result;
}

// Load and first page as the window shows it, in this process: factory, load, page size, page, render at
// 1200 x 1650 (the first page of a document of a few pages (0) or of the large one (1)).
void BM_ShownFirstPage(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    for (auto _ : state) {
        TPDFiumRef doc = nullptr;
        TPDFiumPageRef page = nullptr;
        createTPDFium(kTPDFiumVersion, &doc);
        if ((*doc)->LoadMemDocument(doc, bytes.constData(), int(bytes.size()), nullptr) != 0)
            state.SkipWithError("load failed");
        TPDFiumSize size{};
        (*doc)->GetPageSizeByIndex(doc, 0, &size);
        (*doc)->LoadPage(doc, 0, &page);
        const TPDFiumRect r{0, 0, kWidth, kHeight};
        TPDFiumBitmapRef bitmap = nullptr;
        (*page)->RenderToBitmap(page, &r, &r, 0, 0, &bitmap);
        (*bitmap)->Release(bitmap);
        (*page)->Release(page);
        (*doc)->Release(doc);
    }
}
BENCHMARK(BM_ShownFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load alone in this process: factory, load, page count.
void BM_LoadOnly(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    for (auto _ : state) {
        TPDFiumRef doc = nullptr;
        createTPDFium(kTPDFiumVersion, &doc);
        (*doc)->LoadMemDocument(doc, bytes.constData(), int(bytes.size()), nullptr);
        benchmark::DoNotOptimize((*doc)->GetPageCount(doc));
        (*doc)->Release(doc);
    }
}
BENCHMARK(BM_LoadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document's check with a checker started for it: process start, the bytes sent and read, load, page
// count, sizes, outline, first page at 32 pixels; the checker is ended outside the timing.
void BM_CheckNewProcess(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    for (auto _ : state) {
        auto checker = std::make_unique<kiv::PdfChecker>();
        if (check(*checker, bytes).verdict != kiv::PdfChecker::Verdict::Ok) state.SkipWithError("not Ok");
        state.PauseTiming();
        checker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckNewProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the checker kept between documents (each time other bytes): the bytes sent and read, load
// and first page; the check of the page ahead (the second) runs after the answer, outside the timing.
void BM_CheckReused(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    kiv::PdfChecker checker;
    const int pages = check(checker, variant(bytes, -1)).pageCount;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray other = variant(bytes, n++);
        runUntil([&checker, pages] { return pages < 2 || checker.isPageSafe(1); });
        state.ResumeTiming();
        if (check(checker, other).verdict != kiv::PdfChecker::Verdict::Ok) state.SkipWithError("not Ok");
    }
    if (checker.processesStarted() != 1) state.SkipWithError("the checker was started again");
}
BENCHMARK(BM_CheckReused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first page as the window gets it now (the checker kept, other bytes each time): the bytes sent,
// load, page count, outline, the first page rendered 1200 x 1650 into the shared page memory and copied
// out ("page_ms", what the window waits for), then the first page checked small with annotations (the
// verdict, the time measured).
void BM_CheckShowsFirstPage(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    kiv::PdfChecker checker;
    const int pages = check(checker, variant(bytes, -1)).pageCount;
    int n = 0;
    double pageMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray other = variant(bytes, 1000 + n++);
        runUntil([&checker, pages] { return pages < 2 || checker.isPageSafe(1); });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        std::optional<kiv::PdfChecker::Result> result;
        std::optional<double> shownMs;
        kiv::PdfChecker::Request request;
        request.bytes = other;
        request.firstPage = kiv::PdfChecker::ShowSize{double(kWidth), 0};
        request.firstPageDone = [&](const QImage& page, const QSizeF&, int) {
            shownMs = clock.nsecsElapsed() / 1e6;
            if (page.width() != kWidth) state.SkipWithError("first page not at the width shown");
        };
        checker.checkDocument(std::move(request),
                              [&result](const kiv::PdfChecker::Result& r) { result = r; });
        runUntil([&result] { return result.has_value(); });
        if (result->verdict != kiv::PdfChecker::Verdict::Ok || !shownMs) state.SkipWithError("not shown");
        pageMs += shownMs.value_or(0);
    }
    state.counters["page_ms"] = benchmark::Counter(pageMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CheckShowsFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes checked before: the digest and the answer from memory.
void BM_CheckKnown(benchmark::State& state) {
    const QByteArray& bytes = state.range(0) == 0 ? fewPages() : largeDocument();
    kiv::PdfChecker checker;
    check(checker, bytes);
    for (auto _ : state)
        if (!check(checker, bytes).cached) state.SkipWithError("not remembered");
}
BENCHMARK(BM_CheckKnown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page not checked before (page 15 of the 30-page document), the checker free and the document open in
// it: the request, the render at 32 pixels, the answer.
void BM_CheckLaterPage(benchmark::State& state) {
    kiv::PdfChecker checker;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        check(checker, variant(documentBytes(), n++));
        runUntil([&checker] { return checker.isPageSafe(1); });
        state.ResumeTiming();
        std::optional<bool> safe;
        checker.checkPage(15, [&safe](bool ok) { safe = ok; });
        runUntil([&safe] { return safe.has_value(); });
        if (!*safe) state.SkipWithError("page not safe");
    }
}
BENCHMARK(BM_CheckLaterPage)->Unit(benchmark::kMillisecond)->UseRealTime();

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
