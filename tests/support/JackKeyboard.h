// A MIDI keyboard for the tests and benchmarks, made with JACK's own API: a
// client with output ports, whose bytes go out as JACK MIDI events exactly
// as given (an unended system exclusive included) in the cycles asked for.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace desktoptest {

class JackKeyboard {
public:
    using Bytes = std::vector<unsigned char>;

    // A client named `client` (on the server JACK_DEFAULT_SERVER names) with
    // one output port of each name; active at once unless told otherwise.
    JackKeyboard(const std::string& client, const std::vector<std::string>& ports, bool active = true);
    ~JackKeyboard();
    JackKeyboard(const JackKeyboard&) = delete;
    JackKeyboard& operator=(const JackKeyboard&) = delete;

    // Makes a client made inactive active; false when JACK refuses.
    bool activate();
    bool ok() const { return client_ != nullptr && ports_.size() == names_.size(); }
    // Why it is not ok: the step that failed and JACK's status bits.
    const std::string& why() const { return why_; }
    // "client:port" of port i.
    std::string portName(std::size_t i = 0) const;

    // One MIDI event of these bytes on port i, in the next cycle (or later
    // ones, when the cycle's buffer is full).
    void send(const Bytes& bytes, std::size_t port = 0);
    // Each piece an event of its own, the pieces two JACK cycles apart, so
    // the reader gets them in different periods.
    void sendOverPeriods(const std::vector<Bytes>& pieces, std::size_t port = 0);
    // Waits until everything given has gone out to JACK; false when the time
    // is up first.
    bool waitSent(double seconds);
    // Events given and not yet gone out.
    std::size_t pending();
    // Bytes sent so far.
    std::uint64_t bytesSent() const { return bytesSent_.load(); }

private:
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);

    struct Pending {
        std::size_t port;
        Bytes bytes;
        std::uint64_t notBefore;
    };

    jack_client_t* client_ = nullptr;
    std::vector<std::string> names_;
    std::vector<jack_port_t*> ports_;
    // The test's side of the hand-over; the process callback only tries it.
    std::mutex mutex_;
    std::deque<Pending> pending_;
    std::atomic<std::uint64_t> cycle_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<bool> gone_{false};
    std::string why_;
};

}  // namespace desktoptest
