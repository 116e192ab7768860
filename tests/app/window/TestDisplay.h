// The start of the test programs that need the test X server: its display, a private home and the staged
// resources. Without KIV_TEST_DISPLAY such a program is skipped (exit status 77).
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>

namespace kivtest {

// Points the process at the test display; false when there is none. Call before QApplication is made;
// home lives as long as the program.
inline bool useTestDisplay(const QTemporaryDir& home, const char* resources) {
    const QByteArray display = qgetenv("KIV_TEST_DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "no KIV_TEST_DISPLAY: skipped\n");
        return false;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("KIV_RESOURCES_DIR", resources);
    return true;
}

} // namespace kivtest
