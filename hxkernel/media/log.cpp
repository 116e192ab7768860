/*
 * Writes the library's log lines to syslog and, when HXKERNEL_LOG is set, to stderr, holding
 * warnings and errors to a budget per second. logLine is the one sink. logLinef formats into it,
 * and ffmpegLog, installed once by routeFfmpegLog, joins FFmpeg's pieces per thread and hands it
 * whole lines. The window start, its line count and the dropped count are shared by all threads
 * and touched only under g_logM.
 */
#include "log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <syslog.h>

extern "C" {
#include <libavutil/log.h>
}

namespace hxk::media {

namespace {

std::mutex g_logM;
// The window is one whole second of the steady clock; -1 matches no second, so the first warning
// always opens a window.
int64_t g_windowStart = -1; // seconds of the steady clock
int g_windowLines = 0;
long g_dropped = 0;

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void writeLine(int priority, const char* text, bool toStderr) {
    syslog(LOG_USER | priority, "libHXKernel: %s", text);
    if (toStderr) std::fprintf(stderr, "libHXKernel: %s\n", text);
}

// HXKERNEL_LOG, read at every line: tests and programs may set it while running.
bool switchedOn() {
    const char* on = std::getenv("HXKERNEL_LOG");
    return on && *on;
}

// FFmpeg calls this on any of its threads, sometimes with a line in several pieces. Lines may quote
// outside input (names inside a playlist): control characters become '?'.
void ffmpegLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING) return;
    // Kept per thread so pieces of a line from one thread never join pieces from another.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char buf[1024];
    va_list copy;
    va_copy(copy, vl);
    // printPrefix carries over between calls, so FFmpeg's context prefix goes only at the start of
    // a line.
    av_log_format_line2(avcl, level, fmt, copy, buf, sizeof buf, &printPrefix);
    va_end(copy);
    try {
        pending += buf;
        // Pieces wait here until a newline arrives or 4096 bytes pile up. The early return keeps
        // them, because it skips the clear below.
        if (pending.empty() || (pending.back() != '\n' && pending.size() < 4096)) return;
        while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
            pending.pop_back();
        for (char& c : pending)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        if (!pending.empty())
            logLine(level <= AV_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, pending.c_str());
    } catch (...) {
    }
    // Reached after a line is logged or an exception is thrown, so a failed line never sticks to
    // the next one.
    pending.clear();
}

} // namespace

void logLine(LogLevel level, const char* text) {
    // Read before locking, so the environment lookup stays outside the mutex.
    const bool on = switchedOn();
    std::lock_guard l(g_logM);
    if (level == LogLevel::Info) {
        if (on) writeLine(LOG_INFO, text, true);
        return;
    }
    const int priority = level == LogLevel::Error ? LOG_ERR : LOG_WARNING;
    const int64_t now = nowSeconds();
    // The first line of a new second resets the count. The eleventh warning within one second is
    // counted as dropped, not written.
    if (now != g_windowStart) {
        g_windowStart = now;
        g_windowLines = 0;
    }
    if (++g_windowLines > kLogBurst) {
        ++g_dropped;
        return;
    }
    // The drop note goes out ahead of the first line that passes, at warning level, and to stderr
    // only when switched on.
    if (g_dropped > 0) {
        char note[64];
        std::snprintf(note, sizeof note, "%ld log lines dropped", g_dropped);
        writeLine(LOG_WARNING, note, on);
        g_dropped = 0;
    }
    writeLine(priority, text, on);
}

void logLinef(LogLevel level, const char* format, ...) {
    if (level == LogLevel::Info && !switchedOn()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logLine(level, line);
}

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&ffmpegLog); });
}

} // namespace hxk::media
