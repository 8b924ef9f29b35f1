// Handing URLs (a web page, a mailto: link) to the system, one at a time and
// off the game's thread: the system's helper (xdg-open, then a browser or a
// mail program) can take seconds to start, and the game must not wait for
// it. A request made while the last one is still starting is logged and
// dropped, so a child pressing the e-mail button 300 times starts one
// helper, not 300. SDL 2 hands the URL over and returns before the helper
// shows anything, so a helper counts as starting until the opener has
// returned and kHelperStartSeconds have passed since.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine::host {

// Percent-encodes every byte but the unreserved characters of RFC 3986
// (letters, digits, "-._~") and those in `keep`.
std::string percentEncode(const std::string& text, const char* keep = "");

class UrlLauncher {
public:
    using Open = std::function<bool(const std::string& url, std::string* error)>;
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    static constexpr double kHelperStartSeconds = 5.0;

    // Without a clock, std::chrono::steady_clock.
    explicit UrlLauncher(Open open, Clock clock = {});
    // Waits for a helper still starting.
    ~UrlLauncher();
    UrlLauncher(const UrlLauncher&) = delete;
    UrlLauncher& operator=(const UrlLauncher&) = delete;

    // Starts opening `url` on the worker thread and returns at once; `what`
    // names it in the log ("the mail program"). False, with one log line,
    // when the last one is still starting.
    bool launch(std::string url, std::string what);

    // Waits until the opener has returned (not for kHelperStartSeconds).
    void waitUntilIdle();

private:
    void run();

    Open open_;
    Clock clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::string url_;
    std::string what_;
    // From the request until the opener has returned.
    bool busy_ = false;
    // Until then the last helper handed over is taken to be still starting.
    double startingUntil_ = 0;
    bool stop_ = false;
    // Started on the first request: most games never open anything.
    std::thread worker_;
};

}  // namespace engine::host
