// The window while it works, on an X server: the program's own window, controller and engine in one
// process, a package written with the strongest key derivation a reader accepts (5,000,000 iterations)
// and a password, the real password box. Measured, each with the longest time the main thread did not
// answer a 2 ms timer (its lateness) and the machine's load average:
//   - Return in the password box to the package's item list drawn;
//   - a double click on a clip of the package to its first picture, against the same clip added as a
//     plain file (five of each by default, alternating);
//   - a double click on a PDF item to its first page drawn: a text document of four pages and a page that
//     is one 1600 x 1600 picture (five each by default, every one in bytes not checked before);
//   - a zipped site of many small files selected: the first showing (copied out of the package and
//     extracted) and the second (from the cache), to its page loaded.
// Run by bench/run.sh window (needs DISPLAY). It uses nothing but what the window has always offered, so
// it builds against earlier versions of the program too (the figures before).
//   window_bench [site files] [repeats]      (defaults 41462 and 5)
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "bench_window.h"
#include "controls/FileTableCellView.h"
#include "controls/ReadFileView.h"
#include "controls/ZYKImageView.h"
#include "fixtures.h"
#include "concerns/web/SiteWebView.h"
#include "window/ViewController.h"
#include "writer.h"

namespace {

using benchwindow::waitUntil;

constexpr char kPassword[] = "bench-pw";
constexpr uint32_t kIterations = 5'000'000;

// The longest time the main thread did not answer a timer that asks every 2 ms.
class StallMeter : public QObject {
  public:
    StallMeter() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(2);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _clock.start();
        _timer.start();
    }
    void reset() {
        _last = _clock.nsecsElapsed();
        _longest = 0;
    }
    // The longest wait beyond the timer's interval, in ms.
    double longestMs() const {
        const qint64 now = _clock.nsecsElapsed();
        return std::max<double>(0, std::max(_longest, now - _last) / 1e6 - 2.0);
    }

  private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0, _longest = 0;
};

// Waits for an event of type on target (or, with target qApp, on any object) where seen(object) holds,
// processing events; the time it came.
class FirstEvent : public QObject {
  public:
    FirstEvent(QObject* target, QEvent::Type type, std::function<bool(QObject*)> seen)
        : _target(target), _type(type), _seen(std::move(seen)) {
        target->installEventFilter(this);
        _clock.start();
    }
    ~FirstEvent() override {
        if (_target) _target->removeEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == _type && _ms < 0 && _seen(o)) _ms = _clock.nsecsElapsed() / 1e6;
        return false;
    }
    // The time from the start to the event, in ms; -1 when it did not come within timeout.
    double wait(int timeoutMs) {
        (void)waitUntil([this] { return _ms >= 0; }, timeoutMs);
        return _ms;
    }

  private:
    QPointer<QObject> _target;
    QEvent::Type _type;
    std::function<bool(QObject*)> _seen;
    QElapsedTimer _clock;
    double _ms = -1;
};

QString loadAverage() {
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return QString::fromLatin1(f.readAll()).section(' ', 0, 0);
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString range(const std::vector<double>& v) {
    if (v.empty()) return "-";
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QString("%1 (%2 to %3)").arg(median(v), 0, 'f', 0).arg(*lo, 0, 'f', 0).arg(*hi, 0, 'f', 0);
}

// Four pages of text as an application writes them (embedded fonts), and one page that is a large picture.
QByteArray textDocument() {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(576, 792), QPageSize::Point));
    writer.setResolution(72);
    QPainter p(&writer);
    for (int page = 0; page < 4; ++page) {
        if (page) writer.newPage();
        QFont heading("DejaVu Serif");
        heading.setPixelSize(24);
        p.setFont(heading);
        p.drawText(QRectF(40, 30, 496, 40), Qt::AlignCenter, QString("Chapter %1").arg(page + 1));
        QFont body("DejaVu Serif");
        body.setPixelSize(9);
        p.setFont(body);
        for (int line = 0; line < 50; ++line)
            p.drawText(QPointF(40, 100 + line * 13),
                       QString("Line %1 of page %2: the quick brown fox jumps over the lazy dog, again and "
                               "again, while the text runs on to the margin.")
                           .arg(line + 1)
                           .arg(page + 1));
        p.fillRect(QRectF(40, 760, 200, 12), QColor(200, 60, 60));
    }
    p.end();
    return out;
}

