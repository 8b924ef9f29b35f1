#include "engine/runtime/Application.h"

#include <algorithm>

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
    double nextFrame = backend.now();
    while (!director.hasEnded()) {
        // Events are handled the moment they arrive, between frames, so a
        // key's sound is asked for without waiting for the next frame.
        InputEvent event;
        // A timer due before the next frame gets a frame of its own at its
        // due time, off the frame grid, so a demonstration's note is not
        // held back to the next frame.
        const double timerDue = director.nextTimerDue();
        const bool forTimer = timerDue < nextFrame;
        const double frameDue = forTimer ? timerDue : nextFrame;
        double wait = std::max(0.0, frameDue - backend.now());
        if (!director.isAnimating()) wait = 0.1;
        bool hookWake = false;
        if (hooks.beforeWait) {
            double hookWait = std::max(0.0, hooks.beforeWait() - backend.now());
            if (hookWait < wait) {
                wait = hookWait;
                hookWake = true;
            }
        }
        if (backend.nextEvent(event, wait)) {
            deliverEvent(event);
            continue;
        }
        // Woken early for the hook: the frame is not due yet.
        if (hookWake && !director.isEndRequested() && backend.now() < frameDue) continue;
        if (!director.isAnimating() && !director.isEndRequested()) continue;
        director.drawFrame();
        if (hooks.afterFrame) hooks.afterFrame();
        if (!forTimer) nextFrame += frameInterval;
        double now = backend.now();
        // After a stall, start counting frames afresh rather than racing.
        if (now > nextFrame + frameInterval) nextFrame = now + frameInterval;
    }
    return 0;
}

}  // namespace engine
