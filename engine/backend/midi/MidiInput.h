// MIDI keyboards: every input port there is gets opened, and a thread of its
// own (the watcher) looks for ports coming and going, so neither opening nor
// looking ever happens on the frame path.
//
// JACK is read through JACK's own API: one client ("Melkey") with one input
// port for each keyboard, opened only while a JACK server answers, and
// opened again when a server comes back after one went away. ALSA's
// sequencer is read through RtMidi.
//
// Threads: the device callbacks (JACK's real-time process callback,
// RtMidi's callback) only read bytes into each port's MidiReader; they take
// no lock, allocate nothing, log nothing and call no SDL. JACK's puts the
// notes into the NoteQueue's device lane and wakes the game itself where the
// game's wake allows (else it asks the watcher to). RtMidi's (one thread a
// port) put them into that port's lock-free ring (a CommandQueue, as the
// mixer's) and wake the watcher with a semaphore post; the watcher moves
// them into the NoteQueue. The watcher also logs, and opens and closes
// ports.
//
// Which MIDI system: MELKEY_MIDI=alsa, jack or off chooses; without it,
// JACK when a JACK server answers, else ALSA's sequencer when /dev/snd/seq
// exists, else none for now (a JACK server started later is found).
#pragma once

#include <semaphore.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/NoteQueue.h"

namespace engine {

class MidiInput {
public:
    enum class System { Automatic, Alsa, Jack, Off };

    // At most this many JACK ports are open at once; more are refused (and
    // logged once each).
    static constexpr std::size_t kMaxJackPorts = 512;
    // Without a MIDI system, a JACK server is looked for this often, so one
    // that starts (or comes back) is in use within a second.
    static constexpr double kRetrySeconds = 0.25;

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

    // True while the calling thread runs one of the device callbacks: what
    // a test counts allocations and locks by.
    static bool inDeviceCallback();

    struct Port;
    struct Jack;

private:
    enum class Api { None, Alsa, Jack };

    void watch();
    bool chooseSystem();
    bool openJack();
    void closeJack();
    void jackWentAway();
    // `regular`: the watcher's regular look, not one a change brought on.
    void scanJack(bool regular);
    void scanAlsa();
    // Closes the open ports not in `present` and opens the new ones.
    void reconcile(const std::vector<std::string>& present, bool (MidiInput::*open)(const std::string&), bool regular);
    bool openJackPort(const std::string& name);
    bool openAlsaPort(const std::string& name);
    void closePort(std::size_t index);
    void drain(Port& port);
    void releaseHeld(Port& port);
    void refuse(const std::string& name, const std::string& why, bool tryAgain = false);
    void forgetRefused(const std::vector<std::string>& present);
    void logTroubles();
    void publish();

    NoteQueue& queue_;
    const System wanted_;
    const double scanSeconds_;
    // Posted by the device callbacks and by stop: the watcher looks now.
    sem_t wake_{};

    // The watcher's thread only.
    std::vector<std::unique_ptr<Port>> ports_;
    std::unique_ptr<Jack> jack_;
    void* alsaProbe_ = nullptr;  // RtMidiIn*, ALSA's list of ports
    std::set<std::string> refused_;
    // Of those, the ones tried again on each regular look.
    std::set<std::string> retried_;
    int pendingChanges_ = 0;
    unsigned nextPortNumber_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Api api_ = Api::None;
    int changes_ = 0;
    std::vector<std::string> names_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace engine
