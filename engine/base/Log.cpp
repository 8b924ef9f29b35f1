#include "engine/base/Log.h"

#include <cstdio>
#include <utility>

namespace engine {
namespace {

void writeToStderr(const LogLine& line) {
    std::string out =
        std::string(priorityName(line.priority)) + "/" + escapeForLog(line.tag) + ": " + escapeForLog(line.text) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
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

std::string escapeForLog(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Line breaks and tabs lay out a message of several lines; other
        // control bytes would cut it short (NUL) or move the terminal.
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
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
