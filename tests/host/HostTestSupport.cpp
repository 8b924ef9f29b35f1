/*
 * Captures log lines for as long as a LogCapture lives and prints recorded host calls in test
 * messages. The sink and the capture share one buffer behind a mutex, since lines can come from
 * worker threads.
 */
#include "tests/host/HostTestSupport.h"

#include <utility>

namespace hosttest {

void PrintTo(const RecordedCall& call, std::ostream* out) {
    *out << call.method << "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) *out << (i ? ", \"" : "\"") << call.arguments[i] << "\"";
    *out << ")";
}

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
    // The sink owns a share of the buffer, so a copy of it still running after the destructor
    // writes to live memory.
    previous_ = engine::setLogSink([lines = lines_](const engine::LogLine& line) {
        const std::lock_guard lock(lines->mutex);
        lines->lines.push_back(line);
    });
}

LogCapture::~LogCapture() { engine::setLogSink(std::move(previous_)); }

std::vector<engine::LogLine> LogCapture::lines() const {
    const std::lock_guard lock(lines_->mutex);
    return lines_->lines;
}

std::vector<std::string> LogCapture::formatted() const {
    std::vector<std::string> result;
    // Loops over the copy from lines(), so the mutex is not held while formatting.
    for (const engine::LogLine& line : lines()) {
        result.push_back(std::string(engine::priorityName(line.priority)) + "/" + line.tag + ": " + line.text);
    }
    return result;
}

bool LogCapture::contains(std::string_view fragment) const {
    for (const std::string& line : formatted()) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::clear() {
    const std::lock_guard lock(lines_->mutex);
    lines_->lines.clear();
}

}  // namespace hosttest
