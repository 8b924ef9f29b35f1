// A MIDI note requested -> its first sound sample heard, for the game and
// for fluidsynth (the synth a player would put behind a MIDI keyboard), in
// one run. Run it under Xvfb and scripts/with_pulse_null_sink.sh:
//
//   melkey_bench_midi_heard [NOTES [game|fluidsynth|both [GAP]]]
//
// A JACK server of its own (dummy backend, 256-frame periods) carries a
// virtual keyboard's notes. First the game on the free piano (the default
// launch: SDL's renderer, our PulseAudio stream), then, with the game gone,
// fluidsynth (`-a pulseaudio -m jack`, 64-frame periods, two of them) on
// the same servers. Each note is timed from the moment the keyboard's note-on
// is sent to the first sample of its sound in the sink's recording: the first
// 0.25 ms block after the note-on louder than both -50 dBFS and twice
// the loudest of the 5 ms before it. The same rule for both, so the sounds'
// own attack counts alike. Each plays every key once first, untimed; the
// reference clicks run 20 s before the first timed note of each. Lines starting with RESULT are the figures.
#include <SDL.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchKeyboard.h"
#include "bench/BenchSupport.h"
#include "bench/window/WindowHarness.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/midi/MidiInput.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/input/NoteQueue.h"
#include "engine/io/AssetStore.h"
#include "engine/mix/Mixer.h"
#include "tests/support/JackServer.h"
#include "tests/support/PulseRecording.h"

extern char** environ;

namespace {

using benchwindow::sleepSeconds;

constexpr double kReferenceLeadSeconds = 20.0;
// Notes this far apart (unless the third argument says), held 80 ms: the
// last one has died down (fluidsynth's piano) or rings low (the game's, 1.85
// s long) before the next; at 2.4 s the game's has ended.
double gapSeconds = 1.0;
constexpr int kQuiet = 105;  // -50 dBFS
constexpr int kBlock = 12;   // 0.25 ms at 48 kHz
// A sound is looked for up to 200 ms after its note-on.
constexpr std::int64_t kLatest = 9600;

using bench::plugKeyboard;
using bench::send;

// Plays `count` notes on the keyboard, returning when each was sent on `clock`.
template <typename Clock, typename AtSend>
std::vector<double> playNotes(RtMidiOut& keyboard, int count, Clock clock, AtSend atSend) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> key(60, 72);
    std::uniform_real_distribution<double> jitter(0, 0.1);
    std::vector<double> sent;
    for (int k = 0; k < count; ++k) {
        const int note = key(random);
        sent.push_back(clock());
        atSend();
        send(keyboard, 0x90, note, 100);
        sleepSeconds(0.08);
        send(keyboard, 0x80, note, 0);
        sleepSeconds(gapSeconds + jitter(random));
    }
    return sent;
}

// Note-on to the first loud block, in seconds, for each note (NaN where
// none was found).
std::vector<double> onsets(const bench::PulseRecording& recording, const std::vector<double>& sent) {
    const std::vector<std::int32_t> right = recording.right();
    const auto frames = static_cast<std::int64_t>(right.size());
    std::vector<double> out;
    for (double t : sent) {
        out.push_back(std::nan(""));
        const auto from = static_cast<std::int64_t>(std::llround(recording.frameNear(t)));
        if (from < 240 || from + kLatest >= frames) continue;
        int before = 0;
        for (std::int64_t f = from - 240; f < from; ++f) before = std::max(before, std::abs(right[f]));
        const int loud = std::max(kQuiet, 2 * before);
        for (std::int64_t f = from; f < from + kLatest; f += kBlock) {
            int peak = 0;
            for (std::int64_t i = f; i < f + kBlock; ++i) peak = std::max(peak, std::abs(right[i]));
            if (peak > loud) {
                out.back() = recording.timeNear(static_cast<double>(f)) - t;
                break;
            }
        }
    }
    return out;
}

// Every key the notes may use, once, untimed: what is timed is a note of a
// key already played, as on a keyboard in use, not a synth's first touch of
// a sound's samples.
void warmUp(RtMidiOut& keyboard) {
    for (int note = 60; note <= 72; ++note) {
        send(keyboard, 0x90, note, 100);
        sleepSeconds(0.08);
        send(keyboard, 0x80, note, 0);
        sleepSeconds(0.3);
    }
}