QByteArray pictureDocument() {
    QImage noise(1600, 1600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | random.generate();
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(576, 792), QPageSize::Point));
    writer.setResolution(72);
    QPainter p(&writer);
    p.drawImage(QRectF(0, 108, 576, 576), noise);
    p.end();
    return out;
}

// A site of `files` small pages (about 1.7 KB each, text that packs about 2:1) in folders of 1,000, and
// its home page.
std::string writeSite(const QString& path, int files) {
    kivfixtures::ZipEntries entries;
    entries.push_back({"index.html", "<html><head><title>Big site</title></head><body><h1>A big site</h1>"
                                     "</body></html>"});
    QRandomGenerator random(11);
    static const char* words[] = {"lorem", "ipsum", "dolor", "sit",     "amet",   "consectetur", "adipiscing",
                                  "elit",  "sed",   "do",    "eiusmod", "tempor", "incididunt",  "labore"};
    for (int i = 1; i < files; ++i) {
        std::string body = "<html><body>";
        const int n = 200 + int(random.bounded(3000));
        while (int(body.size()) < n) {
            body += words[random.bounded(14)];
            body += ' ';
            body += char('a' + random.bounded(26));
            body += char('0' + random.bounded(10));
            body += ' ';
        }
        body += "</body></html>";
        char name[64];
        std::snprintf(name, sizeof name, "pages/%02d/p%05d.html", i / 1000, i);
        entries.push_back({name, body});
    }
    return kivfixtures::makeZip(path.toStdString(), entries);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Row {
    QString what;
    QString time;
    QString stall;
    QString load;
};

} // namespace

