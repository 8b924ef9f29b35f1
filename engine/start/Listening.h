// Listening on the desktop: the microphone's notes into the game, switched
// on by --listen or by the remembered choice, and on and off by the L key
// (one log line each time). A device that is missing or cannot be opened
// is one line, and the game plays on without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/input/NoteQueue.h"

namespace engine {

class SdlBackend;
class SdlCapture;

class Listening {
public:
    // `device` empty: the default capture device. `remember` keeps the
    // choice for the next run (the settings file's "listen"); may be empty.
    Listening(SdlBackend& sdl, NoteQueue& queue, std::string device, std::function<void(bool)> remember);
    ~Listening();
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Starts or stops listening (`remember`: keep the choice for next time).
    void set(bool on, bool remember);
    void toggle() { set(!wanted_, true); }
    // Asked for (a device that failed to open still counts as asked).
    bool wanted() const { return wanted_; }
    // A device is open and heard.
    bool listening() const { return capture_ != nullptr; }
    const SdlCapture* capture() const { return capture_.get(); }

private:
    SdlBackend& sdl_;
    NoteQueue& queue_;
    std::string device_;
    std::function<void(bool)> remember_;
    bool wanted_ = false;
    std::unique_ptr<SdlCapture> capture_;
};

}  // namespace engine
