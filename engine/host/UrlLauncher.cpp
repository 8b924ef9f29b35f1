/*
 * Opens URLs on a worker thread so the caller does not wait for the opener, and percent-encodes
 * text. launch() stores a single request and wakes run(), which calls open_ with the mutex
 * released and logs a failure. There is no queue: launches are refused while busy_ is set and,
 * after a success, until startingUntil_ has passed.
 */
#include "engine/host/UrlLauncher.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/base/Log.h"

namespace engine::host {
namespace {

constexpr const char* kTag = "host";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(const std::string& text, const char* keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // strchr also matches the terminating NUL of `keep`, so without the zero test a NUL byte
        // would be copied out raw.
        if (isUnreserved(c) || (c != 0 && std::strchr(keep, ch) != nullptr)) {
            out += ch;
        } else {
            out += '%';
            // The unsigned value keeps the index within 0 to 15 for bytes above 0x7F: 0xC3 gives
            // 12 and 3, written as %C3.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

UrlLauncher::UrlLauncher(Open open, Clock clock) : open_(std::move(open)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

UrlLauncher::~UrlLauncher() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for an open_ call in progress. A request accepted but not yet begun is still opened
    // first, because run() leaves its wait only when busy_ is false.
    if (worker_.joinable()) worker_.join();
}

bool UrlLauncher::launch(std::string url, std::string what) {
    {
        const std::lock_guard lock(mutex_);
        if (busy_ || clock_() < startingUntil_) {
            logWarn(kTag, what + " is still starting; this press is dropped");
            return false;
        }
        busy_ = true;
        url_ = std::move(url);
        what_ = std::move(what);
        // The thread starts with the first accepted launch. busy_ is already set, so the worker
        // finds the request even if the notify comes before it waits.
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return true;
}

void UrlLauncher::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Idle means open_ has returned; launch() may still refuse until startingUntil_.
    idle_.wait(lock, [this] { return !busy_; });
}

void UrlLauncher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || busy_; });
        if (!busy_) return;
        const std::string url = url_;
        const std::string what = what_;
        // With the mutex free during open_, a second launch() is refused at once instead of
        // blocking.
        lock.unlock();
        std::string error;
        bool opened = false;
        // Nothing may leave the worker thread: an escaping exception would end the game.
        try {
            opened = open_(url, &error);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown exception";
        }
        if (!opened) logWarn(kTag, "could not open " + what + " (" + url + "): " + error);
        lock.lock();
        // A helper that could not be handed over is not starting.
        startingUntil_ = opened ? clock_() + kHelperStartSeconds : 0;
        // Cleared under the same lock that set startingUntil_, so launch() cannot slip in between
        // the two.
        busy_ = false;
        idle_.notify_all();
        if (stop_) return;
    }
}

}  // namespace engine::host