int main(int argc, char** argv) {
    if (!benchwindow::useXServer("window_bench")) return 2;
    const int siteFiles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41462;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString dir = benchwindow::benchDir();
    QApplication app(argc, argv);

    // The clip: 1080p H.264 with sound, as the playing benchmark uses.
    const QString clip = dir + "/window_1080p.mp4";
    if (std::string e = benchwindow::makeClip1080(clip, 12); !e.empty()) {
        fprintf(stderr, "clip: %s\n", e.c_str());
        return 1;
    }
    const QString site = dir + QString("/window_site_%1.zip").arg(siteFiles);
    if (!QFile::exists(site)) {
        if (std::string e = writeSite(site, siteFiles); !e.empty()) {
            fprintf(stderr, "site: %s\n", e.c_str());
            return 1;
        }
    }
    // Each bench run writes its package anew (another file: its key is derived again), the PDF items in
    // bytes no run checked before.
    const QString package = dir + "/window_strong.kiv";
    const QByteArray text = textDocument(), picture = pictureDocument();
    const QByteArray runMark = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    {
        hxk::PackagePlan plan;
        plan.password = kPassword;
        plan.iterations = kIterations;
        const auto add = [&plan](const std::string& name, const QByteArray& bytes, int type) {
            hxk::ItemPlan item;
            item.name = name;
            item.bytes.assign(bytes.begin(), bytes.end());
            item.type = type;
            plan.items.push_back(item);
        };
        add("clip.mp4", readAll(clip), 1);
        for (int i = 0; i < repeats; ++i) {
            add("text" + std::to_string(i) + ".pdf",
                text + "% " + runMark + ' ' + QByteArray::number(i) + '\n', 3);
            add("picture" + std::to_string(i) + ".pdf",
                picture + "% " + runMark + ' ' + QByteArray::number(i) + '\n', 3);
        }
        add("big.site", readAll(site), 1);
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        photo.save(&b, "PNG");
        add("photo.png", png, 11);
        if (std::string e = hxk::writePackage(plan, package.toStdString()); !e.empty()) {
            fprintf(stderr, "package: %s\n", e.c_str());
            return 1;
        }
    }
    const qint64 clipRow = 0, siteRow = 1 + 2 * repeats, photoRow = siteRow + 1;

    benchwindow::BenchWindow bench(QSize(1280, 800));
    ViewController* vc = bench.vc();
    if (!bench.show()) return 1;
    StallMeter stall;
    std::vector<Row> rows;
    const auto clipShown = [&](double timeoutMs) -> double {
        // The click closed the player before and makes a new one (once the item is read).
        HXMoviePlayer* engine = bench.nextEngine(int(timeoutMs));
        if (!engine) return -1;
        GLES2View* layer = engine->renderView();
        FirstEvent first(layer, QEvent::Paint, [layer](QObject*) { return layer->pictureCount() > 0; });
        return first.wait(int(timeoutMs));
    };

    // The plain clip first, then the package: the password box comes up; Return is pressed in it.
    vc->addfileWithFilelist({clip});
    (void)waitUntil([&] { return vc->playbackState().isPlaying; }, 10000);
    vc->playPausePlayer();
    double listedMs = -1, listStall = -1;
    FirstEvent* listDrawn = nullptr;
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QLineEdit* field = box ? box->findChild<QLineEdit*>() : nullptr;
        if (!field) {
            fprintf(stderr, "no password box\n");
            return;
        }
        QTest::keyClicks(field, kPassword);
        // A row of the package's items drawn.
        listDrawn = new FirstEvent(qApp, QEvent::Paint, [&](QObject* o) {
            const auto& files = vc->listState().kivFiles;
            return qobject_cast<FileTableCellView*>(o) && !vc->listState().isSelectedKivList &&
                   !files.isEmpty() && files.last().hasItems();
        });
        stall.reset();
        QTest::keyClick(field, Qt::Key_Return);
    });
    vc->addfileWithFilelist({package});
    (void)waitUntil([&] { return listDrawn != nullptr; }, 10000);
    if (listDrawn) {
        listedMs = listDrawn->wait(60000);
        listStall = stall.longestMs();
        delete listDrawn;
    }
    rows.push_back({"Return in the password box to the item list drawn (key derived: 5,000,000 iterations)",
                    QString::number(listedMs, 'f', 0) + " ms", QString::number(listStall, 'f', 0) + " ms",
                    loadAverage()});
    // The package's first item (the clip) starts; let it.
    QTest::qWait(2000);

    // Clips: the package's clip and the plain file, alternately.
    std::vector<double> itemMs, itemStall, plainMs, plainStall;
    const qint64 plainIndex = 0, packageIndex = 1;
    for (int i = 0; i < repeats; ++i) {
        for (const bool inPackage : {true, false}) {
            ListState& list = vc->listController().state();
            list.currentPlayIndex = inPackage ? packageIndex : plainIndex;
            list.isSelectedKivList = !inPackage;
            list.currentSelectKivIndex = photoRow; // another row than the clip's
            vc->refreshPlayListView();
            QTest::qWait(300);
            bench.forgetEngine();
            stall.reset();
            QElapsedTimer t;
            t.start();
            vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, inPackage ? clipRow : plainIndex);
            const double shown = clipShown(20000);
            const double ms = shown < 0 ? -1 : t.nsecsElapsed() / 1e6;
            (inPackage ? itemMs : plainMs).push_back(ms);
            (inPackage ? itemStall : plainStall).push_back(stall.longestMs());
            QTest::qWait(500);
            if (bench.engine()) vc->playPausePlayer();
        }
    }
    const QString load = loadAverage();
    const QString times = QString(" (%1)").arg(repeats);
    rows.push_back({"double click on the package's clip to its first picture" + times, range(itemMs) + " ms",
                    range(itemStall) + " ms", load});
    rows.push_back({"double click on the same clip added as a plain file" + times, range(plainMs) + " ms",
                    range(plainStall) + " ms", load});
    rows.push_back({"ratio package / plain (medians)",
                    QString::number(median(itemMs) / median(plainMs), 'f', 2), "", ""});

    // PDF items: each in bytes not checked before.
    ListState& list = vc->listController().state();
    list.currentPlayIndex = packageIndex;
    list.isSelectedKivList = false;
    vc->refreshPlayListView();
    bool pagesCame = true;
    for (const bool pictures : {false, true}) {
        std::vector<double> ms, stalls;
        for (int i = 0; i < repeats; ++i) {
            vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, photoRow);
            QTest::qWait(600);
            KivShowImageView* view = vc->outlets().kivShowImageView;
            const qint64 before = view->image().cacheKey();
            FirstEvent page(view, QEvent::Paint, [&](QObject*) {
                return !view->image().isNull() && view->image().cacheKey() != before;
            });
            stall.reset();
            QElapsedTimer t;
            t.start();
            vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, 1 + 2 * i + (pictures ? 1 : 0));
            const double shown = page.wait(20000);
            ms.push_back(shown < 0 ? -1 : t.nsecsElapsed() / 1e6);
            pagesCame = pagesCame && shown >= 0;
            stalls.push_back(stall.longestMs());
            QTest::qWait(500);
        }
        rows.push_back(
            {(pictures
                  ? "double click on a PDF item, a page that is one 1600 x 1600 picture, to the page drawn"
                  : "double click on a PDF item of 4 text pages to its first page drawn") +
                 times,
             range(ms) + " ms", range(stalls) + " ms", loadAverage()});
    }

    // The site: first showing (copied and extracted), then again from the cache. Qt WebEngine starts once
    // per process (its first view costs a main-thread stall of its own, whatever it shows): it is started
    // here first, so that the figures are the site's.
    {
        QWebEngineView warm;
        bool loaded = false;
        QObject::connect(&warm, &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
        warm.setHtml("<p>warm</p>");
        (void)waitUntil([&] { return loaded; }, 20000);
    }
    bool sitesCame = true;
    for (const char* what : {"first", "second"}) {
        vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, photoRow);
        QTest::qWait(600);
        stall.reset();
        QElapsedTimer t;
        t.start();
        vc->actionMouseDoubleDownForFileTableCellViewBlock(nullptr, siteRow);
        bool loaded = false;
        QMetaObject::Connection c;
        (void)waitUntil(
            [&] {
                if (vc->webView() && !c)
                    c = QObject::connect(vc->webView(), &QWebEngineView::loadFinished,
                                         [&loaded](bool) { loaded = true; });
                return loaded;
            },
            600000);
        const double ms = loaded ? t.nsecsElapsed() / 1e6 : -1;
        sitesCame = sitesCame && loaded;
        rows.push_back(
            {QString("the site of %1 files (%2 MB zipped) selected, %3 showing, to its page loaded")
                 .arg(siteFiles)
                 .arg(QFileInfo(site).size() / 1e6, 0, 'f', 0)
                 .arg(what),
             QString::number(ms, 'f', 0) + " ms", QString::number(stall.longestMs(), 'f', 0) + " ms",
             loadAverage()});
        QTest::qWait(500);
    }

    printf("| measure | time | longest main-thread stall | load average (1 min) |\n|---|---|---|---|\n");
    for (const Row& r : rows)
        printf("| %s | %s | %s | %s |\n", qPrintable(r.what), qPrintable(r.time), qPrintable(r.stall),
               qPrintable(r.load));
    fflush(stdout);
    // A step whose outcome never came (-1 above) means the window no longer does what is measured.
    const auto came = [](const std::vector<double>& v) {
        return std::none_of(v.begin(), v.end(), [](double ms) { return ms < 0; });
    };
    if (listedMs < 0 || !came(itemMs) || !came(plainMs) || !pagesCame || !sitesCame) {
        fprintf(stderr, "window_bench: a step did not come to its end (-1 above)\n");
        return 1;
    }
    return 0;
}
