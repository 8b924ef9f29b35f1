/*
 * Keeps the microphone capture in step with an on-or-off choice that can be stored in a one-word
 * file. The L key and outside callers both end up in set(), which opens the capture that feeds the
 * queue, or drops it. While a capture is open, the audio side holds an observer with a bare
 * pointer to it, so the observer is cleared before the capture goes.
 */
#include "engine/script/Listening.h"

#include <fstream>
#include <sstream>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlCapture.h"
#include "engine/base/FileWrite.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine {

namespace {

// SDL's scancode for L (a USB HID usage): no note key sits there.
constexpr int kListenKey = 15;

}  // namespace

bool readListenSetting(const std::string& file) {
    if (file.empty()) return false;
    std::ifstream in(file);
    std::string word;
    // Only the first word is looked at, and case matters: "On" reads as off. A missing file ends
    // here too, as nothing can be extracted.
    if (!(in >> word)) return false;
    return word == "on";
}

bool writeListenSetting(const std::string& file, bool on) {
    if (file.empty()) return false;
    const std::string text = on ? "on\n" : "off\n";
    std::string why;
    if (!writeWholeFile(file, text.data(), text.size(), why)) {
        logWarn("listen", "the choice is not remembered: " + why);
        return false;
    }
    return true;
}

std::string listenSettingFile() {
    const std::string folder = SdlCapture::settingsFolder();
    return folder.empty() ? std::string() : folder + "listen.txt";
}

Listening::Listening(SdlBackend& sdl, NoteQueue& queue, std::string device, std::string settingFile)
    : sdl_(sdl), queue_(queue), device_(std::move(device)), settingFile_(std::move(settingFile)) {
    sdl_.setProgramKey(kListenKey, [this] { toggle(); });
}

Listening::~Listening() {
    sdl_.setProgramKey(0, nullptr);
    // The Director is needed only while a capture is open; in that case it must outlive this
    // object.
    if (capture_) Director::instance().audio().setStartedObserver(nullptr);
    capture_.reset();
}

void Listening::set(bool on, bool remember) {
    // Set before the device is tried, so after a failed open the next toggle() turns listening off
    // instead of trying again.
    wanted_ = on;
    if (remember) writeListenSetting(settingFile_, on);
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
    // The length of one buffer in seconds: 512 frames at 48000 a second give about 0.0107.
    if (frames > 0 && rate > 0) settings.echoDelay = static_cast<double>(frames) / rate;
    capture_ = SdlCapture::open(
        device_, queue_, [&sdl = sdl_] { return sdl.now(); }, &why, settings);
    if (!capture_) {
        logWarn("listen", why + "; the game plays on without listening");
        return;
    }
    SdlCapture* capture = capture_.get();
    Director::instance().audio().setStartedObserver([capture](double when) { capture->gameSoundStarted(when); });
    logInfo("listen", "listening to " + capture_->deviceName() + " (L stops)");
}

}  // namespace engine
