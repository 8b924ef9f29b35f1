// Figures of the instrument keys in the real game, in a real SDL window (run
// it under Xvfb), on the free piano:
//
//   melkey_bench_midi midi [NOTES]
//       A JACK server of its own (dummy backend, jackd's default real-time
//       scheduling when it is allowed), a virtual MIDI keyboard plugged in
//       through RtMidi's JACK API once the game runs, NOTES note-ons at
//       random moments against the frames. For each: the note-on reaching
//       the game (RtMidi's callback queues it) -> the play call -> the end
//       of the first mixer callback that mixes the note (the first samples
//       of the note leave the mixer); plus the output buffer.
//   melkey_bench_midi keys [PRESSES]
//       Computer keys sent through the X server by xdotool (keydown, keyup):
//       the key event taken from SDL's queue -> the play call -> the mixer.
//   melkey_bench_midi plug [TIMES]
//       The virtual keyboard plugged in TIMES times: its port appearing ->
//       the game's watcher having opened it.
//
// Sound goes to the audio driver SDL picks (scripts/bench.sh runs a
// PulseAudio server with a null sink for it). Lines starting with RESULT are
// the figures.
#include <SDL.h>
#include <SDL_mixer.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/input/MidiInput.h"
#include "engine/input/NoteQueue.h"
#include "tests/desktop/JackServer.h"

namespace {

using game::Screen;

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// When each mixer callback finished mixing, written by the audio thread.
class MixerClock {
public:
    explicit MixerClock(engine::SdlBackend& backend) : backend_(backend), times_(kCapacity) {}
    bool attach() { return Mix_RegisterEffect(MIX_CHANNEL_POST, &MixerClock::effect, nullptr, this) != 0; }
    void detach() { Mix_UnregisterEffect(MIX_CHANNEL_POST, &MixerClock::effect); }
    // The first callback that ended after `t`: callbacks hold the device
    // lock that starting a sound takes, so it is the first to mix a note
    // started at `t`. Negative when none did.
    double firstAfter(double t) const {
        std::size_t n = std::min(count_.load(), kCapacity);
        auto end = times_.begin() + static_cast<std::ptrdiff_t>(n);
        auto it = std::upper_bound(times_.begin(), end, t);
        return it == end ? -1 : *it;
    }
    std::size_t callbacks() const { return count_.load(); }
    std::vector<double> intervals() const {
        std::size_t n = std::min(count_.load(), kCapacity);
        std::vector<double> d;
        for (std::size_t i = 1; i < n; ++i) d.push_back(times_[i] - times_[i - 1]);
        return d;
    }

private:
    static constexpr std::size_t kCapacity = 1u << 20;
    static void effect(int, void*, int, void* self) {
        auto* clock = static_cast<MixerClock*>(self);
        std::size_t i = clock->count_.load(std::memory_order_relaxed);
        if (i < kCapacity) clock->times_[i] = clock->backend_.now();
        clock->count_.store(i + 1, std::memory_order_release);
    }
    engine::SdlBackend& backend_;
    std::vector<double> times_;
    std::atomic<std::size_t> count_{0};
};

// The game in a window with its MIDI watcher, as the desktop start runs it.
struct WindowGame {
    std::unique_ptr<engine::SdlBackend> sdl;
    std::unique_ptr<engine::Application> app;
    std::unique_ptr<MixerClock> mixer;
    engine::NoteQueue notes;
    std::unique_ptr<engine::MidiInput> midi;

    bool start() {
        engine::setLogThreshold(engine::LogPriority::Warn);
        std::string why;
        sdl = engine::SdlBackend::create(&why);
        if (!sdl) {
            std::fprintf(stderr, "no window: %s\n", why.c_str());
            return false;
        }
        engine::Director& director = engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
        director.setOpenGLView(engine::GLView::createWithName("Melkey"));
        app.reset(melkey_app_init(nullptr, nullptr));
        sdl->setSoundLogging(true);
        mixer = std::make_unique<MixerClock>(*sdl);
        if (!sdl->audio().isOpen() || !mixer->attach()) mixer.reset();
        sdl->attachNotes(&notes);
        midi = std::make_unique<engine::MidiInput>(notes, engine::MidiInput::systemFromEnvironment());
        std::printf("INFO renderer=%s video=%s audio=%s rate=%d buffer=%d frames refresh=%.3fms\n",
                    sdl->rendererName().c_str(), SDL_GetCurrentVideoDriver(),
                    SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none", sdl->audio().obtainedRate(),
                    sdl->audio().obtainedBufferFrames(), sdl->refreshInterval() * 1e3);
        return true;
    }
    ~WindowGame() {
        midi.reset();
        if (sdl) sdl->attachNotes(nullptr);
        if (mixer) mixer->detach();
        if (engine::Director::exists()) engine::Director::destroy();
        app.reset();
        engine::AutoreleasePool::current().drain();
    }
    double bufferSeconds() const {
        int rate = sdl->audio().obtainedRate();
        return rate > 0 ? static_cast<double>(sdl->audio().obtainedBufferFrames()) / rate : 0;
    }
};

// A virtual MIDI keyboard on the JACK server.
std::unique_ptr<RtMidiOut> plugKeyboard() {
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "Bench keyboard");
    out->openVirtualPort("keys");
    return out;
}

