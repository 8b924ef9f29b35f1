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

#include "bench/BenchKeyboard.h"
#include "bench/BenchSupport.h"
#include "bench/window/WindowHarness.h"
#include "engine/backend/midi/MidiInput.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/input/NoteQueue.h"
#include "tests/support/JackServer.h"

namespace {

using game::Screen;

using benchwindow::sleepSeconds;

// The game in a window with its MIDI watcher, as the desktop start runs it,
// on the sound driver SDL picks.
struct WindowGame : benchwindow::WindowGame {
    engine::NoteQueue notes;
    std::unique_ptr<engine::MidiInput> midi;

    bool start() {
        if (!benchwindow::WindowGame::start(false)) return false;
        sdl->attachNotes(&notes);
        midi = std::make_unique<engine::MidiInput>(notes, engine::MidiInput::systemFromEnvironment());
        std::printf("INFO buffer=%d frames\n", sdl->audio().obtainedBufferFrames());
        return true;
    }
    ~WindowGame() {
        midi.reset();
        if (sdl) sdl->attachNotes(nullptr);
    }
};

using bench::plugKeyboard;
using bench::send;

using benchwindow::PlayWatch;

// Runs the free piano while `drive` plays on another thread; `drive`
// returns the moments its presses reached the game, in order.
int runFreePiano(WindowGame& g, const std::function<std::vector<double>(std::atomic<bool>& ready)>& drive,
                 PlayWatch& watch, std::vector<double>& reached) {
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    std::atomic<bool> ready{false}, done{false};
    bool asked = false;
    engine::RunLoopHooks hooks;
    // Asked before every wait, and a screen at rest waits at most a second:
    // the free piano shown and the sound server's stream running (presses
    // before it runs would time its start-up).
    auto lookReady = [&] {
        const game::ScreenLayer* s = game::runningScreen();
        const bool mixing = !g.mixer || g.mixer->callbacks() > 100;
        if (s && s->screen() == Screen::FreePlay && !director.isTransitionRunning() && mixing) ready.store(true);
    };
    hooks.beforeWait = [&]() -> double {
        watch.look(sdl);
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(Screen::FreePlay).createScene());
        }
        if (!ready.load()) lookReady();
        if (done.load()) director.end();
        return sdl.now() + (ready.load() ? 1 : 0.05);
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
        // The menus' click is not a key's note.
        while (j < watch.plays.size() && (watch.plays[j].call < t || watch.plays[j].file == "sounds/btnReady.mp3")) {
            ++j;
        }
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
    const auto jack = bench::startJack();
    if (!jack) return 1;
    return mode == "midi" ? runMidi(count) : runPlug(count);
}
