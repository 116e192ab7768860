// The PDF checker: documents on which the PDF library loops are reported damaged and their processes are
// killed and reaped; real documents pass with their page count; verdicts are remembered; newer checks win.
#include "PdfChecker.h"
#include "TPDFium.h"
#include "loop_fixtures.h"
#include "pdf_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using kiv::PdfChecker;
namespace pdfcheck = kiv::pdfcheck;
using pdffixture::LoopsIn;
using Result = PdfChecker::Result;
using Verdict = PdfChecker::Verdict;
using Stage = PdfChecker::Stage;

namespace {

constexpr std::chrono::milliseconds kShortDeadline{3000};
constexpr int kWaitMs = 90000;

PdfChecker::Options withDeadline(std::chrono::milliseconds deadline) {
    PdfChecker::Options options;
    options.deadline = deadline;
    return options;
}

bool reaped(qint64 pid) {
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The processes this test program started that still exist (zombies included).
QList<qint64> children() {
    QList<qint64> pids;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1()) pids.append(entry.toLongLong());
    }
    return pids;
}

// User and system clock ticks of a process; -1 when it is gone.
qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Every child still there uses no processor time: sampled twice, 400 ms apart.
void expectNothingSpins() {
    QList<std::pair<qint64, qint64>> before;
    for (qint64 pid : children())
        before.append({pid, cpuTicks(pid)});
    QTest::qWait(400);
    for (const auto& [pid, ticks] : before) {
        const qint64 now = cpuTicks(pid);
        if (now < 0 || ticks < 0) continue;
        EXPECT_LE(now - ticks, 4) << "process " << pid << " keeps running";
    }
}

struct CheckRun {
    const pdffixture::LoopDocument* doc = nullptr;
    std::unique_ptr<PdfChecker> checker;
    std::optional<Result> result;
    std::optional<bool> laterPage;
    QSet<qint64> pids;
};

// Checks every document at once, each with its own checker, and waits for every verdict (and, where a
// later page loops, for that page's answer). The pids of every checker process seen are kept.
void checkAll(std::vector<CheckRun>& runs) {
    for (CheckRun& run : runs) {
        run.checker = std::make_unique<PdfChecker>(withDeadline(kShortDeadline));
        run.checker->checkDocument(run.doc->bytes, {}, [&run](const Result& r) {
            ASSERT_FALSE(run.result) << "called twice";
            run.result = r;
            if (r.verdict == Verdict::Ok && run.doc->loopsIn == LoopsIn::Render && run.doc->page > 0)
                run.checker->checkPage(run.doc->page, [&run](bool safe) { run.laterPage = safe; });
        });
    }
    const auto done = [&runs] {
        bool all = true;
        for (CheckRun& run : runs) {
            if (const qint64 pid = run.checker->processId()) run.pids.insert(pid);
            const bool waitsForPage = run.doc->loopsIn == LoopsIn::Render && run.doc->page > 0;
            all = all && run.result && (!waitsForPage || run.laterPage);
        }
        return all;
    };
    ASSERT_TRUE(QTest::qWaitFor(done, kWaitMs));
}

Result checkOnce(PdfChecker& checker, const QByteArray& bytes, const QByteArray& password = {}) {
    std::optional<Result> result;
    checker.checkDocument(bytes, password, [&result](const Result& r) { result = r; });
    EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, kWaitMs));
    return result.value_or(Result{});
}

// An executable shell script in dir.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

PdfChecker::Options withProgram(const QString& program,
                                std::chrono::milliseconds deadline = pdfcheck::kDeadline) {
    PdfChecker::Options options = withDeadline(deadline);
    options.program = program;
    return options;
}

// A one-page document of 8 MiB (most of it a stream nothing refers to): far more than a pipe holds.
QByteArray largePdf() {
    return pdffixture::writePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
                                 pdffixture::stream(QByteArray(8 << 20, 'x'))});
}

