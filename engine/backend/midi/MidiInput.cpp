#include "engine/backend/midi/MidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/Log.h"
#include "engine/input/MidiReader.h"
#include "engine/input/PlayedNotes.h"
#include "engine/mix/CommandQueue.h"

namespace engine {
namespace {

constexpr const char* kTag = "midi";
constexpr const char* kClientName = "Melkey";
// JACK tells of ports coming and going; this look is only a safety net.
constexpr double kJackScanSeconds = 1.0;
// How long a closing port waits for JACK's process callback to let go of
// it (two cycles are enough; a stopped server runs none).
constexpr double kLetGoSeconds = 0.5;
// How long closing the JACK client is waited for.
constexpr double kCloseSeconds = 1.0;

thread_local bool tInDeviceCallback = false;

struct DeviceCallback {
    DeviceCallback() { tInDeviceCallback = true; }
    ~DeviceCallback() { tInDeviceCallback = false; }
    DeviceCallback(const DeviceCallback&) = delete;
    DeviceCallback& operator=(const DeviceCallback&) = delete;
};

void quiet(const char*) {}

// Whether a JACK server may be listening: its socket in /dev/shm, where
// JACK 2 ("jack_NAME_UID_0") and JACK 1 ("jack-UID/NAME/") put it. Asking
// libjack itself costs a connection attempt, four times a second while the
// game waits for a server that is not there. Where the folder is missing or
// a promiscuous server may be shared across users, libjack is asked.
bool jackServerMayListen() {
    struct stat info {};
    if (std::getenv("JACK_PROMISCUOUS_SERVER") || ::stat("/dev/shm", &info) != 0) return true;
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = named && *named ? named : "default";
    const std::string uid = std::to_string(::getuid());
    return ::stat(("/dev/shm/jack_" + name + "_" + uid + "_0").c_str(), &info) == 0 ||
           ::stat(("/dev/shm/jack-" + uid + "/" + name).c_str(), &info) == 0;
}

// RtMidi reports through this instead of throwing or printing.
void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool alsaSequencerExists() {
    struct stat st {};
    return stat("/dev/snd/seq", &st) == 0;
}

std::unique_ptr<RtMidiIn> makeAlsaIn() {
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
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

// A port's name as the log shows it: control characters written out, so a
// name cannot start a line of its own or hide what follows.
std::string shown(const std::string& name) {
    std::string out;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// A note as it crosses from the device's thread to the watcher's.
struct Played {
    double at = 0;  // arrival, in seconds on the device's own clock
    float velocity = 0;
    std::int8_t note = 0;
    bool down = false;
};

}  // namespace

struct MidiInput::Port {
    // `game`: a JACK port's notes go from the process callback straight into
    // the game's queue (its device lane); others through the ring and the
    // watcher.
    Port(std::string portName, bool fromJack, sem_t* wakeWatcher, NoteQueue* game = nullptr)
        : name(std::move(portName)), jack(fromJack), wake(wakeWatcher), lane(game), reader([this](const InputEvent& e) {
              return lane ? handToGame(e) : handToWatcher(e);
          }) {}

    bool handToWatcher(const InputEvent& e) {
        Played p;
        p.at = stamp;
        p.velocity = e.velocity;
        p.note = static_cast<std::int8_t>(e.note);
        p.down = e.kind == InputEvent::Kind::NoteDown;
        if (!ring.push(p)) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        pushed = true;
        return true;
    }

    // The process callback's; it keeps `held` itself, as the watcher does
    // for the ring's notes.
    bool handToGame(const InputEvent& e) {
        if (e.note < 0 || e.note >= kPlayedNoteCount) return true;
        int& h = held[static_cast<std::size_t>(e.note)];
        const bool down = e.kind == InputEvent::Kind::NoteDown;
        // A release whose press the game never got is not passed on.
        if (!down && h == 0) return true;
        if (!lane->pushDeviceNote(e, std::max(deviceNow - stamp, 0.0))) {
            // A press is lost; a release stays held, to be released at the end.
            if (down) dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        h += down ? 1 : -1;
        pushed = true;
        return true;
    }

    // RtMidi's callback, on its own thread.
    static void onMessage(double, std::vector<unsigned char>* message, void* self) {
        DeviceCallback inCallback;
        if (!message || message->empty()) return;
        auto* port = static_cast<Port*>(self);
        port->stamp = monotonicSeconds();
        port->reader.read(message->data(), message->size());
        if (port->pushed) {
            port->pushed = false;
            sem_post(port->wake);
        }
    }

    const std::string name;
    // Read through JACK (its times are JACK's clock), else through RtMidi.
    const bool jack;
    sem_t* const wake;
    NoteQueue* const lane;

    // The device thread's: the arrival of the bytes being read and the time
    // of the read on the same clock, and whether a note went into the ring
    // or the lane since the watcher or the game was last woken.
    double stamp = 0;
    double deviceNow = 0;
    bool pushed = false;
    MidiReader reader;
    CommandQueue<Played, 512> ring;
    std::atomic<std::size_t> dropped{0};

    // Presses handed to the game and not yet released: the watcher's, or
    // for a port on the lane the process callback's until it lets go of it.
    std::array<int, kPlayedNoteCount> held{};
    bool unreadableLogged = false;
    bool droppedLogged = false;
    std::unique_ptr<RtMidiIn> in;
    jack_port_t* jackPort = nullptr;
    int slot = -1;
};

struct MidiInput::Jack {
    ~Jack() { sem_destroy(&spare); }

    jack_client_t* client = nullptr;
    // The watcher's semaphore; a client being closed is pointed at its own
    // spare instead, so a late callback never posts to a game that is gone.
    std::atomic<sem_t*> wake{nullptr};
    sem_t spare{};
    // Set by the process callback when its notes are in the game's lane but
    // the game could not be woken from there: the watcher wakes it.
    std::atomic<bool> wakeGame{false};
    NoteQueue* game = nullptr;
    // The ports the process callback reads; set and cleared by the watcher.
    std::array<std::atomic<Port*>, kMaxJackPorts> slots{};
    // Process cycles run, so the watcher knows when a cleared slot is let go.
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> portsChanged{false};
};

namespace {

// JACK's real-time thread: every open port's events of this cycle go
// through its reader into its ring.
int onJackProcess(jack_nframes_t frames, void* arg) {
    DeviceCallback inCallback;
    auto* jack = static_cast<MidiInput::Jack*>(arg);
    const jack_nframes_t first = jack_last_frame_time(jack->client);
    const double now = static_cast<double>(jack_get_time()) * 1e-6;
    bool pushed = false;
    for (auto& slot : jack->slots) {
        MidiInput::Port* port = slot.load(std::memory_order_acquire);
        if (!port) continue;
        void* buffer = jack_port_get_buffer(port->jackPort, frames);
        const std::uint32_t count = buffer ? jack_midi_get_event_count(buffer) : 0;
        port->deviceNow = now;
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            port->stamp = static_cast<double>(jack_frames_to_time(jack->client, first + event.time)) * 1e-6;
            port->reader.read(event.buffer, event.size);
        }
        if (port->pushed) {
            port->pushed = false;
            pushed = true;
        }
    }
    jack->cycles.fetch_add(1, std::memory_order_release);
    // The notes are in the game's queue: the game is woken from here if it
    // can be, else by the watcher (one more thread's wake on the note's way).
    if (pushed && !jack->game->wakeFromDevice()) {
        jack->wakeGame.store(true, std::memory_order_release);
        sem_post(jack->wake.load(std::memory_order_acquire));
    }
    return 0;
}

void onJackShutdown(void* arg) {
    auto* jack = static_cast<MidiInput::Jack*>(arg);
    jack->gone.store(true);
    sem_post(jack->wake.load(std::memory_order_acquire));
}

void onJackPortRegistration(jack_port_id_t, int, void* arg) {
    auto* jack = static_cast<MidiInput::Jack*>(arg);
    jack->portsChanged.store(true);
    sem_post(jack->wake.load(std::memory_order_acquire));
}

}  // namespace

bool MidiInput::inDeviceCallback() { return tInDeviceCallback; }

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
    sem_init(&wake_, 0, 0);
    if (wanted_ == System::Off) return;
    thread_ = std::thread([this] { watch(); });
}

MidiInput::~MidiInput() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    sem_post(&wake_);
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    sem_destroy(&wake_);
}

std::string MidiInput::systemName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (api_) {
        case Api::Alsa: return "ALSA";
        case Api::Jack: return "JACK";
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
    Api api = Api::None;
    const bool jackWanted = wanted_ == System::Jack || wanted_ == System::Automatic;
    if (jackWanted && openJack()) {
        api = Api::Jack;
    } else if (wanted_ == System::Alsa || wanted_ == System::Automatic) {
        if (alsaSequencerExists()) {
            if (auto probe = makeAlsaIn()) {
                alsaProbe_ = probe.release();
                api = Api::Alsa;
            }
        }
    }
    if (api == Api::None) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    api_ = api;
    return true;
}

bool MidiInput::openJack() {
    // Without libjack's complaints on stderr when no server answers.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    if (!jackServerMayListen()) return false;
    jack_status_t status{};
    // Asked without starting a server: the client exists only while one runs.
    jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!client) return false;
    auto jack = std::make_unique<Jack>();
    sem_init(&jack->spare, 0, 0);
    jack->client = client;
    jack->wake.store(&wake_);
    jack->game = &queue_;
    if (jack_set_process_callback(client, onJackProcess, jack.get()) != 0 ||
        jack_set_port_registration_callback(client, onJackPortRegistration, jack.get()) != 0) {
        jack_client_close(client);
        return false;
    }
    jack_on_shutdown(client, onJackShutdown, jack.get());
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return false;
    }
    jack_ = std::move(jack);
    return true;
}

