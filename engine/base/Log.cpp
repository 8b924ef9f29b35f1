#include "engine/base/Log.h"

#include <cstdio>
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

LogPriority& threshold() {
    static LogPriority lowest = LogPriority::Debug;
    return lowest;
}

}  // namespace

LogSink setLogSink(LogSink next) {
    LogSink previous = std::move(sink());
    sink() = next ? std::move(next) : LogSink(writeToStderr);
    return previous;
}

void setLogThreshold(LogPriority lowest) { threshold() = lowest; }

void log(LogPriority priority, const std::string& tag, const std::string& text) {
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