std::optional<bool> pageOnce(PdfChecker& checker, int page) {
    std::optional<bool> safe;
    checker.checkPage(page, [&safe](bool ok) { safe = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&safe] { return safe.has_value(); }, kWaitMs));
    return safe;
}

} // namespace

// Every document that loops the PDF library is damaged, at the step where it loops, and its checker is
// killed and reaped; the documents that only look alike pass with their page count. The alike ones run
// first, apart from the looping ones, which take every core they get.
TEST(PdfCheckerTest, LoopingDocumentsAreDamagedAtTheirStepAndLeaveNothingRunning) {
    const QList<pdffixture::LoopDocument> docs = pdffixture::loopDocuments();
    std::vector<CheckRun> alike, looping;
    for (const pdffixture::LoopDocument& doc : docs)
        (doc.loopsIn == LoopsIn::Nothing ? alike : looping).emplace_back().doc = &doc;
    checkAll(alike);
    checkAll(looping);

    for (const std::vector<CheckRun>* runs : {&alike, &looping}) {
        for (const CheckRun& run : *runs) {
            const pdffixture::LoopDocument& doc = *run.doc;
            SCOPED_TRACE(doc.name);
            SCOPED_TRACE(doc.where);
            const Result& r = *run.result;
            EXPECT_FALSE(r.cached);
            if (doc.loopsIn == LoopsIn::Nothing || (doc.loopsIn == LoopsIn::Render && doc.page > 0)) {
                EXPECT_EQ(r.verdict, Verdict::Ok);
                if (r.verdict != Verdict::Ok) continue;
                EXPECT_EQ(r.pageCount, doc.pageCount);
                EXPECT_TRUE(run.checker->isPageSafe(0));
                if (doc.page > 0) {
                    EXPECT_EQ(run.laterPage, false);
                    EXPECT_FALSE(run.checker->isPageSafe(doc.page));
                    EXPECT_TRUE(run.checker->isPageSafe(1)) << "the page ahead of the first";
                }
                continue;
            }
            EXPECT_EQ(r.verdict, Verdict::Damaged);
            if (r.verdict != Verdict::Damaged) continue;
            switch (doc.loopsIn) {
            case LoopsIn::Load:
                EXPECT_EQ(r.stage, Stage::Load);
                break;
            case LoopsIn::Outline:
                EXPECT_EQ(r.stage, Stage::Outline);
                break;
            default:
                EXPECT_EQ(r.stage, Stage::Page);
                EXPECT_EQ(r.page, doc.page);
            }
            EXPECT_FALSE(run.checker->isPageSafe(0));
        }
    }

    // Killed processes are reaped; the checkers still alive wait for work without running.
    QSet<qint64> killed;
    for (const CheckRun& run : looping)
        for (qint64 pid : run.pids)
            if (pid != run.checker->processId()) killed.insert(pid);
    EXPECT_FALSE(killed.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&killed] {
            for (qint64 pid : killed)
                if (!reaped(pid)) return false;
            return true;
        },
        10000));
    expectNothingSpins();

    // Destroying a checker ends its process.
    QSet<qint64> live;
    for (std::vector<CheckRun>* runs : {&alike, &looping})
        for (CheckRun& run : *runs) {
            if (run.checker->processId()) live.insert(run.checker->processId());
            run.checker.reset();
        }
    for (qint64 pid : live)
        EXPECT_TRUE(reaped(pid)) << pid;
}

