// PdfChecker: the checker process, its requests and deadline, and the verdicts it leaves behind.
#include "PdfChecker.h"

#include "TPDFium.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcPdfCheck, "kiv.pdfcheck")

namespace kiv {
namespace {

enum class PageState : unsigned char { Unknown, Safe, Damaged };

// What is known of one document (by digest): its page count once opened, its verdict once final (Ok
// after its first page rendered), and each page's state.
struct Entry {
    bool opened = false;
    bool final = false;
    PdfChecker::Result result;
    std::vector<PageState> pages;
};

enum class Command { None, Open, Page, Show };

// The page memory is kept between pages up to this size (a page 2400 pixels wide of A4's shape is 32 MB).
constexpr qint64 kKeptPageMemory = qint64(48) << 20;

// A document goes down to the checker in pieces of this size, copied into the process's write buffer,
// the next one once less than this waits there.
constexpr qint64 kFeedPiece = qint64(1) << 20;

// The request the checker is working on (show: the size a Show request asked for; fed: how many of an
// Open request's document bytes were handed to the process).
struct InFlight {
    Command command = Command::None;
    QByteArray digest;
    int page = -1;
    PdfChecker::Stage stage = PdfChecker::Stage::Load;
    QDeadlineTimer deadline;
    std::optional<PdfChecker::ShowSize> show;
    qint64 fed = 0;
    // The processor time the checker had used when the request was sent (clock ticks; -1 unknown).
    qint64 ticksAtStart = -1;
};

// A process's state (the letter of /proc/<pid>/stat) and the processor time it used, user and system, in
// clock ticks; nothing when it is gone.
struct ProcessTime {
    char state = 0;
    qint64 ticks = 0;
};

std::optional<ProcessTime> processTime(qint64 pid) {
    if (pid <= 0) return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    const qsizetype name = text.lastIndexOf(')');
    if (name < 0) return std::nullopt;
    const QList<QByteArray> fields = text.mid(name + 2).split(' ');
    if (fields.size() < 13 || fields[0].size() != 1) return std::nullopt;
    return ProcessTime{fields[0][0], fields[11].toLongLong() + fields[12].toLongLong()};
}

} // namespace

// Of the password and the bytes, so a document opened with another password is another entry.
QByteArray PdfChecker::digestOf(const QByteArray& password, const QByteArray& bytes) {
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const quint32 size = quint32(password.size());
    const char sizeBytes[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
    hash.addData(QByteArrayView(sizeBytes, 4));
    hash.addData(password);
    hash.addData(bytes);
    return hash.result();
}

namespace {

const char* stageName(PdfChecker::Stage stage) {
    switch (stage) {
    case PdfChecker::Stage::Load:
        return "load";
    case PdfChecker::Stage::Pages:
        return "page count";
    case PdfChecker::Stage::Outline:
        return "outline";
    case PdfChecker::Stage::Page:
        break;
    }
    return "page";
}

void wipe(QByteArray& bytes) {
    // Only a copy of our own is wiped; a shared one belongs to the caller too.
    if (bytes.isDetached()) std::fill(bytes.data(), bytes.data() + bytes.size(), '\0');
    bytes.clear();
}

} // namespace

struct PdfChecker::Private {
    Options options;
    QObject context; // receiver of every connection and posted call: they end with it
    QTimer timer;
    QHash<QByteArray, Entry> cache;

    // The current document.
    QByteArray digest, bytes, password;
    DocumentDone documentDone;
    // The first page wanted before the verdict, until it was asked for once.
    std::optional<ShowSize> showWanted;
    FirstPageDone shownDone;
    bool answerFromCache = false;
    int wantedPage = -1;
    PageDone pageDone;
    int aheadPage = -1;
    quint64 generation = 0, pageGeneration = 0;

    // The checker process, the document open in it and its request; processes killed but not yet reaped.
    QProcess* process = nullptr;
    QByteArray openDigest;
    InFlight inFlight;
    QList<QPointer<QProcess>> killed;
    int started = 0, sent = 0;
    // Times the checker ended by itself under a request of the current document, and times it was lost
    // under one without the document being to blame.
    int selfEnds = 0, lostChecks = 0;
    // The memory the checker renders shown pages into (a memory file, -1 when none could be made).
    int pageMemory = -1;
    bool pageMemoryTried = false;

    explicit Private(Options o) : options(std::move(o)) {
        if (options.program.isEmpty()) options.program = programPath();
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &context, [this] { onTimer(); });
    }

    ~Private() {
        timer.stop();
        if (process) killed.append(process);
        process = nullptr;
        for (const QPointer<QProcess>& p : killed) {
            if (!p) continue;
            p->disconnect(&context);
            p->kill();
            p->waitForFinished(3000);
            delete p.data();
        }
        wipe(password);
        if (pageMemory >= 0) ::close(pageMemory);
    }

    Entry& current() { return cache[digest]; }

    template <class F> void post(F call) {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
    }

    // Hands the document's callback its verdict, later, from the event loop; at most once.
    void answerDocument(const Result& result) {
        if (documentDone)
            post([this, g = generation, done = std::move(documentDone), result] {
                if (g == generation) done(result);
            });
        documentDone = {};
    }

    // Hands the waiting page callback its answer the same way.
    void answerPage(bool safe) {
        if (pageDone)
            post([this, g = pageGeneration, done = std::move(pageDone), safe] {
                if (g == pageGeneration) done(safe);
            });
        pageDone = {};
        wantedPage = -1;
    }

    // Hands out what the current document's callbacks wait for, when it is known.
    void notify() {
        if (digest.isEmpty()) return;
        const Entry& e = current();
        if (e.final) {
            Result result = e.result;
            result.cached = answerFromCache;
            answerDocument(result);
        }
        if (!pageDone || wantedPage < 0) return;
        std::optional<bool> safe;
        if (e.final && e.result.verdict != Verdict::Ok)
            safe = false;
        else if (e.opened && std::size_t(wantedPage) >= e.pages.size())
            safe = false;
        else if (e.opened && e.pages[std::size_t(wantedPage)] != PageState::Unknown)
            safe = e.pages[std::size_t(wantedPage)] == PageState::Safe;
        if (safe) answerPage(*safe);
    }

    // The page the current document needs checked next: the first (for the verdict), the one asked for,
    // the one ahead.
    int nextPage(const Entry& e) const {
        for (const int page : {0, wantedPage, aheadPage})
            if (page >= 0 && std::size_t(page) < e.pages.size() &&
                e.pages[std::size_t(page)] == PageState::Unknown)
                return page;
        return -1;
    }

    // Sends the current document's next request when the checker is free.
    void drive() {
        if (inFlight.command != Command::None || digest.isEmpty()) return;
        Entry& e = current();
        if (e.final && e.result.verdict != Verdict::Ok) return;
        // The first page to show comes before its check, and only while the verdict is not known.
        const bool show = showWanted && e.opened && !e.final && !e.pages.empty();
        const int page = e.opened ? nextPage(e) : -1;
        if (e.opened && page < 0 && !show) return;
        if (!ensureProcess()) {
            noChecker();
            return;
        }
        if (openDigest != digest)
            sendOpen();
        else if (show)
            sendShow();
        else
            sendPage(page);
    }

    void start(Command command, int page) {
        inFlight = InFlight{command,
                            digest,
                            page,
                            command == Command::Open ? Stage::Load : Stage::Page,
                            QDeadlineTimer(options.deadline),
                            std::nullopt};
        if (command == Command::Show) inFlight.page = 0;
        if (const std::optional<ProcessTime> now = processTime(process->processId()))
            inFlight.ticksAtStart = now->ticks;
        timer.start(options.deadline);
    }

    void sendOpen() {
        ++sent;
        start(Command::Open, -1);
        process->write("open " + QByteArray::number(password.size()) + ' ' +
                       QByteArray::number(bytes.size()) + '\n');
        process->write(password);
        feed();
    }

    // Hands the checker the next pieces of the document its Open request waits for. Each piece is copied
    // into the process's write buffer, and only while the document is current: the caller's bytes are
    // kept only so long (and may be given back at once after), while the buffer is written out over many
    // turns of the event loop.
    void feed() {
        if (!process || inFlight.command != Command::Open || inFlight.digest != digest) return;
        while (inFlight.fed < bytes.size() && process->bytesToWrite() < kFeedPiece) {
            const qint64 piece = std::min(kFeedPiece, qint64(bytes.size()) - inFlight.fed);
            if (process->write(bytes.constData() + inFlight.fed, piece) != piece) return;
            inFlight.fed += piece;
        }
    }

    void sendPage(int page) {
        start(Command::Page, page);
        process->write("page " + QByteArray::number(page) + '\n');
    }

    void sendShow() {
        const ShowSize size = *showWanted;
        showWanted.reset(); // asked for once, whatever comes of it
        start(Command::Show, 0);
        inFlight.show = size;
        process->write("show 0 " + QByteArray::number(size.viewWidth, 'g', 17) + ' ' +
                       QByteArray::number(size.referenceWidth, 'g', 17) + '\n');
    }

    // The page memory, made once; the checker gets it as a descriptor of its own.
    int ensurePageMemory() {
        if (!pageMemoryTried) {
            pageMemoryTried = true;
            pageMemory = ::memfd_create("kivpdfcheck-page", MFD_CLOEXEC);
            if (pageMemory < 0) qCWarning(lcPdfCheck) << "no memory to share shown pages in";
        }
        return pageMemory;
    }

    // The page the checker rendered into the page memory, read out. It is read, never mapped: the checker
    // can resize the memory at any time (a document may have taken it over), and a mapping read past the
    // memory's end would kill the program (SIGBUS); a page cut short is no page. Pages larger than
    // kKeptPageMemory leave the memory emptied.
    QImage takeShownPage(int width, int height) {
        if (pageMemory < 0 || width <= 0 || height <= 0 || qint64(width) * height > kTPDFiumMaxBitmapPixels)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull() || image.bytesPerLine() != qsizetype(width) * 4) return {};
        char* out = reinterpret_cast<char*>(image.bits());
        const qint64 bytes = qint64(width) * height * 4;
        for (qint64 done = 0; done < bytes;) {
            const ssize_t got = ::pread(pageMemory, out + done, std::size_t(bytes - done), off_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {};
            done += got;
        }
        if (bytes > kKeptPageMemory && ::ftruncate(pageMemory, 0) != 0)
            qCDebug(lcPdfCheck) << "page memory kept";
        return image;
    }

    bool ensureProcess() {
        if (process) return true;
        if (!QFileInfo(options.program).isExecutable()) {
            qCWarning(lcPdfCheck) << "no PDF checker at" << options.program;
            return false;
        }
        auto* p = new QProcess(&context);
        p->setProgram(options.program);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int memory = ensurePageMemory();
        if (memory >= 0)
            p->setArguments({QString::fromLatin1(pdfcheck::kPageMemoryOption), QString::number(memory)});
        // The checker goes with the program, however the program ends; it keeps the page memory.
        p->setChildProcessModifier([memory] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (memory >= 0) ::fcntl(memory, F_SETFD, 0);
        });
        QObject::connect(p, &QProcess::readyReadStandardOutput, &context, [this, p] { onOutput(p); });
        QObject::connect(p, &QProcess::bytesWritten, &context, [this, p] {
            if (p == process) feed();
        });
        QObject::connect(p, &QProcess::finished, &context, [this, p] { onEnded(p, false); });
        QObject::connect(p, &QProcess::errorOccurred, &context, [this, p](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) onEnded(p, true);
        });
        process = p;
        openDigest.clear();
        ++started;
        p->start(QIODevice::ReadWrite);
        return process == p;
    }

    // Kills the checker; it is reaped when it has ended (or when the checker is destroyed).
    void kill() {
        timer.stop();
        inFlight = InFlight{};
        openDigest.clear();
        QProcess* p = process;
        process = nullptr;
        if (!p) return;
        p->disconnect(&context);
        if (p->state() == QProcess::NotRunning) {
            p->deleteLater();
            return;
        }
        const auto reap = [this, p] {
            if (p->state() != QProcess::NotRunning) return;
            killed.removeAll(p);
            p->deleteLater();
        };
        QObject::connect(p, &QProcess::finished, &context, reap);
        QObject::connect(p, &QProcess::errorOccurred, &context, reap);
        killed.append(p);
        p->kill();
    }

    void onOutput(QProcess* p) {
        while (p == process && p->canReadLine())
            answer(p->readLine().trimmed());
    }

    void answer(const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (inFlight.command == Command::Show && words.size() == 6 && words[0] == "show" && words[1] == "0") {
            shown(words);
            return;
        }
        bool numberOk = false;
        const int number = words.size() == 2 ? words[1].toInt(&numberOk) : 0;
        if (words.size() == 2 && words[0] == "at") {
            if (words[1] == "pages") inFlight.stage = Stage::Pages;
            if (words[1] == "outline") inFlight.stage = Stage::Outline;
            return;
        }
        Entry& e = cache[inFlight.digest];
        if (!numberOk || number < 0 || inFlight.command == Command::None) {
            qCWarning(lcPdfCheck) << "PDF checker said" << line;
            kill();
        } else if (inFlight.command == Command::Open && words[0] == "open") {
            if (!e.opened || e.pages.size() != std::size_t(number))
                e.pages.assign(std::size_t(number), PageState::Unknown);
            e.opened = true;
            e.result.pageCount = number;
            if (number == 0) setFinal(e, Result{Verdict::Ok});
            openDigest = inFlight.digest;
            finishRequest();
        } else if (inFlight.command == Command::Open && words[0] == "fail") {
            Result result{Verdict::NotLoaded};
            result.loadError = number;
            setFinal(e, result);
            finishRequest();
        } else if (inFlight.command == Command::Page && words[0] == "page" && number == inFlight.page &&
                   std::size_t(number) < e.pages.size()) {
            e.pages[std::size_t(number)] = PageState::Safe;
            if (number == 0) setFinal(e, Result{Verdict::Ok, e.result.pageCount});
            // The page after one that was asked for (or the first) is checked ahead.
            if (inFlight.digest == digest && (number == 0 || number == wantedPage)) aheadPage = number + 1;
            finishRequest();
        } else if (inFlight.command == Command::Show && words[0] == "fail") {
            // Nothing shown: the page is checked as any other, and the program renders it itself.
            finishRequest();
        } else if (inFlight.command == Command::Page && words[0] == "fail") {
            // The checker has no such page open: the page is not vouched for (and not asked for again).
            if (std::size_t(inFlight.page) < e.pages.size())
                e.pages[std::size_t(inFlight.page)] = PageState::Damaged;
            finishRequest();
        } else {
            qCWarning(lcPdfCheck) << "PDF checker said" << line;
            kill();
        }
        notify();
        drive();
    }

    // The first page came back from the checker: handed to the program while its document is current.
    void shown(const QList<QByteArray>& words) {
        bool wOk = false, hOk = false, pwOk = false, phOk = false;
        const int width = words[2].toInt(&wOk), height = words[3].toInt(&hOk);
        const QSizeF points(words[4].toDouble(&pwOk), words[5].toDouble(&phOk));
        const bool current = inFlight.digest == digest;
        finishRequest();
        QImage image;
        if (wOk && hOk && pwOk && phOk) image = takeShownPage(width, height);
        const int pages = current ? int(this->current().pages.size()) : 0;
        if (current && shownDone && !image.isNull())
            post([this, g = generation, done = std::move(shownDone), image, points, pages] {
                if (g == generation) done(image, points, pages);
            });
        shownDone = {};
        notify();
        drive();
    }

    // A verdict stays once final.
    static void setFinal(Entry& e, Result result) {
        if (e.final) return;
        e.final = true;
        e.result = result;
    }

    void finishRequest() {
        timer.stop();
        inFlight = InFlight{};
    }

    void onTimer() {
        if (inFlight.command == Command::None) return;
        if (inFlight.deadline.hasExpired()) {
            if (ranPastDeadline())
                damaged();
            else
                lost();
        } else if (inFlight.digest != digest) {
            kill(); // given up: nothing is learnt of a document no longer wanted
            drive();
        } else {
            timer.start(std::max<qint64>(1, inFlight.deadline.remainingTime()));
        }
    }

    // Whether the request's document kept the checker past the deadline: the checker is running (a document
    // the library loops on keeps it so), or it spent at least half the deadline on a processor. A checker
    // stopped (a debugger, SIGSTOP), stalled or not reading its input was not held there by the document.
    bool ranPastDeadline() const {
        const std::optional<ProcessTime> now = processTime(process ? process->processId() : 0);
        if (!now) return false;
        if (now->state == 'R') return true;
        const long tick = ::sysconf(_SC_CLK_TCK);
        return inFlight.ticksAtStart >= 0 && tick > 0 &&
               (now->ticks - inFlight.ticksAtStart) * 1000 / tick >= options.deadline.count() / 2;
    }

    // The checker was lost under a request without its document being to blame, as far as can be told: it
    // ended (killed from outside, crashed) or it was stopped or stalled past the deadline. A fresh checker
    // takes the request again, once per document; lost again under the same document, what it was working
    // on is damaged. Nothing is learnt of a document no longer wanted.
    void lost() {
        if (inFlight.digest != digest) {
            kill();
            drive();
            return;
        }
        if (lostChecks >= 1) {
            damaged();
            return;
        }
        ++lostChecks;
        qCWarning(lcPdfCheck) << "PDF checker lost; a fresh one checks the document again";
        retry();
    }

    // A fresh checker gets the request the lost one was working on.
    void retry() {
        const InFlight was = inFlight;
        kill();
        if (was.command == Command::Show && was.digest == digest) showWanted = was.show;
        drive();
    }

    // The request's document ran past its deadline, or a fresh checker was lost under it again: what it was
    // working on is damaged, and remembered so.
    void damaged() {
        Entry& e = cache[inFlight.digest];
        Result result{Verdict::Damaged};
        result.stage = inFlight.stage;
        if (inFlight.command == Command::Page || inFlight.command == Command::Show) {
            result.page = inFlight.page;
            if (std::size_t(inFlight.page) < e.pages.size())
                e.pages[std::size_t(inFlight.page)] = PageState::Damaged;
            if (inFlight.page == 0) setFinal(e, result);
        } else if (!e.final) {
            setFinal(e, result);
        } else if (inFlight.digest == digest) {
            // Opened again for a later page and lost: that page cannot be vouched for, and nothing more is
            // checked ahead (only pages asked for open it again).
            aheadPage = -1;
            answerPage(false);
        }
        if (inFlight.command == Command::Page || inFlight.command == Command::Show)
            qCWarning(lcPdfCheck) << "PDF document damaged: page" << inFlight.page << "does not render";
        else
            qCWarning(lcPdfCheck) << "PDF document damaged at its" << stageName(inFlight.stage);
        kill();
        notify();
        drive();
    }

    // The live checker ended (or could not start).
    void onEnded(QProcess* p, bool failedToStart) {
        if (p != process) return;
        if (failedToStart) {
            qCWarning(lcPdfCheck) << "PDF checker not started:" << p->errorString();
            kill();
            noChecker();
            return;
        }
        if (inFlight.command != Command::None) {
            // A checker that ended by itself (status 0: grown large, it takes no new document) never saw
            // the request: a fresh one gets it, once per document.
            if (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && selfEnds < 1) {
                ++selfEnds;
                retry();
                return;
            }
            lost();
            return;
        }
        kill(); // ended by itself between requests
    }

    void noChecker() {
        if (digest.isEmpty()) return;
        answerDocument(Result{Verdict::NoChecker});
        answerPage(false);
    }

    // A request for a document no longer current gets a short time more, then is given up.
    void supersede() {
        if (inFlight.command == Command::None || inFlight.digest == digest) return;
        const qint64 left = std::max<qint64>(0, inFlight.deadline.remainingTime());
        timer.start(int(std::min<qint64>(left, pdfcheck::kSupersedeGrace.count())));
    }

    void dropCurrent() {
        ++generation;
        ++pageGeneration;
        documentDone = {};
        pageDone = {};
        showWanted.reset();
        shownDone = {};
        selfEnds = lostChecks = 0;
        wantedPage = aheadPage = -1;
        answerFromCache = false;
        digest.clear();
        bytes.clear();
        wipe(password);
    }
};

