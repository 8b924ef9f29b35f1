// Listening on the desktop: the microphone's notes into the game, switched
// on by --listen or by the remembered choice, and on and off by the L key
// (one log line each time). A device that is missing or cannot be opened
// is one line, and the game plays on without it.
#pragma once

#include <memory>
#include <string>

#include "engine/input/NoteQueue.h"

namespace engine {

class SdlBackend;
class SdlCapture;

// The remembered choice: a file holding "on" or "off". A file that is
// missing or holds anything else means off.
bool readListenSetting(const std::string& file);
// False, with a log line, when it cannot be written.
bool writeListenSetting(const std::string& file, bool on);
// The file the desktop keeps the choice in (listen.txt in the settings
// folder), empty when there is no such folder.
std::string listenSettingFile();

class Listening {
public:
    // `device` empty: the default capture device. `settingFile` empty: the
    // choice is not remembered.
    Listening(SdlBackend& sdl, NoteQueue& queue, std::string device, std::string settingFile);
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
    std::string settingFile_;
    bool wanted_ = false;
    std::unique_ptr<SdlCapture> capture_;
};

}  // namespace engine
