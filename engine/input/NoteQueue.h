// Played notes handed from the threads that read devices to the frame
// thread. Pushing is safe from any ordinary thread; it takes a short lock and
// calls the wake function, so a device's real-time callback never pushes
// here itself (MidiInput hands its notes over through a lock-free ring and its
// watcher thread). The first note into an empty queue calls the wake
// function, which a backend uses to end its wait for events at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/input/InputEvent.h"

namespace engine {

class NoteQueue {
public:
    // A flood of presses beyond this many waiting is dropped; releases are
    // always taken (up to kMaxWaiting) so no key stays held.
    static constexpr std::size_t kMaxPresses = 512;
    static constexpr std::size_t kMaxWaiting = 4096;

    // False when the event was dropped.
    bool push(const InputEvent& event);
    bool pop(InputEvent& out);
    std::size_t size() const;
    // Waits until something is waiting or the time is up; true if something is.
    bool waitForNotes(double seconds);

    // Runs on the pushing thread; it must be quick and safe from any thread.
    void setWake(std::function<void()> wake);
    // The clock that stamps arrivals (a backend's, safe from any thread).
    void setClock(std::function<double()> clock);
    // The time now on that clock; 0 without one.
    double now() const;
    // When the last note came in, on that clock (what latency measurements
    // count from): its own arrival when it carries one, else when it was
    // pushed; 0 before any or without a clock.
    double lastArrival() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<InputEvent> events_;
    std::function<void()> wake_;
    std::function<double()> clock_;
    double lastArrival_ = 0;
};

}  // namespace engine
