// Test runner shared by the Qt test programs: one QApplication for the whole run, offscreen unless a
// display is chosen, sound to the dummy driver, and a home, user defaults, data and cache of the
// process's own (ctest runs test processes in parallel). KIV_TEST_RESOURCES, when a program defines it, is
// where the program's resources are found.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
#ifdef KIV_TEST_RESOURCES
    qputenv("KIV_RESOURCES_DIR", KIV_TEST_RESOURCES);
#else
    qunsetenv("KIV_RESOURCES_DIR");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
