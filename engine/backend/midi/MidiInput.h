// MIDI keyboards through RtMidi: every input port there is gets opened, and
// a thread of its own looks for ports coming and going (a few times a
// second), so neither opening nor looking ever happens on the frame path.
// Each port's notes go through its own MidiReader into the NoteQueue as
// they arrive; the frame thread takes them from there.
//
// Which MIDI system: MELKEY_MIDI=alsa, jack or off chooses; without it,
// JACK when a JACK server answers, else ALSA's sequencer when /dev/snd/seq
// exists, else none for now (a JACK server started later is found).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/NoteQueue.h"

namespace engine {

class MidiInput {
public:
    enum class System { Automatic, Alsa, Jack, Off };

    // MELKEY_MIDI's choice (Automatic when unset or not understood).
    static System systemFromEnvironment();

    MidiInput(NoteQueue& queue, System system = System::Automatic, double scanSeconds = 0.25);
    // Closes every port and stops the thread.
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The system in use ("ALSA", "JACK" or "none" yet).
    std::string systemName() const;
    // The names of the ports open now.
    std::vector<std::string> openPorts() const;
    // Waits until the set of open ports has changed `changes` times in all
    // since start, or the time is up; true when it has.
    bool waitForChanges(int changes, double seconds) const;

    struct Port;

    // Called from the MIDI system's threads: look at the ports now.
    void wake();
    // Set when the JACK server in use went away.
    std::atomic<bool> jackGone_{false};

private:
    void watch();
    void openJackWatch();
    void closeJackWatch();
    bool chooseSystem();
    void scan();

    NoteQueue& queue_;
    const System wanted_;
    const double scanSeconds_;
    int api_ = 0;  // RtMidi::Api once chosen, 0 before
    std::vector<std::unique_ptr<Port>> ports_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int changes_ = 0;
    std::vector<std::string> names_;
    bool stop_ = false;
    bool lookNow_ = false;
    // The JACK server in use went away (watcher's thread only).
    bool jackEnded_ = false;
    void* jackWatch_ = nullptr;  // jack_client_t*, on the watcher's thread only
    std::thread thread_;
};

}  // namespace engine
