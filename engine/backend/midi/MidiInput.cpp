#include "engine/backend/midi/MidiInput.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/input/MidiReader.h"

namespace engine {
namespace {

constexpr const char* kTag = "midi";
constexpr const char* kClientName = "Melkey";
// Without any MIDI system yet, look for a JACK server this often.
constexpr double kRetrySeconds = 2.0;

void quiet(const char*) {}

// RtMidi reports through this instead of throwing or printing.
void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// Whether a JACK server answers, asked without starting one and without
// libjack's complaints on stderr when none does.
bool jackServerAnswers() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("melkey-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

// A JACK client of the watcher's own, to hear when the server goes away
// and when ports come and go (RtMidi tells neither).
void onJackShutdown(void* self);
void onJackPortRegistration(jack_port_id_t, int, void* self);

bool alsaSequencerExists() {
    struct stat st {};
    return stat("/dev/snd/seq", &st) == 0;
}

std::unique_ptr<RtMidiIn> makeIn(int api) {
    try {
        auto in = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(api), kClientName);
        in->setErrorCallback(ignoreRtMidiError, nullptr);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::vector<std::string> portNames(RtMidiIn& in) {
    std::vector<std::string> names;
    try {
        unsigned count = in.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = in.getPortName(i);
            if (!name.empty()) names.push_back(name);
        }
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

}  // namespace

struct MidiInput::Port {
    explicit Port(std::string portName, NoteQueue& queue)
        : name(std::move(portName)), reader([this, &queue](const InputEvent& e) {
              bool taken = queue.push(e);
              if (!taken) dropped.fetch_add(1, std::memory_order_relaxed);
              return taken;
          }) {}

    // Runs on the MIDI system's own thread (JACK's process thread): reads
    // and queues, nothing that waits.
    static void onMessage(double, std::vector<unsigned char>* message, void* self) {
        if (!message || message->empty()) return;
        static_cast<Port*>(self)->reader.read(message->data(), message->size());
    }

    std::string name;
    MidiReader reader;
    std::atomic<std::size_t> dropped{0};
    bool unreadableLogged = false;
    bool droppedLogged = false;
    std::unique_ptr<RtMidiIn> in;
};

MidiInput::System MidiInput::systemFromEnvironment() {
    const char* v = std::getenv("MELKEY_MIDI");
    if (!v) return System::Automatic;
    if (std::strcmp(v, "alsa") == 0) return System::Alsa;
    if (std::strcmp(v, "jack") == 0) return System::Jack;
    if (std::strcmp(v, "off") == 0) return System::Off;
    return System::Automatic;
}

MidiInput::MidiInput(NoteQueue& queue, System system, double scanSeconds)
    : queue_(queue), wanted_(system), scanSeconds_(scanSeconds) {
    if (wanted_ == System::Off) return;
    thread_ = std::thread([this] { watch(); });
}

MidiInput::~MidiInput() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string MidiInput::systemName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (api_) {
        case RtMidi::LINUX_ALSA: return "ALSA";
        case RtMidi::UNIX_JACK: return "JACK";
        default: return "none";
    }
}

std::vector<std::string> MidiInput::openPorts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
}

bool MidiInput::waitForChanges(int changes, double seconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return changes_ >= changes; });
}

bool MidiInput::chooseSystem() {
    int api = 0;
    switch (wanted_) {
        case System::Jack:
            if (jackServerAnswers()) api = RtMidi::UNIX_JACK;
            break;
        case System::Alsa:
            if (alsaSequencerExists()) api = RtMidi::LINUX_ALSA;
            break;
        case System::Automatic:
            if (jackServerAnswers()) {
                api = RtMidi::UNIX_JACK;
            } else if (alsaSequencerExists()) {
                api = RtMidi::LINUX_ALSA;
            }
            break;
        case System::Off: break;
    }
    if (!api) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    api_ = api;
    return true;
}

void MidiInput::openJackWatch() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Melkey watcher", JackNoStartServer, &status);
    if (!client) return;
    jack_on_shutdown(client, onJackShutdown, this);
    jack_set_port_registration_callback(client, onJackPortRegistration, this);
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return;
    }
    jackWatch_ = client;
}

