// Work that takes longer than a frame runs off the main thread: the runner's selections, the window that
// answers while a package's key is derived, a newer selection that wins over work still running, the busy
// pointer and the label of the presentation area, closing the window while work runs; and PDF documents on
// which the PDF library never comes back, reported without holding the window or a core.
#include "present_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "fixtures.h"
#include "kit/NSBundle_Language.h"
#include "loop_fixtures.h"
#include "qt_fixtures.h"
#include "model/PreparingView.h"
#include "model/site/SiteCache.h"
#include "concerns/web/SiteWebView.h"
#include "model/BackgroundWork.h"

using kiv::BackgroundWork;
using kiv::JobControl;
using kiv::JobStep;

namespace {

// A derivation long enough to be seen running (a few tenths of a second here), short enough for a test.
constexpr uint32_t kStrong = 1'500'000;

QString text(const char* key) {
    return NSBundle::localizedStringForKey(key);
}

// What the window says of an item that cannot be read.
const QString kCannotBeRead = "ViewController::initPlayer:line:4977,errorCode:NDF_ReadFile fail";

// The PDF checker programs this test program runs, with their processor time (clock ticks).
QList<std::pair<qint64, qint64>> checkerProcesses() {
    QList<std::pair<qint64, qint64>> out;
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray all = stat.readAll();
        const QByteArray name = all.mid(all.indexOf('(') + 1, all.lastIndexOf(')') - all.indexOf('(') - 1);
        const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
        if (name != "kivpdfcheck" || fields.size() < 13 || fields[1] != self) continue;
        out.append({entry.toLongLong(), fields[11].toLongLong() + fields[12].toLongLong()});
    }
    return out;
}

// No checker process of this program uses the processor: sampled twice, half a second apart (a process
// killed at its deadline is allowed its last moments to go).
void expectNoCheckerSpins() {
    QTest::qWait(300);
    const QList<std::pair<qint64, qint64>> before = checkerProcesses();
    QTest::qWait(500);
    for (const auto& [pid, ticks] : before)
        for (const auto& [now, nowTicks] : checkerProcesses())
            if (now == pid) {
                EXPECT_LE(nowTicks - ticks, 5) << "kivpdfcheck " << pid << " keeps running";
            }
}

bool busyPointer(QWidget* area) {
    return area->testAttribute(Qt::WA_SetCursor) && area->cursor().shape() == Qt::BusyCursor;
}

} // namespace

// ---- the runner

// A job's result reaches the main thread only while its selection is current; a newer selection asks
// the older jobs to stop; busy() follows the current selection's jobs; destroying the runner waits for a
// job that does not stop and drops its result.
TEST(BackgroundWorkTest, ANewerSelectionWinsAndJobsAreWaitedFor) {
    auto work = std::make_unique<BackgroundWork>();
    int busyChanges = 0;
    QObject::connect(work.get(), &BackgroundWork::busyChanged, [&] { ++busyChanges; });
    std::atomic<bool> release{false}, firstSawStop{false};
    QList<int> delivered;

    work->newSelection();
    work->start<int>(
        JobStep::OpeningPackage,
        [&](JobControl& control) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            firstSawStop = control.stopRequested();
            return 1;
        },
        [&](int r) { delivered << r; });
    EXPECT_TRUE(work->busy());
    EXPECT_EQ(work->currentProgress()->first.step, JobStep::OpeningPackage);

    work->newSelection();
    EXPECT_FALSE(work->busy()) << "the job running belongs to the selection before";
    work->start<int>(
        JobStep::ReadingItem,
        [](JobControl& control) {
            control.report(JobStep::ReadingItem, 5, 10);
            return 2;
        },
        [&](int r) { delivered << r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.contains(2); }, 10000));
    EXPECT_FALSE(work->busy());
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return work->running() == 0; }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(delivered, QList<int>{2}) << "the first result is dropped";
    EXPECT_TRUE(firstSawStop);
    EXPECT_GE(busyChanges, 3);

    // A job that cannot stop is waited for when the runner goes; its result is not delivered.
    std::atomic<bool> finished{false};
    work->start<int>(
        JobStep::OpeningPackage,
        [&](JobControl&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
            return 3;
        },
        [&](int r) { delivered << r; });
    // One that stops when asked goes at once.
    std::atomic<bool> stopped{false};
    work->start<int>(
        JobStep::CopyingSite,
        [&](JobControl& control) {
            while (!control.stopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
            return 4;
        },
        [&](int r) { delivered << r; });
    work.reset();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(stopped);
    QTest::qWait(20);
    EXPECT_EQ(delivered, QList<int>{2});
}

