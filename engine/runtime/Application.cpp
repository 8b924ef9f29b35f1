#include "engine/runtime/Application.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/backend/Backend.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine {
namespace {
Application* gApplication = nullptr;
}

Application::Application() { gApplication = this; }

Application::~Application() {
    if (gApplication == this) gApplication = nullptr;
}

Application* Application::getInstance() { return gApplication; }

void deliverEvent(const InputEvent& event) {
    Application* app = Application::getInstance();
    switch (event.kind) {
        case InputEvent::Kind::EnterBackground:
            if (app) app->applicationDidEnterBackground();
            return;
        case InputEvent::Kind::EnterForeground:
            if (app) app->applicationWillEnterForeground();
            return;
        default: Director::instance().handleEvent(event);
    }
}

int runApplication(double frameInterval) { return runApplication(frameInterval, RunLoopHooks{}); }

int runApplication(double frameInterval, const RunLoopHooks& hooks) {
    Application* app = Application::getInstance();
    if (!app) {
        logError("app", "no application registered");
        return 1;
    }
    Director& director = Director::instance();
    Backend& backend = director.backend();
    if (!app->applicationDidFinishLaunching()) return 1;
    const double never = std::numeric_limits<double>::infinity();
    double lastFrame = -never;
    while (!director.hasEnded()) {
        // The loop sleeps until the next input event, the next timer's due
        // time, or (when there is something to draw) the next frame: a
        // screen at rest costs nothing. Timers run at their own due times,
        // off any frame grid, so a demonstration's note is not held back.
        // The hook first: it may end the game or ask for a frame.
        const double hookWait = hooks.beforeWait ? std::max(0.0, hooks.beforeWait() - backend.now()) : never;
        double due = never;
        if (director.isEndRequested()) {
            due = backend.now();
        } else if (director.isAnimating()) {
            due = director.nextTimerDue();
            // Drawing goes on at most once a frame interval (a cross-fade).
            if (director.wantsFrame()) due = std::min(due, lastFrame + frameInterval);
        }
        double wait = std::max(0.0, due - backend.now());
        bool hookWake = false;
        if (hookWait < wait) {
            wait = hookWait;
            hookWake = true;
        }
        // Events are handled the moment they arrive, between frames, so a
        // key's sound is asked for without waiting for the next frame.
        InputEvent event;
        if (backend.nextEvent(event, wait)) {
            deliverEvent(event);
            continue;
        }
        const double now = backend.now();
        // Woken by something that is not input, before anything was due.
        if (!hookWake && now < due) continue;
        if (!director.isAnimating() && !director.isEndRequested()) continue;
        const std::uint64_t drawn = director.framesDrawn();
        director.drawFrame();
        if (director.framesDrawn() == drawn) continue;
        // Frames in a row keep to a grid, so waking up to a millisecond late
        // (SDL waits in whole milliseconds) does not add up over a fade; the
        // first frame after a rest, or after a stall, starts the grid afresh.
        lastFrame = now - lastFrame < 2 * frameInterval ? lastFrame + frameInterval : now;
        if (hooks.afterFrame) hooks.afterFrame();
    }
    return 0;
}

}  // namespace engine
