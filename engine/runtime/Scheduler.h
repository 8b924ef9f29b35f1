// Timers bound to nodes, run on engine time.
//
// A repeating timer keeps its phase: it is due at start + k * interval, fires
// at most once per frame, and after a stall skips the missed beats rather than
// playing them in a burst. Code run from a timer sees logicalTime() equal to
// the moment the timer was due, so a timer started from inside another keeps
// exact musical time instead of inheriting the frame's lateness.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    using Handler = std::function<void(float)>;

    // Starts (or restarts, with the new interval) the timer `key` of target.
    void schedule(const Node* target, const std::string& key, Handler handler, double interval, bool repeat);
    void unschedule(const Node* target, const std::string& key);
    void unscheduleAll(const Node* target);
    bool isScheduled(const Node* target, const std::string& key) const;
    std::size_t timerCount() const;
    // The earliest engine time at which a timer falls due after the last
    // update, or infinity. Timers that run every frame do not count.
    double nextDue() const;

    // Runs every timer due at or before `now`.
    void update(double now);

    // The current moment in engine time: the due time of the running timer
    // inside a timer call, the last time the clock was set otherwise.
    double logicalTime() const { return inTimer_ ? timerTime_ : now_; }
    // True while a timer's callback runs.
    bool inTimer() const { return inTimer_; }
    void setTime(double now) { now_ = now; }

private:
    struct Timer {
        const Node* target;
        std::string key;
        Handler handler;
        double interval;
        double due;
        double lastCall;
        bool repeat;
        bool dead;
    };
    void purge();

    std::vector<Timer> timers_;
    double now_ = 0;
    bool inTimer_ = false;
    double timerTime_ = 0;
    int updating_ = 0;
};

}  // namespace engine
