#include "engine/start/WebRun.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/input/InputEvent.h"
#include "engine/input/MidiReader.h"
#include "engine/input/NoteQueue.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/RunLoop.h"

namespace engine {
namespace {

// Held for the page's whole life: the browser calls back into them.
SdlBackend* gBackend = nullptr;
Application* gApp = nullptr;
RunLoop* gLoop = nullptr;
// Web MIDI's messages, read as the desktop reads a device's, queued for the
// backend like any device's notes (one reader: the browser merges inputs).
NoteQueue* gNotes = nullptr;
MidiReader* gMidi = nullptr;

// What the browser is to call next: an animation frame while the picture
// changes, a timeout at the next timer's due time, or nothing (only input
// wakes the game then), so a screen at rest costs the browser nothing.
int gFrameRequest = 0;
int gTimeout = 0;

EM_BOOL onAnimationFrame(double, void*) {
    gFrameRequest = 0;
    stepInBrowser();
    return EM_FALSE;
}

void onTimeout(void*) {
    gTimeout = 0;
    stepInBrowser();
}

void scheduleNext() {
    if (gTimeout) {
        emscripten_clear_timeout(gTimeout);
        gTimeout = 0;
    }
    const double wake = gLoop->nextWake();
    if (!std::isfinite(wake)) {
        // At rest: the sound decoder's device (SDL's script processor on the
        // main thread) closes until the next sound is loaded.
        gBackend->audio().settle();
        return;
    }
    if (Director::instance().wantsFrame()) {
        if (!gFrameRequest) gFrameRequest = emscripten_request_animation_frame(onAnimationFrame, nullptr);
        return;
    }
    // A timer's sound is scheduled on the audio clock from its due time, so
    // the timeout's own lateness (a millisecond or so) is not heard.
    const double wait = std::max(0.0, wake - gBackend->now());
    gTimeout = static_cast<int>(emscripten_set_timeout(onTimeout, wait * 1000.0, nullptr));
}

}  // namespace

void stepInBrowser() {
    if (!gLoop) return;
    gLoop->stepOnce(gBackend->now());
    scheduleNext();
}

int runInBrowser(const std::string& assetRoot, const std::function<std::unique_ptr<Application>()>& makeApp) {
    std::string whyNot;
    std::unique_ptr<SdlBackend> sdl = SdlBackend::create(&whyNot);
    if (!sdl) {
        logError("web", whyNot + ": the game cannot start");
        return 1;
    }
    Director::create(*sdl, assetRoot);
    std::unique_ptr<Application> app = makeApp();
    // No frame interval of its own: the browser's animation frames pace
    // the drawing.
    auto loop = std::make_unique<RunLoop>(Director::instance(), 0.0);
    if (!app || !loop->launch(*app)) {
        logError("web", "the game did not launch");
        return 1;
    }
    gBackend = sdl.release();
    gApp = app.release();
    gLoop = loop.release();
    gNotes = new NoteQueue;
    gNotes->setClock([] { return gBackend->now(); });
    gBackend->attachNotes(gNotes);
    gMidi = new MidiReader([](const InputEvent& note) { return gNotes->push(note); });
    AutoreleasePool::current().drain();
    stepInBrowser();
    return 0;
}

}  // namespace engine

// The page calls this right after SDL has queued a touch, click or key.
extern "C" EMSCRIPTEN_KEEPALIVE void melkey_step() { engine::stepInBrowser(); }

// The page's Web MIDI bridge (web/melkey-midi.js) hands each message over,
// then steps the game so the note sounds at once.
extern "C" EMSCRIPTEN_KEEPALIVE void melkey_midi(const std::uint8_t* bytes, int count) {
    if (!engine::gMidi || !bytes || count <= 0) return;
    engine::gMidi->read(bytes, static_cast<std::size_t>(count));
    engine::stepInBrowser();
}