// A real document passes with its page count and its later pages are checked on request; the same
// bytes are answered from memory, another document reuses the same process, and a damaged document
// checked again is damaged at once, without a process.
TEST(PdfCheckerTest, RealDocumentsPassAndVerdictsAreRemembered) {
    PdfChecker checker;
    const QByteArray three = pdffixture::makeRealPdf(3);
    Result r = checkOnce(checker, three);
    ASSERT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 3);
    EXPECT_FALSE(r.cached);
    EXPECT_TRUE(checker.isPageSafe(0));
    EXPECT_EQ(pageOnce(checker, 2), true);
    EXPECT_EQ(pageOnce(checker, 3), false) << "no such page";
    EXPECT_EQ(checker.processesStarted(), 1);
    EXPECT_EQ(checker.documentsSent(), 1);

    r = checkOnce(checker, three);
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 3);
    EXPECT_TRUE(r.cached);
    EXPECT_TRUE(checker.isPageSafe(2)) << "pages checked before are remembered";
    EXPECT_EQ(checker.documentsSent(), 1);

    r = checkOnce(checker, pdffixture::makeRealPdf(5));
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 5);
    EXPECT_EQ(checker.documentsSent(), 2);
    EXPECT_EQ(checker.processesStarted(), 1) << "the checker is reused";

    checker.prepare();
    EXPECT_EQ(checker.processesStarted(), 1) << "a checker already runs";

    r = checkOnce(checker, "not a PDF at all");
    EXPECT_EQ(r.verdict, Verdict::NotLoaded);
    EXPECT_EQ(r.loadError, 3);

    PdfChecker prepared;
    prepared.prepare();
    EXPECT_EQ(prepared.processesStarted(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.processId() != 0; }, kWaitMs));
    EXPECT_EQ(checkOnce(prepared, three).verdict, Verdict::Ok);
    EXPECT_EQ(prepared.processesStarted(), 1) << "the prepared checker is used";

    PdfChecker quick(withDeadline(kShortDeadline));
    const QByteArray loop = pdffixture::makeSelfListingPageTree();
    r = checkOnce(quick, loop);
    EXPECT_EQ(r.verdict, Verdict::Damaged);
    EXPECT_FALSE(r.cached);
    r = checkOnce(quick, loop);
    EXPECT_EQ(r.verdict, Verdict::Damaged);
    EXPECT_TRUE(r.cached);
    EXPECT_EQ(quick.processesStarted(), 1);
    EXPECT_EQ(quick.processId(), 0) << "no process was started for the known verdict";
    EXPECT_EQ(pageOnce(quick, 0), false);
}

// A document chosen while the checker loops on the one before wins: the looping request is given up
// (its process killed, its callback never called) and the newer document is checked in a new process.
TEST(PdfCheckerTest, ANewerDocumentWinsOverALoopingOne) {
    PdfChecker checker(withDeadline(std::chrono::minutes(10)));
    bool loopAnswered = false;
    checker.checkDocument(pdffixture::makeSelfListingPageTree(), {},
                          [&](const Result&) { loopAnswered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cpuTicks(checker.processId()) > 10; }, kWaitMs)) << "it loops";
    const qint64 looping = checker.processId();

    const Result r = checkOnce(checker, pdffixture::makeRealPdf(2));
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reaped(looping); }, 10000));
    EXPECT_EQ(checker.processesStarted(), 2);
    QTest::qWait(100);
    EXPECT_FALSE(loopAnswered);
}

// Cancelling ends a checker that loops, without waiting for the deadline, and calls nothing back.
TEST(PdfCheckerTest, CancelEndsALoopingCheck) {
    PdfChecker checker(withDeadline(std::chrono::minutes(10)));
    bool answered = false;
    checker.checkDocument(pdffixture::makeSelfListingPageTree(), {}, [&](const Result&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.processId() != 0; }, kWaitMs));
    const qint64 pid = checker.processId();
    bool pageAnswered = false;
    checker.checkPage(0, [&](bool) { pageAnswered = true; });
    checker.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reaped(pid); }, 10000));
    QTest::qWait(100);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(pageAnswered);
    EXPECT_FALSE(checker.isPageSafe(0));
}

// The password goes to the checker with the bytes, never on its command line or in its environment;
// the same bytes with another password are another document.
TEST(PdfCheckerTest, PasswordProtectedDocument) {
    const QByteArray password = "s3cret-pw";
    const QByteArray bytes = pdffixture::makeEncryptedPdf(password);
    PdfChecker checker;
    Result r = checkOnce(checker, bytes);
    EXPECT_EQ(r.verdict, Verdict::NotLoaded);
    EXPECT_EQ(r.loadError, 4);
    r = checkOnce(checker, bytes, "wrong");
    EXPECT_EQ(r.verdict, Verdict::NotLoaded);
    r = checkOnce(checker, bytes, password);
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 1);
    EXPECT_FALSE(r.cached);

    const qint64 pid = checker.processId();
    ASSERT_NE(pid, 0);
    for (const char* file : {"cmdline", "environ"}) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(password)) << file;
    }
}