void report(const std::string& tag, const bench::PulseRecording& recording, const std::vector<double>& sent) {
    std::vector<double> heard;
    for (double h : onsets(recording, sent)) {
        if (!std::isnan(h)) heard.push_back(h);
    }
    int peak = 0;
    for (std::int32_t v : recording.right()) peak = std::max(peak, std::abs(v));
    std::printf("INFO %s notes=%zu heard=%zu clicks=%zu click-residual-worst=%.3f ms right-peak=%d\n", tag.c_str(),
                sent.size(), heard.size(), recording.clicksFound(), recording.clickResidualWorst() * 1e3, peak);
    std::printf("INFO %s read-rate=%.2f click-stream-rate=%.2f clicks-dropped=%zu\n", tag.c_str(), recording.readRate(),
                recording.clickStreamRate(), recording.clicksDropped());
    bench::printSpread(tag + ".note-on-to-sound", heard, 1e3, "ms");
    std::printf("DATA %s.note-on-to-sound-ms", tag.c_str());
    for (double h : heard) std::printf(" %.2f", h * 1e3);
    std::printf("\n");
}

// The game's own sound is known: each note's first sample is found by its
// waveform (each note taken out once found, so a note still ringing does not
// hide the next one's start, as it does from the loudness rule above).
void reportFirstSamples(const bench::PulseRecording& recording, const std::vector<engine::SoundRecord>& plays,
                        const std::vector<double>& sent) {
    constexpr std::int64_t kWindow = 2400;  // 50 ms of the sound matched
    constexpr double kMisfit = 0.25;        // more left over: no match
    std::vector<std::int32_t> right = recording.right();
    engine::AssetStore assets(MELKEY_ASSET_ROOT);
    std::vector<double> first;
    for (std::size_t i = 0; i < sent.size() && i < plays.size(); ++i) {
        auto bytes = assets.read(plays[i].file);
        std::optional<engine::Pcm> pcm = bytes ? engine::decodeSound(*bytes) : std::nullopt;
        if (!pcm) continue;
        // As the mixer scales it.
        const engine::SideGains g = engine::sideGains(plays[i].pan, plays[i].gain);
        const auto gain = static_cast<std::int32_t>(std::lround(g.right * 32768.0f));
        std::vector<std::int16_t> sound = pcm->samples;
        for (std::int16_t& v : sound) v = static_cast<std::int16_t>((v * gain + 16384) >> 15);
        const auto from = static_cast<std::int64_t>(std::llround(recording.frameNear(sent[i])));
        double misfit = 1;
        const std::int64_t at = bench::findAndRemove(right, sound, from, from + kLatest, kWindow, &misfit);
        if (at >= 0 && misfit <= kMisfit) first.push_back(recording.timeNear(static_cast<double>(at)) - sent[i]);
    }
    bench::printSpread("game.note-on-to-first-sample", first, 1e3, "ms");
}