// ---- the window

class Preparing : public Present {
  protected:
    QWidget* area() const { return o().leftContentView; }
    // The label over the presentation area while it is shown, else null.
    QLabel* label() const { return f.vc->workState().preparing.label(); }
    // A PDF checker that gives a document less time, so the looping ones are over soon.
    void quickChecker() {
        kiv::PdfChecker::Options options;
        options.deadline = std::chrono::milliseconds(1500);
        f.vc->pages().useChecker(options);
    }
};

// The first derivation of a package's key runs off the main thread: the password box closes on Return,
// the main thread answers a timer while the key is derived, and the items are listed when it is done.
TEST_F(Preparing, TheFirstKeyDerivationLeavesTheMainThreadFree) {
    const QString pkg =
        writeTestPackage(f.dir.filePath("strong.kiv"), {{"guide.pdf", 3, pdffixture::makeNumberedPdf(2)}},
                         "pässwörd", nullptr, kStrong);
    listFiles({pkg});
    f.passwordAnswers = {QString::fromUtf8("pässwörd")};
    int ticks = 0;
    bool listed = false, boxUpDuringTheWork = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!listed) ++ticks;
        boxUpDuringTheWork = boxUpDuringTheWork || f.vc->package().askingPassword();
    });
    timer.start();
    f.vc->chooseKiv(true, [&](bool result) {
        listed = true;
        EXPECT_TRUE(result);
        f.vc->initPlayer(false);
    });
    EXPECT_FALSE(listed) << "the derivation runs off the main thread";
    EXPECT_TRUE(busyPointer(area()));
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(listed);
    EXPECT_GE(ticks, 5) << "the main thread answered its timer while the key was derived";
    EXPECT_FALSE(boxUpDuringTheWork);
    EXPECT_EQ(f.passwordPrompts.size(), 1);
    EXPECT_TRUE(f.vc->listState().kivFiles[0].hasItems());
    EXPECT_EQ(f.vc->pages().state()._pdfCount, 2) << "the first item is shown";
    EXPECT_FALSE(busyPointer(area()));
    EXPECT_EQ(messages(), QStringList());
}

// A click on another row while a package's key is derived after its password box wins: the package is
// not listed, its password is not kept, the other row is shown; the package asks again when it is chosen
// again, and is listed then.
TEST_F(Preparing, AClickElsewhereWhileAKeyIsDerivedWins) {
    const QString pkg =
        writeTestPackage(f.dir.filePath("strong.kiv"), {{"guide.pdf", 3, pdffixture::makeNumberedPdf(2)}},
                         "pw", nullptr, kStrong);
    const QString picture = f.dir.filePath("photo.png");
    ASSERT_TRUE(kivfixtures::writeSolidPng(picture, 60, 40, "blue"));
    listFiles({pkg, picture}, 0);
    f.passwordAnswers = {QString("pw")};
    bool listed = false;
    f.vc->chooseKiv(true, [&](bool) { listed = true; });
    ASSERT_TRUE(f.vc->isPreparing());
    EXPECT_EQ(f.passwordPrompts.size(), 1);
    f.vc->actionMouseDownForFileTableCellViewBlock(f.vc->tableCells().value(1), 1, false);
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(listed);
    const FileEntry& entry = f.vc->listState().kivFiles[0];
    EXPECT_FALSE(entry.hasItems());
    EXPECT_FALSE(entry.password.has_value());
    EXPECT_EQ(f.vc->listState().currentPlayIndex, 1);
    EXPECT_FALSE(o().kivShowImageView->image().isNull());
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    EXPECT_EQ(messages(), QStringList());

    f.passwordAnswers = {QString("pw")};
    f.vc->actionMouseDownForFileTableCellViewBlock(f.vc->tableCells().value(0), 0, false);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.passwordPrompts.size(), 2);
    EXPECT_TRUE(f.vc->listState().kivFiles[0].hasItems());
    EXPECT_EQ(f.vc->pages().state()._pdfCount, 2);
}

