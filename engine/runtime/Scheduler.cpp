#include "engine/runtime/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

void Scheduler::schedule(const Node* target, const std::string& key, Handler handler, double interval, bool repeat) {
    unschedule(target, key);
    double start = logicalTime();
    if (interval < 0) interval = 0;
    timers_.push_back(Timer{target, key, std::move(handler), interval, start + interval, start, repeat, false});
}

void Scheduler::unschedule(const Node* target, const std::string& key) {
    for (Timer& t : timers_) {
        if (!t.dead && t.target == target && t.key == key) t.dead = true;
    }
    purge();
}

void Scheduler::unscheduleAll(const Node* target) {
    for (Timer& t : timers_) {
        if (t.target == target) t.dead = true;
    }
    purge();
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return !t.dead && t.target == target && t.key == key; });
}

std::size_t Scheduler::timerCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.dead; }));
}

double Scheduler::nextDue() const {
    double next = std::numeric_limits<double>::infinity();
    for (const Timer& t : timers_) {
        if (!t.dead && t.due > now_) next = std::min(next, t.due);
    }
    return next;
}

void Scheduler::purge() {
    // While timers run, entries stay in place (marked dead) so indices hold.
    if (updating_ > 0) return;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }), timers_.end());
}

void Scheduler::update(double now) {
    now_ = now;
    ++updating_;
    // Timers added by a handler wait for the next frame.
    std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (timers_[i].dead || now < timers_[i].due) continue;
        double due = timers_[i].due;
        float elapsed = static_cast<float>(due - timers_[i].lastCall);
        // A handler may add timers (moving the vector) or unschedule this one:
        // call a copy and look the timer up again by index afterwards.
        Handler handler = timers_[i].handler;
        bool repeat = timers_[i].repeat;
        if (!repeat) timers_[i].dead = true;
        inTimer_ = true;
        timerTime_ = due;
        handler(elapsed);
        inTimer_ = false;
        Timer& t = timers_[i];
        if (!repeat || t.dead) continue;
        t.lastCall = due;
        if (t.interval <= 0) {
            t.due = now;
            continue;
        }
        t.due = due + t.interval;
        if (now >= t.due) {
            // A stall longer than a period: skip the missed beats and keep
            // the phase, carrying less than one period.
            double behind = std::fmod(now - t.due, t.interval);
            t.due = now - behind + t.interval;
        }
    }
    --updating_;
    purge();
}

}  // namespace engine
