// The engine's one main loop. The window, the headless runner (on its
// virtual clock) and a host that owns the frame (a browser's animation
// frame) all drive the same object, so the loop that ships is the loop the
// tests run.
//
// A turn: wait for the next input event, the next timer's due time or (when
// there is something to draw) the next frame, but no longer than a limit;
// then deliver the event, or run the frame (timers, a scene change, a
// picture only if something on screen changed). A screen at rest costs
// nothing. Timers run at their own due times, off any frame grid, so a
// demonstration's note is not held back to a frame.
//
// Everything here runs on the frame thread.
#pragma once

#include <functional>
#include <limits>

namespace engine {

class Application;
class Backend;
class Director;

// Optional hooks into the loop, for scripted runs on a real window.
struct RunLoopHooks {
    // Runs before every wait for events (it may inject input or end the
    // game); returns the backend time at which it wants to run again, which
    // cuts the wait short and runs a frame then.
    std::function<double()> beforeWait;
    // Runs as each frame starts, before it is drawn (a frame that draws
    // nothing included).
    std::function<void()> beforeFrame;
    // Runs after every frame presented.
    std::function<void()> afterFrame;
};

class RunLoop {
public:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    explicit RunLoop(Director& director, double frameInterval = 1.0 / 60.0);

    void setHooks(RunLoopHooks hooks) { hooks_ = std::move(hooks); }
    double frameInterval() const { return frameInterval_; }
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }

    // Finishes launching the application and shows its first scene at once.
    bool launch(Application& app);

    // One turn, waiting until backend time `limit` at the latest. Returns
    // false once the game has ended.
    bool step(double limit = kNever);
    // Turns until backend time reaches `time` (on a virtual clock the wait
    // moves the clock, so this ends exactly at `time`, with everything due
    // by then done). False when the game ended or a stop signal
    // (engine/base/StopRequest.h) cut it short.
    bool runUntil(double time);
    // Turns until the game ends.
    void run();

    // For a host that calls the loop once per frame of its own and must not
    // block (a browser): delivers every event already waiting, then runs a
    // frame if a timer or a frame is due by `now`, without waiting at all.
    // `now` is the host frame's time on the backend's clock. Returns false
    // once the game has ended. nextWake() says when it next has work.
    bool stepOnce(double now);
    // Backend time of the next timer or frame (infinity: only input wakes
    // the loop; the backend's current time: at once).
    double nextWake() const;

    // Runs one frame now, outside the turns: drawn only if something
    // changed. Returns whether a picture was presented.
    bool runFrame();

private:
    Director& director_;
    Backend& backend_;
    double frameInterval_;
    RunLoopHooks hooks_;
    // Backend time of the last frame presented, on the frame grid.
    double lastFrame_ = -kNever;
};

}  // namespace engine