// A selection made while the one before is still being prepared wins: the result of the earlier work is
// never shown, nothing of it stays open, and work that can stop (a site's copy and extraction) stops
// early and leaves nothing partial.
TEST_F(Preparing, ASelectionMadeMeanwhileWinsOverWorkStillRunning) {
    const QString picture = f.dir.filePath("photo.png");
    ASSERT_TRUE(kivfixtures::writeSolidPng(picture, 60, 40, "blue"));
    const QString clip = f.touch("clip.mp4");
    std::atomic<bool> extracting{false};
    f.vc->useSiteExtractor(kiv::web::SiteCache::ExtractWithProgress(
        [&](const QString&, const QString& destination, const std::function<bool(qint64, qint64)>& progress) {
            QFile(destination + "/index.html").open(QIODevice::WriteOnly);
            extracting = true;
            while (progress(1, 10))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        }));
    struct Case {
        const char* name;
        PackageItem item;
        bool extractionStarted; // wait for the site's extraction before the next selection
    } cases[] = {
        {"a PDF item whose key is being derived", {"guide.pdf", 3, pdffixture::makeNumberedPdf(2)}, false},
        {"a picture item whose key is being derived",
         {"photo.png", 11, kivfixtures::solidPng(50, 40, Qt::green)},
         false},
        {"a clip whose key is being derived", {"film.mp4", 1}, false},
        {"a site being extracted", {"shop.site", 1, QByteArray(3000, 's')}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool thenClip : {false, true}) {
            const QString pkg = writeTestPackage(f.dir.filePath(QString("p%1.kiv").arg(++n)), {c.item}, "pw",
                                                 nullptr, c.extractionStarted ? 1000 : kStrong);
            f.vc->setWtPlayer(nullptr);
            script->made.clear();
            f.alerts.clear();
            extracting = false;
            listItems(pkg, {c.item}, 0, "pw");
            f.vc->initPlayer(false);
            EXPECT_TRUE(f.vc->isPreparing());
            EXPECT_TRUE(busyPointer(area()));
            if (c.extractionStarted) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return bool(extracting); }, 10000));
            }
            // The next selection, at once: a plain picture or a clip.
            listFiles({thenClip ? clip : picture});
            f.vc->initPlayer(false);
            ASSERT_TRUE(f.settle());
            EXPECT_EQ(messages(), QStringList());
            EXPECT_EQ(f.vc->pages().state()._pdfCount, 0);
            EXPECT_EQ(f.vc->webView(), nullptr);
            EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
            if (thenClip) {
                EXPECT_EQ(script->made, QStringList{"file " + clip});
            } else {
                EXPECT_EQ(script->made, QStringList());
                const QImage shown = o().kivShowImageView->image();
                ASSERT_FALSE(shown.isNull());
                EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
            }
            EXPECT_FALSE(busyPointer(area()));
            if (c.extractionStarted) {
                const kiv::web::SitePlace place =
                    f.vc->webState().siteCache->place(pkg, "\\public\\" + c.item.name);
                EXPECT_FALSE(QFileInfo::exists(place.siteFolder + ".part")) << "the stopped extraction";
                EXPECT_FALSE(QFileInfo::exists(place.siteFolder));
            }
        }
    }
}

// Emptying the list, or removing the entry on show, while its item is prepared: nothing of the item is
// shown or kept open afterwards.
TEST_F(Preparing, EmptyingTheListWhileAnItemIsPreparedKeepsNothingOfIt) {
    const PackageItem pdf{"guide.pdf", 3, pdffixture::makeNumberedPdf(2)};
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "removed");
        const QString pkg =
            writeTestPackage(f.dir.filePath(clear ? "a.kiv" : "b.kiv"), {pdf}, "pw", nullptr, kStrong);
        listItems(pkg, {pdf}, 0, "pw");
        f.vc->initPlayer(false);
        ASSERT_TRUE(f.vc->isPreparing());
        if (clear)
            f.vc->clearFilesListAction();
        else
            f.vc->removeFileAction(0);
        ASSERT_TRUE(f.settle());
        QTest::qWait(300); // the removal's own step
        EXPECT_EQ(f.vc->pages().state()._pdfCount, 0);
        EXPECT_TRUE(o().kivShowImageView->image().isNull());
        EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
        EXPECT_EQ(messages(), QStringList());
    }
}