PdfChecker::PdfChecker() : PdfChecker(Options{}) {}

PdfChecker::PdfChecker(Options options) : d(std::make_unique<Private>(std::move(options))) {}

PdfChecker::~PdfChecker() = default;

void PdfChecker::checkDocument(QByteArray bytes, QByteArray password, DocumentDone done) {
    Request request;
    request.bytes = std::move(bytes);
    request.password = std::move(password);
    checkDocument(std::move(request), std::move(done));
}

void PdfChecker::checkDocument(Request request, DocumentDone done) {
    d->dropCurrent();
    d->digest = request.digest.isEmpty() ? digestOf(request.password, request.bytes) : request.digest;
    d->bytes = std::move(request.bytes);
    d->password = std::move(request.password);
    wipe(request.password);
    d->documentDone = std::move(done);
    if (request.firstPage && request.firstPageDone) {
        d->showWanted = request.firstPage;
        d->shownDone = std::move(request.firstPageDone);
    }
    Entry& e = d->current();
    if (!e.final && d->bytes.size() > INT32_MAX) {
        Result result{Verdict::NotLoaded};
        result.loadError = kTPDFiumErrFormat;
        Private::setFinal(e, result);
    }
    d->answerFromCache = e.final;
    d->supersede();
    // The same document chosen again while its bytes still go down: the rest comes from these.
    d->feed();
    d->notify();
    d->drive();
}

