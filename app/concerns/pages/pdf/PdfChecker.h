// PdfChecker: tells, before the program loads a PDF document itself, whether the PDF library comes back
// from it. The document is opened in the checker program `kivpdfcheck` (PdfCheckProtocol.h), one process
// kept alive and reused between documents, killed when a request overruns the deadline: a document on
// which the library loops then costs a few seconds of one core in that process, never the program.
//
// What is checked: a document's load, page count, outline and first page (checkDocument), then each later
// page before it is shown (checkPage; the page after the last one asked for is checked ahead). A page is
// checked by reading its size and rendering it small. Verdicts are remembered for the checker's life by the
// digest of the password and the bytes, so the same bytes are checked once. A checker lost under a request
// without its document being to blame (killed or stopped from outside, stalled, crashed) does not make
// the document damaged: a fresh one checks it again, and only a second loss counts.
//
// A document not checked before can have its first page rendered by the checker the way the program shows
// it (Request::firstPage), handed back through memory shared with the checker process before the verdict,
// so the program shows it without rendering it again and loads the document itself after the verdict.
//
// Threads: main thread only (it runs on the main event loop; nothing here ever waits). Callbacks are
// always called later from the event loop, never inside the call that asked; they may ask again or
// cancel, but must not destroy the checker. A newer checkDocument or cancel drops every callback of the
// document before; a newer checkPage drops the page callback still waiting.
// Ownership: the checker owns its processes; every process it starts is killed and reaped, at the latest
// when the checker is destroyed (which waits for the killed processes to be reaped).
#pragma once

#include "PdfCheckProtocol.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class PdfChecker {
  public:
    enum class Verdict {
        Ok,        // the document loads and its first page renders: load it; pageCount pages
        NotLoaded, // the PDF library refuses it (loadError: 3 not a PDF, 4 wrong password, ...)
        Damaged,   // the library kept the checker past the deadline, or a fresh checker was lost on the
                   // same bytes again (crashed, killed): do not load it
        NoChecker, // the checker program is missing or cannot be started
    };
    // Where a damaged document stopped: its load, its page count, its outline, or a page.
    enum class Stage { Load, Pages, Outline, Page };
    struct Result {
        Verdict verdict = Verdict::Damaged;
        int pageCount = 0;
        int loadError = 0;
        Stage stage = Stage::Load;
        int page = -1;       // Stage::Page: the page
        bool cached = false; // known before, no process asked
    };
    using DocumentDone = std::function<void(const Result&)>;
    // true: the page may be rendered; false: it loops, or the document is not Ok.
    using PageDone = std::function<void(bool safe)>;

    // The widths the program shows a page for (pages::renderSize): its view's and its reference frame's.
    struct ShowSize {
        double viewWidth = 0;
        double referenceWidth = 0;
    };
    // The first page as the program shows it (Format_RGB32, white where nothing is drawn), the page's
    // size in points and the document's page count; called once, later, from the event loop, before the
    // document's verdict. Not called when the checker could not render it (the program renders it itself
    // after an Ok verdict).
    using FirstPageDone = std::function<void(const QImage& page, const QSizeF& points, int pageCount)>;
    struct Request {
        QByteArray bytes;
        QByteArray password;
        // digestOf(password, bytes) when the caller has it (it is computed here otherwise).
        QByteArray digest;
        // The first page is wanted at this size (documents checked before: never rendered here).
        std::optional<ShowSize> firstPage;
        FirstPageDone firstPageDone;
    };

    struct Options {
        std::chrono::milliseconds deadline = pdfcheck::kDeadline;
        QString program; // empty: programPath()
    };

    PdfChecker();
    explicit PdfChecker(Options options);
    ~PdfChecker();
    PdfChecker(const PdfChecker&) = delete;
    PdfChecker& operator=(const PdfChecker&) = delete;

    // Checks a document; it becomes the current one, and `done` gets its verdict once. The bytes are
    // kept while the document is current (a checker started anew needs them again) and read only then:
    // bytes the caller lends (QByteArray::fromRawData) need to stay valid until it checks another
    // document or cancels, and may be given back at once after.
    void checkDocument(QByteArray bytes, QByteArray password, DocumentDone done);
    void checkDocument(Request request, DocumentDone done);
    // What verdicts are remembered by. Any thread.
    static QByteArray digestOf(const QByteArray& password, const QByteArray& bytes);
    // Checks page `index` of the current document; `done` gets the answer once (false at once when the
    // document is not Ok or there is no such page).
    void checkPage(int index, PageDone done);
    // Whether page `index` of the current document is known to be safe now.
    bool isPageSafe(int index) const;
    // Drops the current document and its callbacks; a request still running for it is given up.
    void cancel();
    // Starts the checker process now (when none runs), so that the next document does not wait for its
    // start; it then waits for work without running.
    void prepare();

    // The checker program: beside the running executable, else in <its folder>/../libexec/kivplayer.
    static QString programPath();
    static QString programPath(const QString& executableFolder);

    // For tests and benchmarks: the live checker process (0 when none), how many were started, and how
    // many documents were sent to one.
    qint64 processId() const;
    int processesStarted() const;
    int documentsSent() const;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiv
