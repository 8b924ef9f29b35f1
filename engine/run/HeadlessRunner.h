// Runs the engine on the headless backend on virtual time: what tests,
// benchmarks and scripted runs use to drive the real game.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/backend/headless/HeadlessBackend.h"
#include "engine/input/NoteQueue.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/RunLoop.h"

namespace engine {

class HeadlessRunner {
public:
    explicit HeadlessRunner(const std::string& assetRoot, double frameInterval = 1.0 / 60.0);
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    HeadlessBackend& backend() { return backend_; }
    Director& director() { return *director_; }
    // The loop the window runs too, here on the virtual clock.
    RunLoop& loop() { return loop_; }
    double frameInterval() const { return loop_.frameInterval(); }
    void setFrameInterval(double seconds) { loop_.setFrameInterval(seconds); }
    // Called after every frame presented (a recording that follows the run).
    void setAfterFrame(std::function<void()> afterFrame);

    // Takes the application (the platform owns it) and finishes launching.
    bool launch(std::unique_ptr<Application> app);

    // One frame after `seconds` of virtual time (default: one frame
    // interval), whatever was due in between or not.
    void frame(double seconds = -1);
    // Runs the loop for `seconds` of virtual time: events, timers at their
    // due times, frames when something changed. False when a stop signal
    // (engine/base/StopRequest.h) ended it sooner.
    bool advance(double seconds);
    double now() { return backend_.now(); }

    // Input, handled at once at the current virtual time.
    void deliver(const InputEvent& event);
    void touchDown(Vec2 p, int touchId = 0);
    void touchMove(Vec2 p, int touchId = 0);
    void touchUp(Vec2 p, int touchId = 0);
    void tap(Vec2 p, int touchId = 0);
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    void pressKey(int keyCode);
    // A played note (engine/input/PlayedNotes.h) going down or coming up.
    void noteDown(int note, float velocity = 1);
    void noteUp(int note);
    // Delivers every note waiting in the queue; returns how many.
    std::size_t takeNotes(NoteQueue& queue);
    void enterBackground();
    void enterForeground();

private:
    void send(InputEvent::Kind kind, Vec2 p, int touchId, int keyCode);

    HeadlessBackend backend_;
    Director* director_ = nullptr;
    std::unique_ptr<Application> app_;
    RunLoop loop_;
};

}  // namespace engine
