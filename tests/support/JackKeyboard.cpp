/*
 * Plays queued MIDI bytes out through JACK output ports. The test's thread appends events to one
 * queue under the mutex, and JACK's process callback takes them from the front and writes them at
 * frame 0 of the cycle. A cycle counter, advanced by the callback, lets an event wait for a later
 * period.
 */
#include "tests/support/JackKeyboard.h"

#include <jack/midiport.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace desktoptest {
namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

JackKeyboard::JackKeyboard(const std::string& client, const std::vector<std::string>& ports, bool active)
    : names_(ports) {
    jack_status_t status{};
    client_ = jack_client_open(client.c_str(), JackNoStartServer, &status);
    if (!client_) {
        why_ = "no JACK client (status 0x" + hex(status) + ")";
        return;
    }
    // Stops at the first refusal, leaving fewer ports than names, which is how ok() tells; the
    // client stays open until the destructor.
    for (const std::string& name : names_) {
        jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!port) {
            why_ = "port " + name + " not registered";
            break;
        }
        ports_.push_back(port);
    }
    // Callbacks and ports come before activation: once active, the callback reads the port list
    // without a lock.
    jack_set_process_callback(client_, process, this);
    jack_on_shutdown(client_, shutdown, this);
    if (active && !activate()) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

bool JackKeyboard::activate() {
    if (client_ && jack_activate(client_) == 0) return true;
    why_ = "the client was not activated";
    return false;
}

JackKeyboard::~JackKeyboard() {
    if (!client_) return;
    // A server that went away takes the ports with it: only the client is
    // closed then.
    if (!gone_.load()) jack_deactivate(client_);
    jack_client_close(client_);
}

std::string JackKeyboard::portName(std::size_t i) const {
    return i < ports_.size() ? jack_port_name(ports_[i]) : std::string();
}

void JackKeyboard::send(const Bytes& bytes, std::size_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({port, bytes, 0});
}

void JackKeyboard::sendOverPeriods(const std::vector<Bytes>& pieces, std::size_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t now = cycle_.load();
    // With the counter at 100, three pieces become due in cycles 102, 104 and 106. A piece held
    // back by a full buffer or a missed lock goes out later.
    for (std::size_t k = 0; k < pieces.size(); ++k) pending_.push_back({port, pieces[k], now + 2 + 2 * k});
}

// True means the queue is empty, so the events are in JACK's buffers; a reader may not have them
// yet.
bool JackKeyboard::waitSent(double seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::size_t JackKeyboard::pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

int JackKeyboard::process(jack_nframes_t frames, void* self) {
    auto* k = static_cast<JackKeyboard*>(self);
    const std::uint64_t cycle = k->cycle_.fetch_add(1) + 1;
    std::vector<void*> buffers(k->ports_.size());
    // Cleared before the lock is tried, so a cycle that sends nothing does not repeat old events.
    for (std::size_t i = 0; i < k->ports_.size(); ++i) {
        buffers[i] = jack_port_get_buffer(k->ports_[i], frames);
        jack_midi_clear_buffer(buffers[i]);
    }
    // The real-time thread must not wait for the test's; on a miss the events stay queued for the
    // next cycle.
    std::unique_lock<std::mutex> lock(k->mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    while (!k->pending_.empty()) {
        Pending& p = k->pending_.front();
        // An event not yet due also holds back those behind it, keeping the order given.
        if (p.notBefore > cycle || p.port >= buffers.size()) break;
        // A full buffer: the rest goes in the next cycles, in order.
        if (jack_midi_event_write(buffers[p.port], 0, p.bytes.data(), p.bytes.size()) != 0) break;
        k->bytesSent_.fetch_add(p.bytes.size());
        k->pending_.pop_front();
    }
    return 0;
}

void JackKeyboard::shutdown(void* self) { static_cast<JackKeyboard*>(self)->gone_.store(true); }

}  // namespace desktoptest
