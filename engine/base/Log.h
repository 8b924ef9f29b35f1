// A small priority log with tags. Lines go to stderr by default; tests
// install a sink to read what was written.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace engine {

enum class LogPriority { Verbose, Debug, Info, Warn, Error };

struct LogLine {
    LogPriority priority;
    std::string tag;
    std::string text;
};

using LogSink = std::function<void(const LogLine&)>;

// Replaces the sink; returns the previous one so a test can restore it.
LogSink setLogSink(LogSink sink);

// Where the default sink writes: stderr, or the stream given here (the
// desktop re-points stderr at the log itself; null goes back to stderr).
void setLogOutput(std::FILE* out);

// Lines below this priority are dropped (default: Debug).
void setLogThreshold(LogPriority lowest);

void log(LogPriority priority, const std::string& tag, const std::string& text);

// The text with control bytes other than line breaks and tabs written as
// \xNN, so a NUL from a file neither cuts the line short nor hides the rest.
std::string escapeForLog(const std::string& text);

inline void logDebug(const std::string& tag, const std::string& text) { log(LogPriority::Debug, tag, text); }
inline void logInfo(const std::string& tag, const std::string& text) { log(LogPriority::Info, tag, text); }
inline void logWarn(const std::string& tag, const std::string& text) { log(LogPriority::Warn, tag, text); }
inline void logError(const std::string& tag, const std::string& text) { log(LogPriority::Error, tag, text); }

const char* priorityName(LogPriority priority);

}  // namespace engine
