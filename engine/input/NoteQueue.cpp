#include "engine/input/NoteQueue.h"

#include <chrono>

namespace engine {

bool NoteQueue::push(const InputEvent& event) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t limit = event.kind == InputEvent::Kind::NoteDown ? kMaxPresses : kMaxWaiting;
        if (event.arrival > 0) {
            lastArrival_ = event.arrival;
        } else if (clock_) {
            lastArrival_ = clock_();
        }
        if (events_.size() >= limit) return false;
        bool wasEmpty = events_.empty();
        events_.push_back(event);
        if (events_.back().arrival <= 0) events_.back().arrival = lastArrival_;
        if (wasEmpty) wake = wake_;
    }
    arrived_.notify_all();
    if (wake) wake();
    return true;
}

bool NoteQueue::pop(InputEvent& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
}

std::size_t NoteQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

bool NoteQueue::waitForNotes(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !events_.empty(); });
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
