/*
 * Merges two streams of notes into one for the consumer. Ordinary threads put events in a deque
 * under mutex_, while one real-time thread puts its notes in a lock-free lane, stamped with steady
 * time because the queue's clock is read only under the mutex. pop empties the lane before the
 * deque and converts those stamps to arrivals on the queue's clock. A lane push signals nobody, so
 * the pusher must follow it with wakeFromDevice or wake.
 */
#include "engine/input/NoteQueue.h"

#include <algorithm>
#include <chrono>

namespace engine {

bool NoteQueue::push(const InputEvent& event) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t limit = event.kind == InputEvent::Kind::NoteDown ? kMaxPresses : kMaxWaiting;
        // Runs before the limit check, so even a dropped event moves lastArrival_. The clock is
        // called with mutex_ held and must not call back into this queue.
        if (event.arrival > 0) {
            lastArrival_ = event.arrival;
        } else if (clock_) {
            lastArrival_ = clock_();
        }
        if (events_.size() >= limit) return false;
        bool wasEmpty = events_.empty();
        events_.push_back(event);
        if (events_.back().arrival <= 0) events_.back().arrival = lastArrival_;
        // Copied under the lock but called after it is released, so the wake function may use the
        // queue without deadlocking.
        if (wasEmpty) wake = wake_;
    }
    arrived_.notify_all();
    if (wake) wake();
    return true;
}

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool NoteQueue::pushDeviceNote(const InputEvent& event, double ago) {
    if (event.kind == InputEvent::Kind::NoteDown && lane_.size() >= kMaxPresses) return false;
    DeviceNote note;
    note.event = event;
    note.ago = ago > 0 ? ago : 0;
    note.pushedAt = steadySeconds();
    return lane_.push(note);
}

bool NoteQueue::wakeFromDevice() const {
    bool (*call)(void*) = deviceWake_.load(std::memory_order_acquire);
    return call && call(deviceWakeContext_.load(std::memory_order_acquire));
}

void NoteQueue::setDeviceWake(bool (*call)(void*), void* context) {
    deviceWake_.store(nullptr, std::memory_order_release);
    deviceWakeContext_.store(context, std::memory_order_release);
    deviceWake_.store(call, std::memory_order_release);
}

void NoteQueue::wake() {
    std::function<void()> call;
    {
        // Taken so a waiter between its look and its sleep cannot miss this.
        std::lock_guard<std::mutex> lock(mutex_);
        call = wake_;
    }
    arrived_.notify_all();
    if (call) call();
}

// The caller must hold mutex_, which guards clock_ and lastArrival_.
bool NoteQueue::popDeviceNote(InputEvent& out) {
    DeviceNote note;
    if (!lane_.pop(note)) return false;
    out = note.event;
    // Its age at the push and the time since, taken from the clock's now.
    if (clock_) {
        // With the clock at 10.0, a push 0.02 s ago and ago 0.005, arrival is 9.975. The floor
        // keeps it above 0, which means no arrival time.
        out.arrival = std::max(clock_() - (steadySeconds() - note.pushedAt) - note.ago, 1e-9);
        lastArrival_ = std::max(lastArrival_, out.arrival);
    } else {
        out.arrival = 0;
    }
    return true;
}

bool NoteQueue::pop(InputEvent& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (popDeviceNote(out)) return true;
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
}

std::size_t NoteQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size() + lane_.size();
}

bool NoteQueue::waitForNotes(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked again at each wakeup and at the timeout, so a lane note pushed
    // without wake() is still found then.
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return !events_.empty() || lane_.size() > 0; });
}

void NoteQueue::setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

void NoteQueue::setClock(std::function<double()> clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
}

double NoteQueue::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_ ? clock_() : 0;
}

double NoteQueue::lastArrival() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastArrival_;
}

}  // namespace engine
