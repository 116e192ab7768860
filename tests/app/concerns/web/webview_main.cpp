// Runner of the web-view tests: Qt WebEngine needs a real X server. KIV_TEST_DISPLAY (scripts/test.sh
// starts an Xvfb and sets it) or DISPLAY names it; root runs the engine without its sandbox and every
// run without the GPU. Each process has a home of its own. Built with KIV_TEST_WITHOUT_GL, the program
// runs as on an X server without OpenGL.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const QByteArray display = qgetenv("KIV_TEST_DISPLAY");
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "the web-view tests need an X server: set KIV_TEST_DISPLAY (see scripts/test.sh)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
#ifdef KIV_TEST_WITHOUT_GL
    // As on a server without GLX or EGL; Qt Quick's backend is the program's to choose.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qunsetenv("QT_QUICK_BACKEND");
#endif
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
#ifdef KIV_TEST_RESOURCES
    qputenv("KIV_RESOURCES_DIR", KIV_TEST_RESOURCES);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivplayer"));
    return RUN_ALL_TESTS();
}