void MidiInput::closeJack() {
    if (!jack_) return;
    if (!jack_->gone.load()) jack_deactivate(jack_->client);
    for (auto& slot : jack_->slots) slot.store(nullptr);
    // libjack's close can block for good after its server died (a lock its
    // notification thread held as it was stopped): it runs on a thread of
    // its own, so neither the watcher (which must find the next server)
    // nor the game's quit waits on it for more than a moment.
    jack_->wake.store(&jack_->spare, std::memory_order_release);
    struct Closing {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
    };
    auto closing = std::make_shared<Closing>();
    std::thread([closing, jack = jack_.release()] {
        jack_client_close(jack->client);
        delete jack;
        {
            std::lock_guard<std::mutex> lock(closing->mutex);
            closing->closed = true;
        }
        closing->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(closing->mutex);
    if (!closing->done.wait_for(lock, std::chrono::duration<double>(kCloseSeconds), [&] { return closing->closed; })) {
        logWarn(kTag, "the JACK client did not close; it is left behind");
    }
}

void MidiInput::drain(Port& port) {
    const double engineNow = queue_.now();
    const double deviceNow = port.jack ? static_cast<double>(jack_get_time()) * 1e-6 : monotonicSeconds();
    Played p;
    while (port.ring.pop(p)) {
        if (p.note < 0 || p.note >= kPlayedNoteCount) continue;
        InputEvent e;
        e.kind = p.down ? InputEvent::Kind::NoteDown : InputEvent::Kind::NoteUp;
        e.note = p.note;
        e.velocity = p.velocity;
        // The device's clock carried over to the game's: how long ago it
        // came, taken from the game's now.
        if (engineNow > 0) e.arrival = std::max(engineNow - std::max(deviceNow - p.at, 0.0), 1e-9);
        int& held = port.held[static_cast<std::size_t>(p.note)];
        if (p.down) {
            if (queue_.push(e)) {
                ++held;
            } else {
                port.dropped.fetch_add(1, std::memory_order_relaxed);
            }
        } else if (held > 0 && queue_.push(e)) {
            // A release whose press the game never got is not passed on; one
            // the queue cannot take stays held, to be released at the end.
            --held;
        }
    }
}

void MidiInput::releaseHeld(Port& port) {
    for (int n = 0; n < kPlayedNoteCount; ++n) {
        int& held = port.held[static_cast<std::size_t>(n)];
        while (held > 0) {
            InputEvent e;
            e.kind = InputEvent::Kind::NoteUp;
            e.note = n;
            e.velocity = 0;
            if (!queue_.push(e)) break;
            --held;
        }
    }
}

void MidiInput::refuse(const std::string& name, const std::string& why, bool tryAgain) {
    if (tryAgain) retried_.insert(name);
    // Logged once while the port stays; tried again only when it comes back,
    // or, when asked, on each regular look.
    if (!refused_.insert(name).second) return;
    logWarn(kTag, "MIDI keyboard " + shown(name) + " cannot be opened: " + why);
}

void MidiInput::forgetRefused(const std::vector<std::string>& present) {
    for (auto it = refused_.begin(); it != refused_.end();) {
        if (std::find(present.begin(), present.end(), *it) == present.end()) {
            retried_.erase(*it);
            it = refused_.erase(it);
        } else {
            ++it;
        }
    }
}

void MidiInput::closePort(std::size_t index) {
    Port& port = *ports_[index];
    if (port.jackPort && jack_) {
        jack_->slots[static_cast<std::size_t>(port.slot)].store(nullptr);
        if (!jack_->gone.load()) {
            // The process callback may still be reading it in this cycle:
            // two more cycles and it surely is not.
            const std::uint64_t seen = jack_->cycles.load(std::memory_order_acquire);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLetGoSeconds);
            while (jack_->cycles.load(std::memory_order_acquire) < seen + 2 &&
                   std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            jack_port_unregister(jack_->client, port.jackPort);
        }
    }
    // Closing stops RtMidi's callbacks.
    port.in.reset();
    // What came before it went still plays; then its held keys come up.
    drain(port);
    releaseHeld(port);
    logInfo(kTag, "MIDI keyboard disconnected: " + shown(port.name));
    ports_.erase(ports_.begin() + static_cast<std::ptrdiff_t>(index));
    ++pendingChanges_;
}

void MidiInput::jackWentAway() {
    logInfo(kTag, "the JACK server went away; MIDI keyboards play again when a JACK server is back");
    // Its process thread is gone: every port can be let go at once.
    while (!ports_.empty()) closePort(ports_.size() - 1);
    closeJack();
    refused_.clear();
    retried_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    api_ = Api::None;
}

bool MidiInput::openJackPort(const std::string& name) {
    int slot = -1;
    for (std::size_t i = 0; i < jack_->slots.size(); ++i) {
        if (!jack_->slots[i].load() &&
            std::none_of(ports_.begin(), ports_.end(), [&](const auto& p) { return p->slot == static_cast<int>(i); })) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        refuse(name, "more than " + std::to_string(kMaxJackPorts) + " MIDI ports are open");
        return false;
    }
    const std::string own = "in-" + std::to_string(++nextPortNumber_);
    jack_port_t* in = jack_port_register(jack_->client, own.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!in) {
        refuse(name, "JACK refused another port");
        return false;
    }
    const int connected = jack_connect(jack_->client, name.c_str(), jack_port_name(in));
    if (connected != 0 && connected != EEXIST) {
        jack_port_unregister(jack_->client, in);
        // A client's ports show before the client is active, and JACK
        // connects only an active client's ports: the next look tries again.
        refuse(name, "JACK refused the connection", true);
        return false;
    }
    auto port = std::make_unique<Port>(name, true, &wake_, &queue_);
    port->jackPort = in;
    port->slot = slot;
    // Only a port fully set up is handed to the process callback.
    jack_->slots[static_cast<std::size_t>(slot)].store(port.get(), std::memory_order_release);
    refused_.erase(name);
    retried_.erase(name);
    logInfo(kTag, "MIDI keyboard connected: " + shown(name) + " (JACK)");
    ports_.push_back(std::move(port));
    ++pendingChanges_;
    return true;
}

void MidiInput::scanJack(bool regular) {
    std::vector<std::string> present;
    if (const char** names = jack_get_ports(jack_->client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
        for (const char** n = names; *n; ++n) present.emplace_back(*n);
        jack_free(names);
    }
    reconcile(present, &MidiInput::openJackPort, regular);
}

void MidiInput::reconcile(const std::vector<std::string>& present, bool (MidiInput::*open)(const std::string&),
                          bool regular) {
    // Gone first, so a port that came back under the same name is opened
    // afresh.
    for (std::size_t i = ports_.size(); i-- > 0;) {
        if (std::find(present.begin(), present.end(), ports_[i]->name) == present.end()) closePort(i);
    }
    forgetRefused(present);
    for (const std::string& name : present) {
        // Retried only on a regular look: a failed try's own port coming
        // and going is a change too, and must not make a busy loop.
        if (refused_.count(name) && !(regular && retried_.count(name))) continue;
        if (std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) { return p->name == name; })) continue;
        (this->*open)(name);
    }
}

bool MidiInput::openAlsaPort(const std::string& name) {
    auto port = std::make_unique<Port>(name, false, &wake_);
    port->in = makeAlsaIn();
    if (!port->in) {
        refuse(name, "ALSA's sequencer refused another client");
        return false;
    }
    std::vector<std::string> now = portNames(*port->in);
    auto at = std::find(now.begin(), now.end(), name);
    // Gone in between: the next look sees it.
    if (at == now.end()) return false;
    try {
        // ALSA hands system exclusive over as messages of their own, and
        // RtMidi would join an unended one's pieces without end: skipped
        // there, it cannot hold notes back.
        port->in->ignoreTypes(true, true, true);
        port->in->setCallback(&Port::onMessage, port.get());
        port->in->openPort(static_cast<unsigned>(at - now.begin()), "in");
    } catch (const RtMidiError&) {
        refuse(name, "ALSA's sequencer refused it");
        return false;
    }
    if (!port->in->isPortOpen()) {
        refuse(name, "ALSA's sequencer refused it");
        return false;
    }
    logInfo(kTag, "MIDI keyboard connected: " + shown(name) + " (ALSA)");
    ports_.push_back(std::move(port));
    ++pendingChanges_;
    return true;
}

void MidiInput::scanAlsa() {
    reconcile(portNames(*static_cast<RtMidiIn*>(alsaProbe_)), &MidiInput::openAlsaPort, true);
}

void MidiInput::logTroubles() {
    for (auto& p : ports_) {
        if (!p->unreadableLogged && p->reader.unreadable() > 0) {
            p->unreadableLogged = true;
            logWarn(kTag, "MIDI keyboard " + shown(p->name) + " sends what cannot be read; it is ignored");
        }
        if (!p->droppedLogged && p->dropped.load(std::memory_order_relaxed) > 0) {
            p->droppedLogged = true;
            logWarn(kTag, "MIDI keyboard " + shown(p->name) + " sends more notes than can be played; some are dropped");
        }
    }
}

void MidiInput::publish() {
    if (pendingChanges_ == 0) return;
    std::vector<std::string> names;
    for (auto& p : ports_) names.push_back(p->name);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_ = std::move(names);
        changes_ += pendingChanges_;
    }
    pendingChanges_ = 0;
    changed_.notify_all();
}