// The pointer is busy over the presentation area from the start of the work; after a second the label
// says what is being prepared and how far it is (the site's files extracted of the total); both go when
// the work is done (the site here has no page to show, so no web view is made).
TEST_F(Preparing, TheBusyPointerAndTheLabelComeAndGo) {
    const QString zip = f.dir.filePath("site.zip");
    ASSERT_EQ(kivfixtures::makeZip(zip.toStdString(), {{"index.html", "<html><body>hi</body></html>"}}), "");
    QFile z(zip);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const PackageItem site{"shop.site", 1, z.readAll()};
    const QString pkg = writeTestPackage(f.dir.filePath("site.kiv"), {site});
    std::atomic<bool> release{false};
    f.vc->useSiteExtractor(
        kiv::web::SiteCache::ExtractWithProgress([&](const QString& archive, const QString& destination,
                                                     const std::function<bool(qint64, qint64)>& progress) {
            progress(3, 10);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QFile file(destination + "/readme.txt");
            return file.open(QIODevice::WriteOnly) && file.write("no page") > 0 && !archive.isEmpty();
        }));
    listItems(pkg, {site}, 0);
    f.vc->initPlayer(false);
    EXPECT_TRUE(busyPointer(area()));
    EXPECT_EQ(label(), nullptr) << "not before a second";
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() != nullptr; }, 10000));
    EXPECT_TRUE(busyPointer(area()));
    EXPECT_EQ(label()->text(), text("strPreparingSiteExtract").arg("3", "10"));
    EXPECT_TRUE(area()->isAncestorOf(label()));
    release = true;
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(label(), nullptr);
    EXPECT_FALSE(busyPointer(area()));
    EXPECT_TRUE(QFileInfo::exists(f.vc->webState().siteCache->place(pkg, "\\public\\shop.site").siteFolder +
                                  "/readme.txt"));
    EXPECT_EQ(messages(), QStringList());

    // Every step has its words, and how far where it can tell.
    using presentation::preparingText;
    EXPECT_EQ(preparingText({JobStep::OpeningPackage, 0, 0}), text("strPreparingPackage"));
    EXPECT_EQ(preparingText({JobStep::ReadingItem, 1, 4}), text("strPreparingItem").arg("25"));
    EXPECT_EQ(preparingText({JobStep::CopyingSite, 9, 10}), text("strPreparingSiteCopy").arg("90"));
    EXPECT_EQ(preparingText({JobStep::CheckingDocument, 0, 0}), text("strPreparingDocument"));
}

// The label stands across the middle of the presentation area, under the empty state's logo, title and
// button (never over them), at every window size.
TEST_F(Preparing, TheLabelStandsUnderTheEmptyState) {
    const PackageItem site{"shop.site", 1, QByteArray("not read")};
    const QString pkg = writeTestPackage(f.dir.filePath("site.kiv"), {site});
    std::atomic<bool> release{false};
    f.vc->useSiteExtractor(kiv::web::SiteCache::Extract([&](const QString&, const QString&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    }));
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    listItems(pkg, {site}, 0);
    f.vc->initPlayer(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() != nullptr; }, 10000));
    ASSERT_TRUE(o().openFileBtn->isVisible());
    const auto inArea = [&](QWidget* w) { return QRect(w->mapTo(area(), QPoint(0, 0)), w->size()); };
    for (QSize size : {QSize(1100, 720), QSize(800, 500)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        f.window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->view()->size() == size; }));
        // Placed again at its next look at the work.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return label() && qAbs(label()->geometry().center().x() - area()->rect().center().x()) <= 1;
        }));
        const QRect shown = label()->geometry();
        EXPECT_NEAR(shown.center().x(), area()->rect().center().x(), 1);
        EXPECT_TRUE(area()->rect().contains(shown));
        for (QWidget* w :
             {(QWidget*)o().playerLogoView, (QWidget*)o().playerLogoTitleLabel, (QWidget*)o().openFileBtn})
            EXPECT_FALSE(shown.intersects(inArea(w))) << w->objectName().toStdString();
        EXPECT_GT(shown.top(), inArea(o().openFileBtn).bottom());
    }
    release = true;
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(label(), nullptr);
}

// Closing the window while a key is derived, or while a site is extracted, neither crashes nor hangs:
// the extraction stops, the derivation ends, and nothing stays open.
TEST_F(Preparing, ClosingTheWindowWhileWorkRuns) {
    const PackageItem pdf{"guide.pdf", 3, pdffixture::makeNumberedPdf(2)};
    listItems(writeTestPackage(f.dir.filePath("strong.kiv"), {pdf}, "pw", nullptr, kStrong), {pdf}, 0, "pw");
    f.vc->initPlayer(false);
    ASSERT_TRUE(f.vc->isPreparing());
    f.window->close();
    f.window.reset();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);

    f.restart();
    SetUp();
    std::atomic<bool> extracting{false};
    f.vc->useSiteExtractor(kiv::web::SiteCache::ExtractWithProgress(
        [&](const QString&, const QString&, const std::function<bool(qint64, qint64)>& progress) {
            extracting = true;
            while (progress(1, 2))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        }));
    const PackageItem site{"shop.site", 1, QByteArray(3000, 's')};
    listItems(writeTestPackage(f.dir.filePath("site.kiv"), {site}), {site}, 0);
    f.vc->initPlayer(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(extracting); }, 10000));
    f.window.reset();
    EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
    f.restart();
}

