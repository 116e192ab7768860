// Test runner of the programs on the test X server: its display (KIV_TEST_DISPLAY), a home, user
// defaults, data and cache of the process's own, the staged resources (KIV_TEST_RESOURCES, which each
// program defines) and sound to the dummy driver unless one is chosen. Without KIV_TEST_DISPLAY the program
// is skipped (exit status 77, SKIP_RETURN_CODE of its test).
#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const QByteArray display = qgetenv("KIV_TEST_DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "no KIV_TEST_DISPLAY: skipped\n");
        return 77;
    }
    QTemporaryDir home;
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    qputenv("KIV_RESOURCES_DIR", KIV_TEST_RESOURCES);
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
