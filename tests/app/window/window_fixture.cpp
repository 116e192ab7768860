/*
 * Builds a main window with its ViewController on user defaults kept in a temporary folder, and
 * replaces the controller's four dialogs with lambdas that record every request and answer from
 * queued lists, so tests never block on a box. The construction order in make() matters: the
 * dialogs are swapped before viewDidLoad runs, and the delegate is attached before the controller
 * is made. restart() destroys the window and delegate but keeps the folder, defaults and the
 * recorded and queued lists. settle(), showPdf() and chooseKiv() drive the event loop until the
 * controller's asynchronous work finishes.
 */
#include "window_fixture.h"

#include "qt_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>

// The defaults file lives inside dir and is made once here, not in make(), so it survives
// restart().
WindowFixture::WindowFixture(bool withDelegate, QSize size) : _withDelegate(withDelegate), _size(size) {
    defaults = std::make_unique<kiv::UserDefaults>(dir.filePath("defaults.conf"));
    make();
}

// The window goes first, while the delegate it was handed to still exists.
WindowFixture::~WindowFixture() {
    window.reset();
    delegate.reset();
}

void WindowFixture::make() {
    if (_withDelegate) delegate = std::make_unique<AppDelegate>();
    window = std::make_unique<QMainWindow>();
    window->resize(_size);
    if (delegate) delegate->setMainWindow(window.get());
    // Without a delegate the controller gets a default-constructed WindowHost.
    vc = new ViewController(window.get(), defaults.get(), delegate ? delegate->windowHost() : WindowHost{});
    ViewController::Dialogs& d = vc->dialogs();
    // Copied before the lambdas below overwrite it, so a test can still reach the controller's
    // real dialogs.
    original = d;
    d.openPanel = [this](const ViewController::OpenPanelRequest& r) {
        panelRequests << r;
        // Each panel consumes one queued list; with the queue empty the panel answers an empty
        // list, as if nothing was chosen.
        return panelAnswers.isEmpty() ? QStringList() : panelAnswers.takeFirst();
    };
    d.alert = [this](const QString& t, const QString& m, const QString& b) { alerts << Alert{t, m, b}; };
    d.reopenAlert = [this](const QString& path, const QString&, const QString&, const QString&) {
        reopenQuestions << path;
        // The same reopenAnswer is returned for every question; it is not consumed.
        return reopenAnswer;
    };
    d.password = [this](const kiv::PasswordPrompt& prompt) -> std::optional<QString> {
        passwordPrompts << prompt;
        // An empty queue reads as a cancelled box.
        if (passwordAnswers.isEmpty()) return std::nullopt;
        return passwordAnswers.takeFirst();
    };
    // Runs only after the dialogs are replaced, so any dialog raised while loading goes through
    // the lambdas.
    vc->viewDidLoad();
    if (delegate) delegate->customTitlebarViewWithView(vc->view());
}

// panelAnswers, alerts and the other lists are not cleared, and original is taken again from the
// new controller.
void WindowFixture::restart() {
    window.reset();
    delegate.reset();
    make();
}

QString WindowFixture::touch(const QString& name) {
    const QString path = dir.filePath(name);
    // A one-byte file, so the path exists and is not empty.
    kivfixtures::writeFile(path, "x");
    return path;
}

QStringList WindowFixture::listedPaths() const {
    QStringList out;
    for (const FileEntry& e : vc->listState().kivFiles)
        out << e.path;
    return out;
}

bool WindowFixture::settle(int timeoutMs) const {
    const auto idle = [this] { return !vc->isPreparing() && vc->workState().jobs->running() == 0; };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // What is queued runs first (it may start work), then the work is waited for.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (idle()) return true;
        // The timeout is checked only after a full pass, so with timeoutMs 0 one pass still runs
        // and returns true if already idle.
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(2);
    }
}

bool WindowFixture::showPdf(const QByteArray& bytes, int timeoutMs) {
    // The bytes as the package library hands them over.
    kiv::NdfBuffer buffer(
        static_cast<unsigned char*>(std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)))));
    // The size passed to malloc is at least 1, so an empty array still gets a buffer; a failed
    // allocation returns false.
    if (!buffer) return false;
    std::memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
    // Shared with the callback so the flag stays valid if the callback runs after a timeout has
    // already returned.
    auto shown = std::make_shared<bool>(false);
    vc->pages().showDocument(std::move(buffer), bytes.size(), kiv::PdfChecker::digestOf({}, bytes),
                             [shown] { *shown = true; });
    // Success needs the callback to have run, preparation to be over and at least one PDF page
    // counted.
    return QTest::qWaitFor([&] { return *shown && !vc->isPreparing(); }, timeoutMs) &&
           vc->pages().state()._pdfCount > 0;
}

std::optional<bool> WindowFixture::chooseKiv() {
    auto answer = std::make_shared<std::optional<bool>>();
    vc->chooseKiv(true, [answer](bool result) { *answer = result; });
    // The result of settle is ignored; if the callback never ran, answer stays empty.
    settle();
    return *answer;
}
