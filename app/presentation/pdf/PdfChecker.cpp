// PdfChecker: the checker process, its requests and deadline, and the verdicts it leaves behind.
#include "PdfChecker.h"

#include "TPDFium.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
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

enum class Command { None, Open, Page };

// The request the checker is working on.
struct InFlight {
    Command command = Command::None;
    QByteArray digest;
    int page = -1;
    PdfChecker::Stage stage = PdfChecker::Stage::Load;
    QDeadlineTimer deadline;
};

// Of the password and the bytes, so a document opened with another password is another entry.
QByteArray digestOf(const QByteArray& password, const QByteArray& bytes) {
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const quint32 size = quint32(password.size());
    const char sizeBytes[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
    hash.addData(QByteArrayView(sizeBytes, 4));
    hash.addData(password);
    hash.addData(bytes);
    return hash.result();
}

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
        const int page = e.opened ? nextPage(e) : -1;
        if (e.opened && page < 0) return;
        if (!ensureProcess()) {
            noChecker();
            return;
        }
        if (openDigest != digest)
            sendOpen();
        else
            sendPage(page);
    }

    void start(Command command, int page) {
        inFlight = InFlight{command, digest, page, command == Command::Open ? Stage::Load : Stage::Page,
                            QDeadlineTimer(options.deadline)};
        timer.start(options.deadline);
    }

    void sendOpen() {
        ++sent;
        start(Command::Open, -1);
        process->write("open " + QByteArray::number(password.size()) + ' ' +
                       QByteArray::number(bytes.size()) + '\n');
        process->write(password);
        process->write(bytes);
    }

    void sendPage(int page) {
        start(Command::Page, page);
        process->write("page " + QByteArray::number(page) + '\n');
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
        // The checker goes with the program, however the program ends.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(p, &QProcess::readyReadStandardOutput, &context, [this, p] { onOutput(p); });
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
            damaged();
        } else if (inFlight.digest != digest) {
            kill(); // given up: nothing is learnt of a document no longer wanted
            drive();
        } else {
            timer.start(std::max<qint64>(1, inFlight.deadline.remainingTime()));
        }
    }

    // The request overran its deadline or the checker died under it: what it was working on is damaged.
    void damaged() {
        Entry& e = cache[inFlight.digest];
        Result result{Verdict::Damaged};
        result.stage = inFlight.stage;
        if (inFlight.command == Command::Page) {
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
        if (inFlight.command == Command::Page)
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
            damaged();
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
    d->dropCurrent();
    d->digest = digestOf(password, bytes);
    d->bytes = std::move(bytes);
    d->password = std::move(password);
    d->documentDone = std::move(done);
    Entry& e = d->current();
    if (!e.final && d->bytes.size() > INT32_MAX) {
        Result result{Verdict::NotLoaded};
        result.loadError = kTPDFiumErrFormat;
        Private::setFinal(e, result);
    }
    d->answerFromCache = e.final;
    d->supersede();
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