int runGame(int count) {
    benchwindow::WindowGame g;
    if (!g.start(false)) return 1;
    engine::setLogThreshold(engine::LogPriority::Info);
    engine::SdlBackend& sdl = *g.sdl;
    if (sdl.audio().driver() != "pulseaudio") {
        std::fprintf(stderr, "needs a PulseAudio server (run under with_pulse_null_sink.sh)\n");
        return 1;
    }
    engine::NoteQueue notes;
    sdl.attachNotes(&notes);
    auto midi = std::make_unique<engine::MidiInput>(notes, engine::MidiInput::systemFromEnvironment());
    bench::PulseRecording recording([&] { return sdl.now(); });
    std::string why;
    if (!recording.start(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    engine::Director& director = engine::Director::instance();
    std::atomic<bool> done{false};
    std::vector<double> sent;
    std::vector<std::int64_t> renderingAt;  // driver thread until joined
    std::vector<int> bufferAt;              // driver thread until joined
    std::vector<engine::Mixer::Started> starts;
    bool asked = false;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(game::Screen::FreePlay).createScene());
        }
        engine::Mixer::Started st;
        while (sdl.audio().mixer() && sdl.audio().mixer()->takeStarted(st)) starts.push_back(st);
        if (done.load()) director.end();
        return sdl.now() + 0.1;
    };
    std::thread driver([&] {
        std::unique_ptr<RtMidiOut> keyboard = plugKeyboard();
        if (!midi->waitForChanges(1, 5)) {
            std::fprintf(stderr, "the game did not open the keyboard\n");
        } else {
            while (!recording.began()) sleepSeconds(0.01);
            warmUp(*keyboard);
            sleepSeconds(kReferenceLeadSeconds);
            sent = playNotes(
                *keyboard, count, [&] { return sdl.now(); },
                [&] {
                    // As the note-on goes out: where its note is placed from, and the buffer.
                    renderingAt.push_back(benchwindow::inputReferenceFrame(sdl.audio(), sdl.now()));
                    const engine::PulseOutput* stream = sdl.audio().pulse();
                    bufferAt.push_back(stream ? stream->bufferFrames() : 0);
                });
            sleepSeconds(1.0);
        }
        done.store(true);
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
    const int rc = engine::runApplication(sdl.refreshInterval(), hooks);
    driver.join();
    recording.stop();
    if (const engine::PulseOutput* pulse = sdl.audio().pulse()) {
        std::printf(
            "INFO game pulse-buffer=%d frames request=%d underruns=%d heard=%d raised=%d lowered=%d front=%d "
            "rewritten=%d\n",
            pulse->bufferFrames(), pulse->requestFrames(), pulse->underruns(), pulse->heardUnderruns(), pulse->raised(),
            pulse->lowered(), pulse->frontWrites(), pulse->queueRewrites());
    }
    midi.reset();
    sdl.attachNotes(nullptr);
    if (rc != 0) return rc;
    report("game", recording, sent);
    // Each note's stages: the play call after the note-on, the frame the
    // mixer started it on after the frame read (SDL's drivers: rendered) at
    // the note-on, the rest to the first loud block (the sink, or the
    // buffer and the server, and the sound's attack), and the buffer in
    // frames at the note-on. Ms; -1 where not known.
    std::vector<engine::SoundRecord> plays;
    for (const engine::SoundRecord& r : sdl.soundLog()) {
        if (r.kind == engine::SoundRecord::Kind::Play && r.callTime >= sent.front() - 0.001) plays.push_back(r);
    }
    const std::vector<double> heard = onsets(recording, sent);
    reportFirstSamples(recording, plays, sent);
    std::printf("DATA stages: note call-ms frame-ms late heard-ms rest-ms buffer\n");
    for (std::size_t i = 0; i < sent.size() && i < plays.size(); ++i) {
        const engine::Mixer::Started* start = nullptr;
        for (const auto& st : starts) {
            if (st.tag == plays[i].voice) start = &st;
        }
        const bool known = start && i < renderingAt.size() && renderingAt[i] >= 0;
        const double frame = known ? static_cast<double>(start->frame - renderingAt[i]) / 48000.0 : -1;
        std::printf(
            "DATA stage %2zu %6.2f %6.2f %d %6.2f %6.2f %d\n", i, (plays[i].callTime - sent[i]) * 1e3,
            known ? frame * 1e3 : -1.0, start && start->late ? 1 : 0, std::isnan(heard[i]) ? -1.0 : heard[i] * 1e3,
            known && !std::isnan(heard[i]) ? (heard[i] - frame) * 1e3 : -1.0, i < bufferAt.size() ? bufferAt[i] : -1);
    }
    return 0;
}

int runFluidsynth(int count) {
    const char* font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::unique_ptr<RtMidiOut> keyboard = plugKeyboard();
    // -is: no shell on the terminal, its shell server (on a port of its own)
    // keeps it running until ended.
    std::vector<std::string> args = {
        "fluidsynth", "-is", "-o", "shell.port=19811",     "-a", "pulseaudio",      "-m", "jack", "-r", "48000",
        "-g",         "1",   "-o", "audio.period-size=64", "-o", "audio.periods=2", font};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "fluidsynth", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "fluidsynth did not start\n");
        return 1;
    }
    // The keyboard's port to fluidsynth's MIDI input, once it has one.
    bool connected = false;
    for (int tries = 0; tries < 100 && !connected; ++tries) {
        sleepSeconds(0.1);
        std::string port;
        if (FILE* pipe = popen("jack_lsp 2>/dev/null | grep -i fluidsynth | grep -i midi", "r")) {
            char line[256];
            if (std::fgets(line, sizeof line, pipe)) port = line;
            pclose(pipe);
        }
        while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
        if (port.empty()) continue;
        connected = std::system(("jack_connect 'Bench keyboard:keys' '" + port + "' 2>/dev/null").c_str()) == 0;
    }
    if (!connected) std::fprintf(stderr, "fluidsynth's MIDI input was not found\n");
    bench::PulseRecording recording(bench::wallSeconds);
    std::string why;
    int rc = connected ? 0 : 1;
    if (!connected) {
    } else if (!recording.start(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        rc = 1;
    } else {
        while (!recording.began()) sleepSeconds(0.01);
        warmUp(*keyboard);
        sleepSeconds(kReferenceLeadSeconds);
        const std::vector<double> sent = playNotes(*keyboard, count, bench::wallSeconds, [] {});
        sleepSeconds(1.0);
        recording.stop();
        report("fluidsynth", recording, sent);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    // A second word runs one of the two alone: "game" or "fluidsynth".
    const std::string only = argc > 2 ? argv[2] : "";
    // A third, the seconds between notes (1 unless given).
    if (argc > 3) gapSeconds = std::atof(argv[3]);
    const auto jack = bench::startJack();
    if (!jack) return 1;
    const int game = only == "fluidsynth" ? 0 : runGame(count);
    const int fluid = only == "game" ? 0 : runFluidsynth(count);
    return game != 0 ? game : fluid;
}
