// The library's log: warnings and errors go to the system log (syslog, facility user), prefixed
// "HXKernel: "; with HXKERNEL_LOG=stderr in the environment they are copied to stderr too. Nothing
// reaches stderr otherwise. Any thread.
#pragma once

namespace hxk::media {

enum class LogLevel { Warning, Error };

// One line (without its newline). At most kLogBurst lines a second are written; the count of lines
// dropped beyond that is written with the next line that passes.
void logLine(LogLevel level, const char* text);
inline constexpr int kLogBurst = 10;

// Routes FFmpeg's own log (process-wide) into logLine: warnings and errors only. Once per process;
// later calls do nothing.
void routeFfmpegLog();

} // namespace hxk::media