void send(RtMidiOut& out, unsigned char status, int note, int velocity) {
    std::vector<unsigned char> m = {status, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)};
    out.sendMessage(&m);
}

// The key sounds the game played, in order, with the time of each play call
// and of the event that made it (beforeWait runs after every event).
struct PlayWatch {
    struct Play {
        double dequeued;
        double call;
    };
    std::vector<Play> plays;
    std::size_t seen = 0;
    void look(engine::SdlBackend& sdl) {
        const auto& log = sdl.soundLog();
        for (; seen < log.size(); ++seen) {
            if (log[seen].kind != engine::SoundRecord::Kind::Play) continue;
            if (log[seen].file == "sounds/btnReady.mp3") continue;
            plays.push_back({sdl.lastEventTime(), log[seen].callTime});
        }
    }
};

// Runs the free piano while `drive` plays on another thread; `drive`
// returns the moments its presses reached the game, in order.
int runFreePiano(WindowGame& g, const std::function<std::vector<double>(std::atomic<bool>& ready)>& drive,
                 PlayWatch& watch, std::vector<double>& reached) {
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    std::atomic<bool> ready{false}, done{false};
    bool asked = false;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        watch.look(sdl);
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(Screen::FreePlay).createScene());
        }
        if (done.load()) director.end();
        return sdl.now() + 1;
    };
    hooks.afterFrame = [&] {
        const game::ScreenLayer* s = game::runningScreen();
        // The sound server takes a moment to start the stream: presses
        // before it runs would time its start-up.
        const bool mixing = !g.mixer || g.mixer->callbacks() > 100;
        if (s && s->screen() == Screen::FreePlay && !director.isTransitionRunning() && mixing) ready.store(true);
    };
    std::thread driver([&] {
        reached = drive(ready);
        sleepSeconds(0.3);
        done.store(true);
        // The loop may be asleep until its next frame.
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
    int rc = engine::runApplication(sdl.refreshInterval(), hooks);
    driver.join();
    return rc;
}

// Matches presses and play calls in order and prints the figures.
int report(const std::string& tag, WindowGame& g, const PlayWatch& watch, const std::vector<double>& reached,
           bool fromDequeue) {
    std::vector<double> toCall, callToMixer, toMixer, toSound;
    std::size_t j = 0, matched = 0;
    for (double t : reached) {
        if (t <= 0) continue;
        while (j < watch.plays.size() && watch.plays[j].call < t) ++j;
        if (j >= watch.plays.size()) break;
        const PlayWatch::Play& play = watch.plays[j++];
        const double from = fromDequeue ? play.dequeued : t;
        if (play.call - from > 0.1) continue;
        ++matched;
        toCall.push_back(play.call - from);
        if (!g.mixer) continue;
        const double mixed = g.mixer->firstAfter(play.call);
        if (mixed < 0) continue;
        callToMixer.push_back(mixed - play.call);
        toMixer.push_back(mixed - from);
        toSound.push_back(mixed - from + g.bufferSeconds());
    }
    std::printf("INFO presses=%zu matched=%zu buffer=%.3f ms\n", reached.size(), matched, g.bufferSeconds() * 1e3);
    bench::printSpread(tag + ".to-play-call", toCall, 1e3, "ms");
    bench::printSpread(tag + ".play-call-to-mixer", callToMixer, 1e3, "ms");
    bench::printSpread(tag + ".to-mixer", toMixer, 1e3, "ms");
    bench::printSpread(tag + ".to-mixer-and-buffer", toSound, 1e3, "ms");
    // Long gaps here are the audio system's, not the input's.
    if (g.mixer) bench::printSpread(tag + ".mixer-callback-interval", g.mixer->intervals(), 1e3, "ms");
    return matched * 10 >= reached.size() * 9 ? 0 : 1;
}

int runMidi(int count) {
    WindowGame g;
    if (!g.start()) return 1;
    PlayWatch watch;
    std::vector<double> reached;
    int rc = runFreePiano(
        g,
        [&](std::atomic<bool>& ready) {
            std::vector<double> at;
            while (!ready.load()) sleepSeconds(0.01);
            std::unique_ptr<RtMidiOut> keyboard = plugKeyboard();
            if (!g.midi->waitForChanges(1, 5)) {
                std::fprintf(stderr, "the game did not open the keyboard\n");
                return at;
            }
            sleepSeconds(0.3);
            std::mt19937 random(20240612);
            std::uniform_int_distribution<int> key(60, 72);
            std::uniform_real_distribution<double> hold(0.03, 0.09), gap(0.06, 0.2);
            for (int k = 0; k < count; ++k) {
                const int note = key(random);
                const double before = g.notes.lastArrival();
                send(*keyboard, 0x90, note, 100);
                // The note-on's arrival: when RtMidi's callback queued it.
                double arrived = before;
                for (int w = 0; w < 2000 && arrived == before; ++w) {
                    sleepSeconds(0.0005);
                    arrived = g.notes.lastArrival();
                }
                at.push_back(arrived != before ? arrived : -1);
                sleepSeconds(hold(random));
                send(*keyboard, 0x80, note, 0);
                sleepSeconds(gap(random));
            }
            return at;
        },
        watch, reached);
    if (rc != 0) return rc;
    std::printf("INFO midi=%s\n", g.midi->systemName().c_str());
    return report("midi.note-on", g, watch, reached, false);
}

int runKeys(int count) {
    WindowGame g;
    if (!g.start()) return 1;
    PlayWatch watch;
    std::vector<double> reached;
    const char* letters[] = {"a", "w", "s", "e", "d", "f", "t", "g", "y", "h", "u", "j", "k"};
    int rc = runFreePiano(
        g,
        [&](std::atomic<bool>& ready) {
            std::vector<double> at;
            while (!ready.load()) sleepSeconds(0.01);
            // No window manager gives focus: the keys go where the pointer is.
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(g.sdl->window(), &wx, &wy);
            std::string move = "xdotool mousemove " + std::to_string(wx + 480) + " " + std::to_string(wy + 100);
            if (std::system(move.c_str()) != 0) return at;
            sleepSeconds(0.3);
            std::mt19937 random(20240613);
            std::uniform_int_distribution<int> key(0, 12);
            std::uniform_real_distribution<double> hold(0.03, 0.09), gap(0.06, 0.2);
            for (int k = 0; k < count; ++k) {
                const std::string letter = letters[key(random)];
                const double sent = g.sdl->now();
                if (std::system(("xdotool keydown " + letter).c_str()) != 0) break;
                at.push_back(sent);
                sleepSeconds(hold(random));
                if (std::system(("xdotool keyup " + letter).c_str()) != 0) break;
                sleepSeconds(gap(random));
            }
            return at;
        },
        watch, reached);
    if (rc != 0) return rc;
    return report("keys.key-down", g, watch, reached, true);
}

int runPlug(int times) {
    engine::setLogThreshold(engine::LogPriority::Warn);
    engine::NoteQueue notes;
    engine::MidiInput midi(notes, engine::MidiInput::systemFromEnvironment());
    std::vector<double> found;
    int changes = 0;
    for (int k = 0; k < times; ++k) {
        const double t0 = bench::wallSeconds();
        std::unique_ptr<RtMidiOut> keyboard = plugKeyboard();
        if (!midi.waitForChanges(++changes, 5)) {
            std::fprintf(stderr, "the keyboard was not found\n");
            return 1;
        }
        found.push_back(bench::wallSeconds() - t0);
        sleepSeconds(0.05 + 0.01 * (k % 7));
        keyboard.reset();
        if (!midi.waitForChanges(++changes, 5)) return 1;
    }
    std::printf("INFO midi=%s\n", midi.systemName().c_str());
    bench::printSpread("midi.plug-to-open", found, 1e3, "ms");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    if (mode == "keys") return runKeys(count);
    if (mode != "midi" && mode != "plug") {
        std::fprintf(stderr, "usage: melkey_bench_midi midi [NOTES] | keys [PRESSES] | plug [TIMES]\n");
        return 2;
    }
    // jackd's default is real-time scheduling; where that is not allowed, it
    // runs without.
    auto jack = std::make_unique<desktoptest::JackServer>(256, true);
    if (!jack->running()) jack = std::make_unique<desktoptest::JackServer>(256, false);
    if (!jack->running()) {
        std::fprintf(stderr, "no JACK server: %s\n", jack->why().c_str());
        return 1;
    }
    std::printf("INFO jack=%s period=256 rate=48000\n", jack->name().c_str());
    return mode == "midi" ? runMidi(count) : runPlug(count);
}
