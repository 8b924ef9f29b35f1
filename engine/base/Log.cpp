#include "engine/base/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {
namespace {

// Null: stderr, whatever it points at when a line is written.
std::FILE*& chosenOutput() {
    static std::FILE* out = nullptr;
    return out;
}

std::FILE* output() { return chosenOutput() ? chosenOutput() : stderr; }

// A message of several lines is written as that many log lines, each with
// the priority and tag, so every line a reader or grep meets says whose it is.
void writeToStderr(const LogLine& line) {
    const std::string prefix = std::string(priorityName(line.priority)) + "/" + escapeForLog(line.tag) + ": ";
    const std::string text = escapeForLog(line.text);
    std::string out;
    std::size_t start = 0;
    do {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += prefix;
        out.append(text, start, end - start);
        out += '\n';
        start = end + 1;
    } while (start < text.size());
    std::fwrite(out.data(), 1, out.size(), output());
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

void setLogOutput(std::FILE* out) {
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    chosenOutput() = out;
}

void log(LogPriority priority, const std::string& tag, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(logMutex());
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
