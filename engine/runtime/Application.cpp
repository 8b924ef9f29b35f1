/*
 * Keeps a pointer to the latest application constructed, launches it on a RunLoop over the
 * director, and routes lifecycle events to it and other events to the director.
 */
#include "engine/runtime/Application.h"

#include "engine/backend/Backend.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine {
namespace {
Application* gApplication = nullptr;
}

Application::Application() { gApplication = this; }

Application::~Application() {
    // If a second application was constructed after this one, the pointer is already the second's
    // and must stay.
    if (gApplication == this) gApplication = nullptr;
}

Application* Application::getInstance() { return gApplication; }

void deliverEvent(const InputEvent& event) {
    Application* app = Application::getInstance();
    switch (event.kind) {
        case InputEvent::Kind::EnterBackground:
            // With no application registered, a lifecycle event is dropped.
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
    // The director must exist by now: instance() asserts it.
    RunLoop loop(Director::instance(), frameInterval);
    loop.setHooks(hooks);
    if (!loop.launch(*app)) return 1;
    loop.run();
    return 0;
}

}  // namespace engine
