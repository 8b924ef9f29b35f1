#include "engine/backend/sdl/SdlLog.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {

LogPriority priorityOf(int category, SDL_LogPriority priority) {
    if (category == SDL_LOG_CATEGORY_AUDIO) return LogPriority::Debug;
    switch (priority) {
        case SDL_LOG_PRIORITY_VERBOSE: return LogPriority::Verbose;
        case SDL_LOG_PRIORITY_DEBUG: return LogPriority::Debug;
        case SDL_LOG_PRIORITY_INFO: return LogPriority::Info;
        case SDL_LOG_PRIORITY_WARN: return LogPriority::Warn;
        default: return LogPriority::Error;
    }
}

// A line the same as the one before it within this long is dropped.
constexpr double kRepeatSeconds = 1.0;

// One line of SDL's or a library's, unless it repeats the one just before.
void logOnce(LogPriority priority, const char* tag, const std::string& text) {
    static std::mutex lock;
    static std::string last;
    static double lastAt = -1e9;
    {
        std::lock_guard<std::mutex> hold(lock);
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const bool repeat = text == last && now - lastAt < kRepeatSeconds;
        last = text;
        lastAt = now;
        if (repeat) return;
    }
    log(priority, tag, escapeForLog(text));
}

void fromSdl(void*, int category, SDL_LogPriority priority, const char* message) {
    // SDL's threads (its audio thread among them) call this too.
    logOnce(priorityOf(category, priority), "sdl", message ? message : "");
}

#if defined(__GLIBC__)
std::FILE* original = nullptr;
// A log sink that itself writes to stderr would come back here.
thread_local bool inside = false;

// Called with the stream's own lock held: one writer at a time.
ssize_t fromStderr(void*, const char* data, size_t size) {
    if (inside) return static_cast<ssize_t>(std::fwrite(data, 1, size, original));
    inside = true;
    static std::string pending;
    pending.append(data, size);
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        if (end > 0) logOnce(LogPriority::Debug, "lib", pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    inside = false;
    return static_cast<ssize_t>(size);
}

void routeStderr() {
    cookie_io_functions_t calls{};
    calls.write = &fromStderr;
    std::FILE* lines = fopencookie(nullptr, "w", calls);
    if (!lines) return;
    // Each line reaches the log when it ends.
    std::setvbuf(lines, nullptr, _IOLBF, 1024);
    original = stderr;
    setLogOutput(original);
    stderr = lines;
}
#endif

}  // namespace

void routeSdlLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetOutputFunction(&fromSdl, nullptr);
#if defined(__GLIBC__)
        routeStderr();
#endif
    });
}

}  // namespace engine
