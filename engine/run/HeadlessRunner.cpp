/*
 * Drives a game without a window: the caller moves a virtual clock, runs frames and feeds in
 * input. Frames go through the run loop on the backend's clock, while touches, keys, notes and
 * background changes are built as input events and passed to deliverEvent. An application has to
 * be launched before frames mean anything to it.
 */
#include "engine/run/HeadlessRunner.h"

#include "engine/base/StopRequest.h"

namespace engine {

HeadlessRunner::HeadlessRunner(const std::string& assetRoot, double frameInterval)
    : director_(&Director::create(backend_, assetRoot)), loop_(*director_, frameInterval) {}

HeadlessRunner::~HeadlessRunner() {
    // The body runs before the members are destroyed, so the pool is drained after both teardowns
    // while the backend still exists.
    Director::destroy();
    app_.reset();
    AutoreleasePool::current().drain();
}

void HeadlessRunner::setAfterFrame(std::function<void()> afterFrame) {
    RunLoopHooks hooks;
    hooks.afterFrame = std::move(afterFrame);
    loop_.setHooks(std::move(hooks));
}

bool HeadlessRunner::launch(std::unique_ptr<Application> app) {
    app_ = std::move(app);
    // The loop gets only a reference, so the application is kept in app_; a null one returns false
    // before the loop is touched.
    return app_ && loop_.launch(*app_);
}

void HeadlessRunner::frame(double seconds) {
    // A negative time stands for the loop's own interval; 0 runs a frame with the clock left where
    // it is.
    backend_.advanceClock(seconds < 0 ? loop_.frameInterval() : seconds);
    loop_.runFrame();
}

bool HeadlessRunner::advance(double seconds) {
    // From 2.0, advance(0.5) aims at 2.5; if the game ends at 2.1, the clock is still set to 2.5.
    // The result tells of a stop signal, not of the game's end.
    const double end = backend_.now() + seconds;
    loop_.runUntil(end);
    // After the game has ended the virtual clock still moves on, as time does.
    if (director_->hasEnded() && backend_.now() < end) backend_.setClock(end);
    return stopSignal() == 0;
}

void HeadlessRunner::deliver(const InputEvent& event) { deliverEvent(event); }

void HeadlessRunner::send(InputEvent::Kind kind, Vec2 p, int touchId, int keyCode) {
    InputEvent event;
    event.kind = kind;
    event.position = p;
    event.touchId = touchId;
    event.keyCode = keyCode;
    deliver(event);
}

void HeadlessRunner::touchDown(Vec2 p, int touchId) { send(InputEvent::Kind::TouchDown, p, touchId, 0); }
void HeadlessRunner::touchMove(Vec2 p, int touchId) { send(InputEvent::Kind::TouchMove, p, touchId, 0); }
void HeadlessRunner::touchUp(Vec2 p, int touchId) { send(InputEvent::Kind::TouchUp, p, touchId, 0); }

void HeadlessRunner::tap(Vec2 p, int touchId) {
    // Both events go out with no frame run in between.
    touchDown(p, touchId);
    touchUp(p, touchId);
}

void HeadlessRunner::keyDown(int keyCode) { send(InputEvent::Kind::KeyDown, {}, 0, keyCode); }
void HeadlessRunner::keyUp(int keyCode) { send(InputEvent::Kind::KeyUp, {}, 0, keyCode); }

void HeadlessRunner::pressKey(int keyCode) {
    keyDown(keyCode);
    keyUp(keyCode);
}

void HeadlessRunner::noteDown(int note, float velocity) {
    InputEvent event;
    event.kind = InputEvent::Kind::NoteDown;
    event.note = note;
    event.velocity = velocity;
    deliverEvent(event);
}

void HeadlessRunner::noteUp(int note) {
    InputEvent event;
    event.kind = InputEvent::Kind::NoteUp;
    event.note = note;
    event.velocity = 0;
    deliverEvent(event);
}

std::size_t HeadlessRunner::takeNotes(NoteQueue& queue) {
    std::size_t n = 0;
    InputEvent event;
    // Runs until the queue gives nothing more, so a note added meanwhile is delivered and counted
    // too.
    while (queue.pop(event)) {
        deliverEvent(event);
        ++n;
    }
    return n;
}

void HeadlessRunner::enterBackground() { send(InputEvent::Kind::EnterBackground, {}, 0, 0); }
void HeadlessRunner::enterForeground() { send(InputEvent::Kind::EnterForeground, {}, 0, 0); }

}  // namespace engine
