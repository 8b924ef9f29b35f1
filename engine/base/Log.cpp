#include "engine/base/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {
namespace {

void writeToStderr(const LogLine& line) {
    std::fprintf(stderr, "%s/%s: %s\n", priorityName(line.priority), line.tag.c_str(), line.text.c_str());
}

LogSink& sink() {
    static LogSink current = writeToStderr;
    return current;
}

// Devices are watched on threads of their own, which log too.
std::recursive_mutex& logMutex() {
    static std::recursive_mutex m;
    return m;
}

LogPriority& threshold() {
    static LogPriority lowest = LogPriority::Debug;
    return lowest;
}

}  // namespace

LogSink setLogSink(LogSink next) {
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    LogSink previous = std::move(sink());
    sink() = next ? std::move(next) : LogSink(writeToStderr);
    return previous;
}

void setLogThreshold(LogPriority lowest) { threshold() = lowest; }

void log(LogPriority priority, const std::string& tag, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    if (priority < threshold()) return;
    sink()(LogLine{priority, tag, text});
}

const char* priorityName(LogPriority priority) {
    switch (priority) {
        case LogPriority::Verbose: return "V";
        case LogPriority::Debug: return "D";
        case LogPriority::Info: return "I";
        case LogPriority::Warn: return "W";
        case LogPriority::Error: return "E";
    }
    return "?";
}

}  // namespace engine