// The program is found beside the executable (build tree), else in ../libexec/kivplayer (installed);
// a checker that cannot be started answers NoChecker, and no page is vouched for.
TEST(PdfCheckerTest, ProgramPlaceAndMissingProgram) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath("bin"), libexec = root.filePath("libexec/kivplayer");
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(libexec));
    const auto makeProgram = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    makeProgram(libexec + "/kivpdfcheck");
    EXPECT_EQ(PdfChecker::programPath(bin), libexec + "/kivpdfcheck");
    makeProgram(bin + "/kivpdfcheck");
    EXPECT_EQ(PdfChecker::programPath(bin), bin + "/kivpdfcheck");
    EXPECT_TRUE(QFileInfo(PdfChecker::programPath()).isExecutable()) << "built beside the tests";

    PdfChecker::Options options;
    options.program = root.filePath("nowhere/kivpdfcheck");
    PdfChecker missing(options);
    const Result r = checkOnce(missing, pdffixture::makeRealPdf(1));
    EXPECT_EQ(r.verdict, Verdict::NoChecker);
    EXPECT_EQ(pageOnce(missing, 0), false);
    EXPECT_EQ(missing.processesStarted(), 0);
}

// A document not checked before can have its first page rendered by the checker the way the window shows
// it (the window's size rule, no annotations), handed back through the shared page memory before the
// verdict: the same picture the adapter renders in this process. Bytes checked before are not rendered
// again; a first page that loops gives no picture and a damaged verdict; a page that loops only where
// its annotations are drawn comes back (it is shown without them), and its verdict is still damaged.
TEST(PdfCheckerTest, TheFirstPageComesBackRenderedAsShownBeforeTheVerdict) {
    struct Shown {
        std::optional<QImage> page;
        QSizeF points;
        int count = -1;
        std::optional<Result> result;
        bool pageBeforeVerdict = false;
    };
    const auto check = [](PdfChecker& checker, const QByteArray& bytes, double viewWidth, double reference) {
        auto shown = std::make_shared<Shown>();
        PdfChecker::Request request;
        request.bytes = bytes;
        request.firstPage = PdfChecker::ShowSize{viewWidth, reference};
        request.firstPageDone = [shown](const QImage& page, const QSizeF& points, int count) {
            shown->page = page;
            shown->points = points;
            shown->count = count;
            shown->pageBeforeVerdict = !shown->result;
        };
        checker.checkDocument(std::move(request), [shown](const Result& r) { shown->result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->result.has_value(); }, kWaitMs));
        QTest::qWait(50); // nothing comes after the verdict
        return shown;
    };

    PdfChecker checker(withDeadline(kShortDeadline));
    const QByteArray three = pdffixture::makeRealPdf(3);
    std::shared_ptr<Shown> s = check(checker, three, 800, 600);
    ASSERT_EQ(s->result->verdict, Verdict::Ok);
    ASSERT_TRUE(s->page.has_value());
    EXPECT_TRUE(s->pageBeforeVerdict);
    EXPECT_EQ(s->count, 3);
    // Rendered here the same way: the adapter at the size the window's rule gives.
    TPDFiumRef doc = nullptr;
    ASSERT_EQ(createTPDFium(kTPDFiumVersion, &doc), 0);
    ASSERT_EQ((*doc)->LoadMemDocument(doc, three.constData(), int(three.size()), nullptr), 0);
    TPDFiumSize points{0, 0};
    (*doc)->GetPageSizeByIndex(doc, 0, &points);
    EXPECT_FLOAT_EQ(float(s->points.width()), points.width);
    EXPECT_FLOAT_EQ(float(s->points.height()), points.height);
    const QSize size(800, int(float(points.height / points.width) * 800.0f));
    EXPECT_EQ(s->page->size(), size);
    TPDFiumPageRef page = nullptr;
    ASSERT_EQ((*doc)->LoadPage(doc, 0, &page), 0);
    const TPDFiumRect rect{0, 0, size.width(), size.height()};
    TPDFiumBitmapRef bitmap = nullptr;
    ASSERT_EQ((*page)->RenderToBitmap(page, &rect, &rect, 0, 0, &bitmap), 1);
    TPDFiumBitmapInfo info{};
    (*bitmap)->GetInfo(bitmap, &info);
    const QImage here(static_cast<const uchar*>(info.buffer), info.width, info.height, info.stride,
                      QImage::Format_RGB32);
    EXPECT_EQ(s->page->convertToFormat(QImage::Format_RGB32), here) << "the same picture";
    (*bitmap)->Release(bitmap);
    (*page)->Release(page);
    (*doc)->Release(doc);

    s = check(checker, three, 800, 600);
    EXPECT_EQ(s->result->verdict, Verdict::Ok);
    EXPECT_TRUE(s->result->cached);
    EXPECT_FALSE(s->page) << "known bytes are not rendered again";

    for (const pdffixture::LoopDocument& doc : pdffixture::loopDocuments()) {
        const bool formLoop = QByteArray(doc.name) == "form_draws_itself";
        const bool annotationLoop = QByteArray(doc.name) == "annotation_draws_itself";
        if (!formLoop && !annotationLoop) continue;
        SCOPED_TRACE(doc.name);
        s = check(checker, doc.bytes, 600, 0);
        EXPECT_EQ(s->result->verdict, Verdict::Damaged);
        EXPECT_EQ(s->result->stage, Stage::Page);
        EXPECT_EQ(s->result->page, 0);
        EXPECT_EQ(s->page.has_value(), annotationLoop);
    }
    expectNothingSpins();
}

