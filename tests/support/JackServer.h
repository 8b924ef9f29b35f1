// A JACK server of the test's own (jackd with its dummy backend, no sound
// card needed), under a name no other run uses, so tests and benchmarks
// running side by side never share one. While it lives, this process's JACK
// clients find it through JACK_DEFAULT_SERVER, as a player's clients find the
// server they run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace desktoptest {

class JackServer {
public:
    // Start it on a thread that lives as long as it: the server ends when that
    // thread does. Waits until the server takes clients (trying for a minute while the
    // machine runs as many JACK servers as JACK allows). `realtime` as jackd's default;
    // off, the server runs where real-time scheduling is not allowed.
    explicit JackServer(int periodFrames = 256, bool realtime = false);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }
    // Why it is not running.
    const std::string& why() const { return why_; }

private:
    bool start(int periodFrames, bool realtime);
    bool startNamed(int periodFrames, bool realtime);
    bool startLocked(int periodFrames, bool realtime);
    void stop();

    std::string name_;
    std::string why_;
    // JACK_DEFAULT_SERVER before this one, put back when it ends.
    std::optional<std::string> previous_;
    pid_t pid_ = -1;
    // The name's lock, held while the server runs: two runs starting at
    // once never both start a server of one name (the one that loses may
    // go on for a while, and its run would play on the other's server).
    int lock_ = -1;
};

}  // namespace desktoptest
