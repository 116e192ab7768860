// The library's one log, from any thread. Each line goes to the system log (syslog, facility user),
// prefixed "libHXKernel: ". HXKERNEL_LOG in the environment is its one switch:
// - unset (or empty): warnings and errors only, at most kLogBurst lines a second; nothing on stderr;
// - set to anything: the library's decisions (Info: which decoder each stream got, and why) are
//   written as well, and every line written is copied to stderr.
// Decisions are never dropped by the rate limit (they come a few per opened stream, never from a
// file's content).
#pragma once

namespace hxk::media {

enum class LogLevel { Info, Warning, Error };

// One line (without its newline). Of warnings and errors at most kLogBurst lines a second are written;
// the count of lines dropped beyond that is written with the next line that passes.
void logLine(LogLevel level, const char* text);
// The same, formatted (printf); lines are cut at 511 bytes.
void logLinef(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline constexpr int kLogBurst = 10;

// Routes FFmpeg's own log (process-wide) into logLine: warnings and errors only. Once per process;
// later calls do nothing.
void routeFfmpegLog();

} // namespace hxk::media