// A checker started by a program that has grown large (here 320 MiB resident) checks documents as any
// other: it once took the program's peak for its own and ended after its first answer, so every document
// was reported damaged.
TEST(PdfCheckerTest, ACheckerStartedByALargeProgramKeepsAnswering) {
    std::vector<char> ballast(std::size_t(320) << 20);
    std::fill(ballast.begin(), ballast.end(), char(1));
    PdfChecker checker;
    const Result r = checkOnce(checker, pdffixture::makeRealPdf(3));
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(pageOnce(checker, 2), true);
    EXPECT_EQ(checkOnce(checker, pdffixture::makeRealPdf(2)).verdict, Verdict::Ok);
    EXPECT_EQ(checker.processesStarted(), 1);
    EXPECT_EQ(ballast[ballast.size() / 2], 1);
}

// The caller's bytes are read only while their document is current: once it is cancelled they may be
// overwritten and given back at once, even though the checker has not read them yet (it starts reading
// late). The checker wrote them from its write buffer without a copy until it was killed: under
// AddressSanitizer a use after free in write(), else a document the checker read as garbage. Chosen
// again, the document is read from the bytes handed over then.
TEST(PdfCheckerTest, BytesGivenBackAfterCancelAreNeverRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString late =
        script(dir, "late", "sleep 0.5\nexec '" + PdfChecker::programPath().toLocal8Bit() + "' \"$@\"\n");
    PdfChecker checker(withProgram(late));
    const QByteArray pdf = largePdf();
    auto held = std::make_unique<char[]>(std::size_t(pdf.size()));
    std::memcpy(held.get(), pdf.constData(), std::size_t(pdf.size()));
    bool firstAnswered = false;
    checker.checkDocument(QByteArray::fromRawData(held.get(), pdf.size()), {},
                          [&](const Result&) { firstAnswered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.processId() != 0; }, kWaitMs));
    QTest::qWait(20); // the pipe takes what it holds
    checker.cancel();
    std::memset(held.get(), 0, std::size_t(pdf.size()));
    held.reset();

    const Result r = checkOnce(checker, pdf);
    EXPECT_EQ(r.verdict, Verdict::Ok);
    EXPECT_EQ(r.pageCount, 1);
    EXPECT_FALSE(firstAnswered);
    EXPECT_EQ(checker.processesStarted(), 1) << "the checker reading late was still wanted";
}