// Every document on which the PDF library loops is reported as an item that cannot be read, within the
// checker's deadline, and the window goes on: a clip selected next plays, and no checker process is left
// using the processor. Documents that only look alike are shown. A looping document left before its
// verdict is given up the same way.
TEST_F(Preparing, LoopingPdfsAreReportedAndTheClipAfterThemPlays) {
    quickChecker();
    const QList<pdffixture::LoopDocument> docs = pdffixture::loopDocuments();
    std::vector<PackageItem> items;
    for (const pdffixture::LoopDocument& doc : docs)
        items.push_back({QString::fromLatin1(doc.name) + ".pdf", 3, doc.bytes});
    // The page tree that lists itself once more, in bytes not checked before.
    items.push_back({"again.pdf", 3, pdffixture::makeSelfListingPageTree() + "% again\n"});
    const qint64 againRow = qint64(items.size()) - 1;
    items.push_back({"film.mp4", 1});
    const qint64 clipRow = qint64(items.size()) - 1;
    const QString pkg = writeTestPackage(f.dir.filePath("loops.kiv"), items);
    const auto select = [&](qint64 row) {
        f.vc->setWtPlayer(nullptr);
        listItems(pkg, items, row);
        f.vc->initPlayer(false);
    };
    for (qsizetype i = 0; i < docs.size(); ++i) {
        const pdffixture::LoopDocument& doc = docs[i];
        SCOPED_TRACE(doc.name);
        f.alerts.clear();
        script->made.clear();
        select(i);
        ASSERT_TRUE(f.settle());
        const bool shown = doc.loopsIn == pdffixture::LoopsIn::Nothing ||
                           (doc.loopsIn == pdffixture::LoopsIn::Render && doc.page > 0);
        EXPECT_EQ(messages(), shown ? QStringList() : QStringList{kCannotBeRead});
        EXPECT_EQ(f.vc->pages().state()._pdfCount > 0, shown);
        EXPECT_EQ(!o().kivShowImageView->image().isNull(), shown);
        if (!shown) {
            EXPECT_EQ(NDF_DebugOpenHandleCount(), 0);
        }
        select(clipRow);
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(script->made.size(), 1);
        EXPECT_NE(f.vc->wtPlayer(), nullptr) << "the clip plays";
    }
    expectNoCheckerSpins();

    // The page tree that lists itself, left while it is checked: the clip plays, nothing is said.
    f.alerts.clear();
    script->made.clear();
    select(againRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.vc->workState().checkingDocument; }, 10000));
    QTest::qWait(200);
    select(clipRow);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(script->made.size(), 1);
    EXPECT_EQ(messages(), QStringList());
    expectNoCheckerSpins();
}

// A later page on which the PDF library loops is reported when it is asked for; the page on show stays.
TEST_F(Preparing, ALaterPageThatLoopsIsReportedAndThePageOnShowStays) {
    quickChecker();
    for (const pdffixture::LoopDocument& doc : pdffixture::loopDocuments()) {
        if (QByteArray(doc.name) != "third_page_loops") continue;
        const PackageItem item{"third.pdf", 3, doc.bytes};
        listItems(writeTestPackage(f.dir.filePath("third.kiv"), {item}), {item}, 0);
        f.vc->initPlayer(false);
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.vc->pages().state()._pdfCount, 3);
        f.vc->nextAction();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.vc->pages().state().pdfImageIndex, 1);
        const QImage onShow = o().kivShowImageView->image();
        EXPECT_EQ(messages(), QStringList());
        f.vc->nextAction();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(messages(), QStringList{kCannotBeRead});
        EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 1);
        EXPECT_EQ(o().pdfItemTextField->text(), "2");
        EXPECT_EQ(o().kivShowImageView->image(), onShow);
        // The page before it still shows.
        f.vc->forwardAction();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.vc->pages().state().pdfImageIndex, 0);
    }
    expectNoCheckerSpins();
}
