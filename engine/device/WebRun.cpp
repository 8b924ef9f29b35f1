#include "engine/device/WebRun.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/input/InputEvent.h"
#include "engine/input/MidiReader.h"
#include "engine/input/NoteQueue.h"
#include "engine/runtime/Director.h"

namespace engine {
namespace {

// Held for the page's whole life: the browser calls back into them.
SdlBackend* gBackend = nullptr;
Application* gApp = nullptr;
// Web MIDI's messages, read as the desktop reads a device's, queued for the
// backend like any device's notes (one reader: the browser merges inputs).
NoteQueue* gNotes = nullptr;
MidiReader* gMidi = nullptr;

void frame() { stepInBrowser(); }

}  // namespace

void stepInBrowser() {
    if (!gBackend) return;
    Director& director = Director::instance();
    if (director.hasEnded()) return;
    InputEvent event;
    while (gBackend->nextEvent(event, 0)) deliverEvent(event);
    const double now = gBackend->now();
    // A frame is run only when a timer is due or the picture is to change,
    // so a page at rest does no work beyond this look.
    const bool due = director.isEndRequested() ||
                     (director.isAnimating() && (director.wantsFrame() || director.nextTimerDue() <= now));
    if (due) director.drawFrame();
    if (director.hasEnded()) emscripten_cancel_main_loop();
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
    if (!app || !app->applicationDidFinishLaunching()) {
        logError("web", "the game did not launch");
        return 1;
    }
    gBackend = sdl.release();
    gApp = app.release();
    gNotes = new NoteQueue;
    gNotes->setClock([] { return gBackend->now(); });
    gBackend->attachNotes(gNotes);
    gMidi = new MidiReader([](const InputEvent& note) { return gNotes->push(note); });
    AutoreleasePool::current().drain();
    // 0 frames a second: the browser's own animation frames.
    emscripten_set_main_loop(frame, 0, false);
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
