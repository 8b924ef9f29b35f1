// The application object: the game derives from it and answers the
// platform's lifecycle callbacks. It registers itself when constructed; the
// platform owns it from then on.
#pragma once

#include <memory>

#include "engine/runtime/RunLoop.h"

namespace engine {

class Backend;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    // Called once, when the game is ready to show its first scene.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

// Starts the registered application on a backend whose director exists and
// runs its RunLoop until the game ends: events as they arrive, timers at
// their due times, and a frame whenever something on screen changed (at most
// one every frameInterval seconds), sleeping in between. Returns the process
// exit code.
int runApplication(double frameInterval = 1.0 / 60.0);

// The same, with hooks into the loop (engine/runtime/RunLoop.h).
int runApplication(double frameInterval, const RunLoopHooks& hooks);

// Routes one event: lifecycle events to the application, the rest to the
// director.
void deliverEvent(const struct InputEvent& event);

}  // namespace engine