void PdfChecker::checkPage(int index, PageDone done) {
    ++d->pageGeneration;
    d->pageDone = std::move(done);
    d->wantedPage = index;
    if (d->digest.isEmpty() || index < 0) {
        d->answerPage(false);
        return;
    }
    d->notify();
    d->drive();
}

bool PdfChecker::isPageSafe(int index) const {
    if (d->digest.isEmpty() || index < 0) return false;
    const auto it = d->cache.constFind(d->digest);
    if (it == d->cache.constEnd() || !it->final || it->result.verdict != Verdict::Ok) return false;
    return std::size_t(index) < it->pages.size() && it->pages[std::size_t(index)] == PageState::Safe;
}

void PdfChecker::cancel() {
    d->dropCurrent();
    if (d->inFlight.command != Command::None) {
        d->supersede();
    } else if (d->process && !d->openDigest.isEmpty()) {
        d->process->write("close\n");
        d->openDigest.clear();
    }
}

void PdfChecker::prepare() {
    d->ensureProcess();
}

QString PdfChecker::programPath() {
    return programPath(QCoreApplication::applicationDirPath());
}

QString PdfChecker::programPath(const QString& executableFolder) {
    const QString name = QString::fromLatin1(pdfcheck::kProgramName);
    const QString beside = QDir(executableFolder).filePath(name);
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString installed = QDir::cleanPath(executableFolder + '/' +
                                              QString::fromLatin1(pdfcheck::kInstalledFolder) + '/' + name);
    if (QFileInfo(installed).isExecutable()) return installed;
    return beside;
}

qint64 PdfChecker::processId() const {
    return d->process ? d->process->processId() : 0;
}

int PdfChecker::processesStarted() const {
    return d->started;
}

int PdfChecker::documentsSent() const {
    return d->sent;
}

} // namespace kiv
