// Played notes handed from the threads that read devices to the frame
// thread. Pushing is safe from any ordinary thread; it takes a short lock and
// calls the wake function. The first note into an empty queue calls the wake
// function, which a backend uses to end its wait for events at once.
//
// One real-time thread (a device's callback, JACK's process thread) has a lane
// of its own: pushDeviceNote takes no lock and allocates nothing, and the
// device wake (a plain function, a write to an eventfd) ends the consumer's
// wait straight from that thread. Where the consumer has no such wake, the
// pushing side asks an ordinary thread of its own to call wake().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/input/InputEvent.h"
#include "engine/mix/CommandQueue.h"

namespace engine {

class NoteQueue {
public:
    // A flood of presses beyond this many waiting is dropped; releases are
    // always taken (up to kMaxWaiting) so no key stays held.
    static constexpr std::size_t kMaxPresses = 512;
    static constexpr std::size_t kMaxWaiting = 4096;

    // False when the event was dropped.
    bool push(const InputEvent& event);
    // The device lane's notes come out first, so a release an ordinary
    // thread pushes after a press it saw come through the lane follows it.
    bool pop(InputEvent& out);

    // The device lane, for one real-time thread at a time. `ago`: how long
    // before the push the note came (its arrival is worked out when it is
    // taken, on the queue's clock). False when it was dropped: presses past
    // kMaxPresses waiting, so the releases of what was taken always fit.
    static constexpr std::size_t kDeviceLane = 2 * kMaxPresses;
    bool pushDeviceNote(const InputEvent& event, double ago);
    // From that thread after its pushes: true if the device wake ended the
    // consumer's wait; false when there is none (then call wake()).
    bool wakeFromDevice() const;
    // Safe on a real-time thread; `call` returns false when it could not wake
    // (the consumer is not waiting that way now). The function and `context`
    // must stay valid while a device may push.
    void setDeviceWake(bool (*call)(void*), void* context);
    // From an ordinary thread: wakes whoever waits for notes.
    void wake();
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
    struct DeviceNote {
        InputEvent event;
        double ago = 0;
        double pushedAt = 0;  // steady clock, seconds
    };
    bool popDeviceNote(InputEvent& out);

    CommandQueue<DeviceNote, kDeviceLane> lane_;
    std::atomic<bool (*)(void*)> deviceWake_{nullptr};
    std::atomic<void*> deviceWakeContext_{nullptr};

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<InputEvent> events_;
    std::function<void()> wake_;
    std::function<double()> clock_;
    double lastArrival_ = 0;
};

}  // namespace engine