void MidiInput::closeJackWatch() {
    if (!jackWatch_) return;
    auto* client = static_cast<jack_client_t*>(jackWatch_);
    jack_deactivate(client);
    jack_client_close(client);
    jackWatch_ = nullptr;
}

void MidiInput::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lookNow_ = true;
    }
    changed_.notify_all();
}

namespace {

void onJackShutdown(void* self) {
    auto* input = static_cast<MidiInput*>(self);
    input->jackGone_.store(true);
    input->wake();
}

void onJackPortRegistration(jack_port_id_t, int, void* self) { static_cast<MidiInput*>(self)->wake(); }

}  // namespace

void MidiInput::watch() {
    std::unique_ptr<RtMidiIn> probe;
    for (;;) {
        double wait = scanSeconds_;
        if (probe && jackGone_.load()) {
            // The JACK server went away, and its ports with it. libjack
            // keeps one server's state a process, so another server is not
            // looked for: a later start of the game finds it.
            logInfo(kTag, "the JACK server went away; MIDI keyboards play again after a restart of the game");
            const int gone = static_cast<int>(ports_.size());
            for (auto& p : ports_) {
                p->reader.releaseAll();
                logInfo(kTag, "MIDI keyboard disconnected: " + p->name);
                p->in.reset();
            }
            ports_.clear();
            probe.reset();
            closeJackWatch();
            jackGone_.store(false);
            jackEnded_ = true;
            std::lock_guard<std::mutex> lock(mutex_);
            api_ = 0;
            names_.clear();
            changes_ += gone;
        }
        if (!probe && !jackEnded_) {
            if (chooseSystem()) probe = makeIn(api_);
            if (!probe) wait = kRetrySeconds;
            if (probe && api_ == RtMidi::UNIX_JACK) openJackWatch();
        }
        if (probe) {
            std::vector<std::string> present = portNames(*probe);
            int changes = 0;
            // Gone first, so a port that came back under the same name is
            // opened afresh.
            for (auto it = ports_.begin(); it != ports_.end();) {
                Port& port = **it;
                if (std::find(present.begin(), present.end(), port.name) != present.end()) {
                    ++it;
                    continue;
                }
                // Closing stops its callbacks; only then are its held notes
                // released, from here.
                port.in.reset();
                port.reader.releaseAll();
                logInfo(kTag, "MIDI keyboard disconnected: " + port.name);
                it = ports_.erase(it);
                ++changes;
            }
            for (const std::string& name : present) {
                bool open = std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) { return p->name == name; });
                if (open) continue;
                auto port = std::make_unique<Port>(name, queue_);
                port->in = makeIn(api_);
                if (!port->in) continue;
                std::vector<std::string> now = portNames(*port->in);
                auto at = std::find(now.begin(), now.end(), name);
                if (at == now.end()) continue;
                try {
                    // Let system exclusive through: the reader skips it.
                    port->in->ignoreTypes(false, true, true);
                    port->in->setCallback(&Port::onMessage, port.get());
                    port->in->openPort(static_cast<unsigned>(at - now.begin()), "in");
                } catch (const RtMidiError&) {
                    continue;
                }
                if (!port->in->isPortOpen()) continue;
                logInfo(kTag, "MIDI keyboard connected: " + name + " (" + systemName() + ")");
                ports_.push_back(std::move(port));
                ++changes;
            }
            for (auto& p : ports_) {
                if (!p->unreadableLogged && p->reader.unreadable() > 0) {
                    p->unreadableLogged = true;
                    logWarn(kTag, "MIDI keyboard " + p->name + " sends what cannot be read; it is ignored");
                }
                if (!p->droppedLogged && p->dropped.load(std::memory_order_relaxed) > 0) {
                    p->droppedLogged = true;
                    logWarn(kTag,
                            "MIDI keyboard " + p->name + " sends more notes than can be played; some are dropped");
                }
            }
            std::vector<std::string> names;
            for (auto& p : ports_) names.push_back(p->name);
            std::lock_guard<std::mutex> lock(mutex_);
            names_ = std::move(names);
            changes_ += changes;
        }
        changed_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::duration<double>(wait), [this] { return stop_ || lookNow_; }) &&
            stop_) {
            break;
        }
        lookNow_ = false;
    }
    for (auto& p : ports_) p->in.reset();
    ports_.clear();
    probe.reset();
    closeJackWatch();
}

}  // namespace engine