// A checker that a document took over may empty the shared page memory while the program copies a shown
// page out of it. The program goes on (it died of SIGBUS in its mapping of the memory, about one page in
// two here); a page cut short is not shown, and the verdict comes as ever.
TEST(PdfCheckerTest, ACheckerEmptyingThePageMemoryCannotTakeTheProgramDown) {
    PdfChecker checker(withProgram(QStringLiteral(KIV_FAKE_PDFCHECK)));
    int pictures = 0;
    for (int i = 0; i < 16; ++i) {
        std::optional<Result> result;
        PdfChecker::Request request;
        request.bytes = "document " + QByteArray::number(i);
        request.firstPage = PdfChecker::ShowSize{800, 600};
        request.firstPageDone = [&pictures](const QImage& page, const QSizeF&, int count) {
            EXPECT_EQ(page.size(), QSize(2000, 3000));
            EXPECT_EQ(count, 1);
            ++pictures;
        };
        checker.checkDocument(std::move(request), [&result](const Result& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
        EXPECT_EQ(result->verdict, Verdict::Ok);
    }
    EXPECT_EQ(checker.processesStarted(), 1);
}

// A checker stopped, stalled or killed from outside while it checks a good document (a debugger, the
// machine, the out-of-memory killer) is not the document's fault: a fresh checker checks the same bytes
// again, and the document passes (it was reported damaged, and remembered so for the rest of the run).
// Only a document on which a fresh checker fails again is remembered damaged.
TEST(PdfCheckerTest, ACheckerLostFromOutsideDoesNotMakeAGoodDocumentDamaged) {
    struct Case {
        const char* name;
        int signal; // sent to the first checker while it waits; 0: none (it never reads)
    };
    const QByteArray two = pdffixture::makeRealPdf(2);
    for (const Case& c : {Case{"killed", SIGKILL}, Case{"stopped", SIGSTOP}, Case{"stalled", 0}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The first checker marks that it started and waits without reading; the next ones are real.
        const QByteArray marker = dir.filePath("started").toLocal8Bit();
        const QString program =
            script(dir, "checker",
                   "[ -e '" + marker + "' ] && exec '" + PdfChecker::programPath().toLocal8Bit() +
                       "' \"$@\"\n: > '" + marker + "'\nexec sleep 600\n");
        PdfChecker checker(withProgram(program, kShortDeadline));
        std::optional<Result> result;
        checker.checkDocument(two, {}, [&result](const Result& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromLocal8Bit(marker)); }, kWaitMs));
        const qint64 first = checker.processId();
        ASSERT_NE(first, 0);
        if (c.signal) ::kill(pid_t(first), c.signal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
        EXPECT_EQ(result->verdict, Verdict::Ok);
        EXPECT_EQ(result->pageCount, 2);
        EXPECT_EQ(checker.processesStarted(), 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reaped(first); }, 10000));
        const Result again = checkOnce(checker, two);
        EXPECT_EQ(again.verdict, Verdict::Ok);
        EXPECT_TRUE(again.cached);
    }

    // A checker that dies under every document: a fresh one fails on the same bytes again, and that
    // verdict is remembered.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PdfChecker dying(withProgram(script(dir, "dying", "kill -KILL $$\n"), kShortDeadline));
    Result r = checkOnce(dying, two);
    EXPECT_EQ(r.verdict, Verdict::Damaged);
    EXPECT_FALSE(r.cached);
    EXPECT_EQ(dying.processesStarted(), 2);
    r = checkOnce(dying, two);
    EXPECT_EQ(r.verdict, Verdict::Damaged);
    EXPECT_TRUE(r.cached);
    EXPECT_EQ(dying.processesStarted(), 2);
}
