// Pictures of the window while a PDF page is paged, zoomed, turned, dragged and set back, to look at (not a
// test):
//   pages_shots <folder>
// Saves 01-page1.png ... 09-fit-again.png of the main window (a document of three pages: portrait,
// landscape, and portrait with a rotation of its own). Offscreen unless QT_QPA_PLATFORM says otherwise;
// home and user defaults of its own.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "pages_fixture.h"
#include "window_fixture.h"

namespace {

class Shots {
  public:
    explicit Shots(QString folder) : _folder(std::move(folder)) {}

    bool run() {
        f.window->show();
        f.window->activateWindow();
        if (!QTest::qWaitForWindowActive(f.window.get())) return fail("the window did not become active");
        if (!showPdf(pagesfixture::makePagesPdf({{595, 842}, {842, 595}, {595, 842, 90}})))
            return fail("the document was not shown");
        shot("page1");
        // Paged as the user pages: the arrows beside the page field.
        click(o().rightshowBtn);
        f.settle();
        shot("page2-landscape");
        click(o().rightshowBtn);
        f.settle();
        shot("page3-own-rotation");
        click(o().leftshowBtn);
        click(o().leftshowBtn);
        f.settle();
        for (int i = 0; i < 3; ++i)
            click(o().scaleOutBtn);
        shot("zoomed-in-3");
        click(o().clockwiseRotationBtn);
        shot("turned-clockwise");
        const QPoint p = o().leftContentView->mapTo(f.window.get(), o().leftContentView->rect().center());
        QTest::mouseMove(win(), p);
        QTest::mousePress(win(), Qt::LeftButton, {}, p);
        QTest::mouseMove(win(), p + QPoint(120, 80));
        QTest::mouseRelease(win(), Qt::LeftButton, {}, p + QPoint(120, 80));
        shot("dragged-right-down");
        for (int i = 0; i < 3; ++i)
            click(o().scaleInBtn);
        click(o().negativeRotationBtn);
        shot("back-to-fit");
        click(o().showbiliBtn);
        shot("actual-size");
        click(o().showbiliBtn);
        shot("fit-again");
        return _failed == 0;
    }

  private:
    const Outlets& o() const { return f.vc->outlets(); }
    QWindow* win() const { return f.window->windowHandle(); }

    bool fail(const char* what) {
        std::fprintf(stderr, "pages_shots: %s\n", what);
        return false;
    }

    // What showing a PDF item does once its bytes are read, with the picture views the window shows.
    bool showPdf(const QByteArray& bytes) {
        KivShowImageView* view = o().kivShowImageView;
        view->setScaleValue(1.0);
        view->setRotateValue(0);
        view->setMouseDraggedBlock(
            [vc = f.vc](ZYKImageView* v, QMouseEvent* e) { vc->pages().onPictureDragged(v, e); });
        o().unAddFileBackgroundView->hide();
        view->show();
        o().imageTabbarView->show();
        o().bottomContentView->hide();
        return f.showPdf(bytes);
    }

    // A click as the user makes it: the pointer comes in, presses and releases; queued actions run.
    void click(QWidget* button) {
        const QPoint centre = button->mapTo(f.window.get(), button->rect().center());
        QTest::mouseMove(win(), QPoint(2, 2));
        QTest::mouseMove(win(), centre);
        QTest::mousePress(win(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(win(), Qt::LeftButton, {}, centre);
        QTest::qWait(20);
    }

    void shot(const char* what) {
        QTest::qWait(50);
        const QString path = QString("%1/%2-%3.png").arg(_folder).arg(++_count, 2, 10, QChar('0')).arg(what);
        if (!f.window->grab().save(path)) {
            std::fprintf(stderr, "pages_shots: cannot write %s\n", qPrintable(path));
            ++_failed;
        }
    }

    QString _folder;
    WindowFixture f;
    int _count = 0;
    int _failed = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pages_shots <folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "pages_shots: cannot make %s\n", argv[1]);
        return 1;
    }
    Shots shots(folder);
    return shots.run() ? 0 : 1;
}
