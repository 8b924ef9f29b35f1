/*
 * Turns the microphone's notes on and off while the game runs, with one key bound for as long as
 * the object lives. Switching on opens a capture that feeds the note queue and has the audio
 * player report each sound it starts to that capture; switching off undoes both. The director must
 * exist whenever a capture is opened or closed.
 */
#include "engine/start/Listening.h"

#include "engine/audio/SoundEffectPlayer.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlCapture.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine {

namespace {

// SDL's scancode for L (a USB HID usage): no note key sits there.
constexpr int kListenKey = 15;

}  // namespace

Listening::Listening(SdlBackend& sdl, NoteQueue& queue, std::string device, std::function<void(bool)> remember)
    : sdl_(sdl), queue_(queue), device_(std::move(device)), remember_(std::move(remember)) {
    sdl_.setProgramKey(kListenKey, [this] { toggle(); });
}

Listening::~Listening() {
    // The key's callback holds this object, so it goes first.
    sdl_.setProgramKey(0, nullptr);
    if (capture_) Director::instance().audio().setStartedObserver(nullptr);
    capture_.reset();
}

void Listening::set(bool on, bool remember) {
    // Kept even if opening fails: the next L press then switches off, and the one after tries
    // again.
    wanted_ = on;
    if (remember && remember_) remember_(on);
    if (!on) {
        if (capture_) Director::instance().audio().setStartedObserver(nullptr);
        capture_.reset();
        logInfo("listen", "not listening (L listens again)");
        return;
    }
    if (capture_) return;
    std::string why;
    HeardNotes::Settings settings;
    // The game's sounds reach the loudspeaker a buffer after they are due.
    const int frames = sdl_.audio().obtainedBufferFrames();
    const int rate = sdl_.audio().obtainedRate();
    // For example, 512 frames at 48000 Hz give about 0.0107 seconds.
    if (frames > 0 && rate > 0) settings.echoDelay = static_cast<double>(frames) / rate;
    capture_ = SdlCapture::open(
        device_, queue_, [&sdl = sdl_] { return sdl.now(); }, &why, settings);
    if (!capture_) {
        logWarn("listen", why + "; the game plays on without listening");
        return;
    }
    // The observer keeps a bare pointer, so it is always removed before the capture is reset.
    SdlCapture* capture = capture_.get();
    Director::instance().audio().setStartedObserver([capture](const SoundEffectPlayer::Started& sound) {
        capture->gameSoundStarted(sound.when, sound.midi, sound.seconds);
    });
    logInfo("listen", "listening to " + capture_->deviceName() + " (L stops)");
}

}  // namespace engine
