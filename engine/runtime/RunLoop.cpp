#include "engine/runtime/RunLoop.h"

#include <algorithm>
#include <cstdint>

#include "engine/backend/Backend.h"
#include "engine/base/StopRequest.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Director.h"

namespace engine {

RunLoop::RunLoop(Director& director, double frameInterval)
    : director_(director), backend_(director.backend()), frameInterval_(frameInterval) {}

bool RunLoop::launch(Application& app) {
    if (!app.applicationDidFinishLaunching()) return false;
    runFrame();
    return true;
}

double RunLoop::nextWake() const {
    if (director_.hasEnded()) return kNever;
    if (director_.isEndRequested()) return backend_.now();
    if (!director_.isAnimating()) return kNever;
    double due = director_.nextTimerDue();
    // Drawing goes on at most once a frame interval (a cross-fade).
    if (director_.wantsFrame()) due = std::min(due, lastFrame_ + frameInterval_);
    return due;
}

bool RunLoop::runFrame() {
    if (director_.hasEnded()) return false;
    if (!director_.isAnimating() && !director_.isEndRequested()) return false;
    const double now = backend_.now();
    const std::uint64_t drawn = director_.framesDrawn();
    const bool frameDue = now >= lastFrame_ + frameInterval_;
    if (hooks_.beforeFrame) hooks_.beforeFrame();
    director_.drawFrame();
    const bool presented = director_.framesDrawn() != drawn;
    // A frame run for its turn on the grid keeps the grid even when it drew
    // nothing (sounds still decoding one a frame), so it does not run again
    // at once.
    if (presented || frameDue) {
        // Frames in a row keep to a grid, so waking up to a millisecond late
        // (SDL waits in whole milliseconds) does not add up over a fade; the
        // first frame after a rest, or after a stall, starts the grid afresh.
        lastFrame_ = now - lastFrame_ < 2 * frameInterval_ ? lastFrame_ + frameInterval_ : now;
    }
    if (presented && hooks_.afterFrame) hooks_.afterFrame();
    return presented;
}

bool RunLoop::step(double limit) {
    if (director_.hasEnded()) return false;
    // The hook first: it may end the game or ask for a frame.
    const double hookAt = hooks_.beforeWait ? hooks_.beforeWait() : kNever;
    const double due = nextWake();
    const double wait = std::max(0.0, std::min({due, hookAt, limit}) - backend_.now());
    // Events are handled the moment they arrive, between frames, so a key's
    // sound is asked for without waiting for the next frame.
    InputEvent event;
    if (backend_.nextEvent(event, wait)) {
        deliverEvent(event);
        return !director_.hasEnded();
    }
    // Woken by the limit or by something that is not input, before anything
    // was due: the next turn looks again. A hook that asked to run again
    // gets a frame, so what it changed is run and seen.
    const bool hookWake = hookAt < due && hookAt <= limit;
    if (!hookWake && backend_.now() < due) return true;
    runFrame();
    return !director_.hasEnded();
}

bool RunLoop::runUntil(double time) {
    while (!director_.hasEnded()) {
        // A long run on a virtual clock takes a while: a stop asked for by a
        // signal is seen at the next turn.
        if (stopSignal()) return false;
        const double now = backend_.now();
        if (now >= time && nextWake() > now) {
            // Time is up and nothing is due: only what already waits is
            // delivered.
            InputEvent event;
            if (!backend_.nextEvent(event, 0)) return true;
            deliverEvent(event);
            continue;
        }
        step(time);
    }
    return false;
}

void RunLoop::run() {
    while (step()) {
    }
}

bool RunLoop::stepOnce(double now) {
    if (director_.hasEnded()) return false;
    if (hooks_.beforeWait) hooks_.beforeWait();
    InputEvent event;
    while (!director_.hasEnded() && backend_.nextEvent(event, 0)) deliverEvent(event);
    if (nextWake() <= now) runFrame();
    return !director_.hasEnded();
}

}  // namespace engine
