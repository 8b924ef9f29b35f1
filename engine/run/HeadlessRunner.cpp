#include "engine/run/HeadlessRunner.h"

#include "engine/base/StopRequest.h"

namespace engine {

HeadlessRunner::HeadlessRunner(const std::string& assetRoot, double frameInterval) : frameInterval_(frameInterval) {
    director_ = &Director::create(backend_, assetRoot);
}

HeadlessRunner::~HeadlessRunner() {
    Director::destroy();
    app_.reset();
    AutoreleasePool::current().drain();
}

bool HeadlessRunner::launch(std::unique_ptr<Application> app) {
    app_ = std::move(app);
    if (!app_ || !app_->applicationDidFinishLaunching()) return false;
    // The first frame shows the first scene.
    director_->drawFrame();
    return true;
}

void HeadlessRunner::frame(double seconds) {
    backend_.advanceClock(seconds < 0 ? frameInterval_ : seconds);
    director_->drawFrame();
    if (afterFrame_) afterFrame_();
}

bool HeadlessRunner::advance(double seconds) {
    // Frames fall on a fixed grid so long runs keep exact virtual time.
    double end = backend_.now() + seconds;
    while (backend_.now() + frameInterval_ <= end + 1e-9) {
        // An hour of frames takes a while: a stop asked for by a signal is
        // seen at the next frame.
        if (stopSignal()) return false;
        frame(frameInterval_);
    }
    if (stopSignal()) return false;
    if (end - backend_.now() > 1e-9) frame(end - backend_.now());
    return true;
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
    while (queue.pop(event)) {
        deliverEvent(event);
        ++n;
    }
    return n;
}

void HeadlessRunner::enterBackground() { send(InputEvent::Kind::EnterBackground, {}, 0, 0); }
void HeadlessRunner::enterForeground() { send(InputEvent::Kind::EnterForeground, {}, 0, 0); }

}  // namespace engine