void MidiInput::watch() {
    auto nextLook = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
        }
        for (auto& p : ports_) drain(*p);
        if (jack_ && jack_->wakeGame.exchange(false, std::memory_order_acq_rel)) queue_.wake();
        if (jack_ && jack_->gone.load()) jackWentAway();
        const auto now = std::chrono::steady_clock::now();
        const bool due = now >= nextLook;
        double wait = scanSeconds_;
        Api api;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            api = api_;
        }
        if (api == Api::None && due) {
            if (chooseSystem()) {
                api = jack_ ? Api::Jack : Api::Alsa;
            } else {
                wait = kRetrySeconds;
            }
        }
        if (api == Api::Jack) {
            wait = kJackScanSeconds;
            if (jack_->portsChanged.exchange(false) || due) scanJack(due);
        } else if (api == Api::Alsa && due) {
            scanAlsa();
        }
        logTroubles();
        publish();
        if (due) {
            nextLook = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(wait));
        }
        const auto left = std::chrono::duration<double>(nextLook - std::chrono::steady_clock::now()).count();
        if (left <= 0) continue;
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const double end = static_cast<double>(until.tv_sec) + static_cast<double>(until.tv_nsec) * 1e-9 + left;
        until.tv_sec = static_cast<time_t>(end);
        until.tv_nsec = static_cast<long>((end - static_cast<double>(until.tv_sec)) * 1e9);
        while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
        }
        // One wake is enough for everything posted so far.
        while (sem_trywait(&wake_) == 0) {
        }
    }
    if (jack_ && !jack_->gone.load()) jack_deactivate(jack_->client);
    for (auto& p : ports_) p->in.reset();
    ports_.clear();
    closeJack();
    delete static_cast<RtMidiIn*>(alsaProbe_);
    alsaProbe_ = nullptr;
}

}  // namespace engine
