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
// own attack counts alike. Over a note still ringing the rule fires a few
// milliseconds into the new note's attack, so each note is also timed to
// its own first sample, found by its waveform: the game's from its sound
// file, fluidsynth's from the same key rendered by fluidsynth offline
// (`-F`, its settings as it plays, chorus and reverb off). Each plays every key once first,
// untimed; the reference clicks run 20 s before the first timed note of
// each. Lines starting with RESULT are the figures.
#include <SDL.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// Plays `count` notes on the keyboard, returning when each was sent on `clock`
// (and, in `keys`, which note each was).
template <typename Clock, typename AtSend>
std::vector<double> playNotes(RtMidiOut& keyboard, int count, Clock clock, AtSend atSend,
                              std::vector<int>* keys = nullptr) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> key(60, 72);
    std::uniform_real_distribution<double> jitter(0, 0.1);
    std::vector<double> sent;
    for (int k = 0; k < count; ++k) {
        const int note = key(random);
        if (keys) keys->push_back(note);
        sent.push_back(clock());
        atSend();
        send(keyboard, 0x90, note, 100);
        sleepSeconds(0.08);
        send(keyboard, 0x80, note, 0);
        sleepSeconds(gapSeconds + jitter(random));
    }
    return sent;
}

// How the recording's frames are put on the clock: by the reference clicks
// (the clicks' stream's latency reports), or by the recording's own blocks
// (their arrivals, which follow the sink's pace as it is: at small periods
// the null sink runs up to a few tenths of a per cent fast, and the clicks'
// reports take seconds to follow a change of pace).
enum class ClockBy { Clicks, Reads };
const char* suffixOf(ClockBy by) { return by == ClockBy::Reads ? "-by-reads" : ""; }
double timeAt(const bench::PulseRecording& recording, double frame, ClockBy by) {
    return by == ClockBy::Reads ? recording.timeByReads(frame) : recording.timeNear(frame);
}
double frameAt(const bench::PulseRecording& recording, double time, ClockBy by) {
    return by == ClockBy::Reads ? recording.frameByReads(time) : recording.frameNear(time);
}

// Note-on to the first loud block, in seconds, for each note (NaN where
// none was found).
std::vector<double> onsets(const bench::PulseRecording& recording, const std::vector<double>& sent, ClockBy by) {
    const std::vector<std::int32_t> right = recording.right();
    const auto frames = static_cast<std::int64_t>(right.size());
    std::vector<double> out;
    for (double t : sent) {
        out.push_back(std::nan(""));
        const auto from = static_cast<std::int64_t>(std::llround(frameAt(recording, t, by)));
        if (from < 240 || from + kLatest >= frames) continue;
        int before = 0;
        for (std::int64_t f = from - 240; f < from; ++f) before = std::max(before, std::abs(right[f]));
        const int loud = std::max(kQuiet, 2 * before);
        for (std::int64_t f = from; f < from + kLatest; f += kBlock) {
            int peak = 0;
            for (std::int64_t i = f; i < f + kBlock; ++i) peak = std::max(peak, std::abs(right[i]));
            if (peak > loud) {
                out.back() = timeAt(recording, static_cast<double>(f), by) - t;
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

void report(const std::string& tag, const bench::PulseRecording& recording, const std::vector<double>& sent,
            ClockBy by) {
    std::vector<double> heard;
    for (double h : onsets(recording, sent, by)) {
        if (!std::isnan(h)) heard.push_back(h);
    }
    const std::string name = tag + ".note-on-to-sound" + suffixOf(by);
    bench::printSpread(name, heard, 1e3, "ms");
    std::printf("DATA %s-ms", name.c_str());
    for (double h : heard) std::printf(" %.2f", h * 1e3);
    std::printf("\n");
}

// What the recording of `tag` was: its clicks, and its pace on each clock.
void describe(const std::string& tag, const bench::PulseRecording& recording, std::size_t notes) {
    int peak = 0;
    for (std::int32_t v : recording.right()) peak = std::max(peak, std::abs(v));
    std::printf("INFO %s notes=%zu clicks=%zu click-residual-worst=%.3f ms right-peak=%d\n", tag.c_str(), notes,
                recording.clicksFound(), recording.clickResidualWorst() * 1e3, peak);
    std::printf("INFO %s read-rate=%.2f click-stream-rate=%.2f clicks-dropped=%zu\n", tag.c_str(), recording.readRate(),
                recording.clickStreamRate(), recording.clicksDropped());
}

// Where each note's own sound starts, found by its waveform: `sounds[i]`
// (left/right samples as the player plays them) matched against the
// recording's right side after note-on i, each note taken out once found,
// so a note still ringing does not hide the next one's start, as it does
// from the loudness rule above.
void reportFirstSamples(const std::string& tag, const bench::PulseRecording& recording,
                        const std::vector<const std::vector<std::int16_t>*>& sounds, const std::vector<double>& sent,
                        ClockBy by) {
    constexpr std::int64_t kWindow = 2400;  // 50 ms of the sound matched
    constexpr double kMisfit = 0.25;        // more left over: no match
    std::vector<std::int32_t> right = recording.right();
    std::vector<double> first, misfits;
    for (std::size_t i = 0; i < sent.size() && i < sounds.size(); ++i) {
        if (!sounds[i] || sounds[i]->empty()) continue;
        const auto from = static_cast<std::int64_t>(std::llround(frameAt(recording, sent[i], by)));
        double misfit = 1;
        const std::int64_t at = bench::findAndRemove(right, *sounds[i], from, from + kLatest, kWindow, &misfit);
        misfits.push_back(misfit);
        if (at >= 0 && misfit <= kMisfit) first.push_back(timeAt(recording, static_cast<double>(at), by) - sent[i]);
    }
    bench::printSpread(tag + ".note-on-to-first-sample" + suffixOf(by), first, 1e3, "ms");
    if (by == ClockBy::Reads) return;
    std::printf("DATA %s.first-sample-misfit", tag.c_str());
    for (double m : misfits) std::printf(" %.3f", m);
    std::printf("\n");
}

// The game's sounds as its mixer plays them: each play's file at its gain.
std::vector<std::vector<std::int16_t>> gameSounds(const std::vector<engine::SoundRecord>& plays) {
    engine::AssetStore assets(MELKEY_ASSET_ROOT);
    std::map<std::string, std::optional<engine::Pcm>> decoded;
    std::vector<std::vector<std::int16_t>> out;
    for (const engine::SoundRecord& play : plays) {
        auto it = decoded.find(play.file);
        if (it == decoded.end()) {
            auto bytes = assets.read(play.file);
            it = decoded.emplace(play.file, bytes ? engine::decodeSound(*bytes) : std::nullopt).first;
        }
        const std::optional<engine::Pcm>& pcm = it->second;
        out.emplace_back();
        if (!pcm) continue;
        const engine::SideGains g = engine::sideGains(play.pan, play.gain);
        const auto gain = static_cast<std::int32_t>(std::lround(g.right * 32768.0f));
        out.back() = pcm->samples;
        for (std::int16_t& v : out.back()) v = static_cast<std::int16_t>((v * gain + 16384) >> 15);
    }
    return out;
}

// A standard MIDI file of one note: on at once, off after 80 ms (as the
// notes played), the file ending at 0.5 s.
std::vector<std::uint8_t> oneNoteFile(int note) {
    // 480 ticks a quarter at the default 120 a minute: a tick is 1.04 ms.
    const std::vector<std::uint8_t> track = {0x00,
                                             0x90,
                                             static_cast<std::uint8_t>(note),
                                             100,
                                             77,
                                             0x80,
                                             static_cast<std::uint8_t>(note),
                                             0,
                                             0x83,
                                             0x11,
                                             0xFF,
                                             0x2F,
                                             0x00};
    std::vector<std::uint8_t> file = {
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// fluidsynth's own sound of each key the notes use (60-72), rendered by
// fluidsynth offline with the settings it plays with, from its first sample
// above its 16-bit dither: what its notes are found by in the recording.
std::map<int, std::vector<std::int16_t>> fluidsynthSounds(const char* font) {
    std::map<int, std::vector<std::int16_t>> out;
    char folder[] = "/tmp/melkey-fluid-XXXXXX";
    if (!mkdtemp(folder)) return out;
    for (int note = 60; note <= 72; ++note) {
        const std::string mid = std::string(folder) + "/note.mid", wav = std::string(folder) + "/note.wav";
        const std::vector<std::uint8_t> bytes = oneNoteFile(note);
        if (FILE* f = std::fopen(mid.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        std::vector<std::string> args = {"fluidsynth", "-ni", "-F", wav,  "-T", "wav", "-O", "s16", "-r",
                                         "48000",      "-g",  "1",  "-C", "0",  "-R",  "0",  font,  mid};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int status = 1;
        if (posix_spawnp(&pid, "fluidsynth", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
        std::vector<std::uint8_t> rendered;
        if (FILE* f = std::fopen(wav.c_str(), "rb")) {
            std::uint8_t buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
                rendered.insert(rendered.end(), buffer, buffer + n);
            }
            std::fclose(f);
        }
        std::remove(mid.c_str());
        std::remove(wav.c_str());
        std::optional<engine::Pcm> pcm = status == 0 ? engine::decodeSound(rendered) : std::nullopt;
        if (!pcm) {
            std::fprintf(stderr, "fluidsynth did not render note %d\n", note);
            continue;
        }
        std::size_t first = 0;
        while (first < pcm->samples.size() && std::abs(pcm->samples[first]) <= 2) ++first;
        out[note].assign(pcm->samples.begin() + static_cast<std::ptrdiff_t>(first & ~std::size_t{1}),
                         pcm->samples.end());
    }
    rmdir(folder);
    return out;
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
    describe("game", recording, sent.size());
    for (ClockBy by : {ClockBy::Clicks, ClockBy::Reads}) report("game", recording, sent, by);
    // Each note's stages: the play call after the note-on, the frame the
    // mixer started it on after the frame read (SDL's drivers: rendered) at
    // the note-on, the rest to the first loud block (the sink, or the
    // buffer and the server, and the sound's attack), and the buffer in
    // frames at the note-on. Ms; -1 where not known.
    std::vector<engine::SoundRecord> plays;
    for (const engine::SoundRecord& r : sdl.soundLog()) {
        if (r.kind == engine::SoundRecord::Kind::Play && r.callTime >= sent.front() - 0.001) plays.push_back(r);
    }
    const std::vector<double> heard = onsets(recording, sent, ClockBy::Clicks);
    const std::vector<std::vector<std::int16_t>> sounds = gameSounds(plays);
    std::vector<const std::vector<std::int16_t>*> soundOf;
    for (const auto& sound : sounds) soundOf.push_back(&sound);
    for (ClockBy by : {ClockBy::Clicks, ClockBy::Reads}) reportFirstSamples("game", recording, soundOf, sent, by);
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
    // keeps it running until ended. Chorus and reverb off: the chorus's
    // sweep makes each note's waveform differ, so it could not be found by
    // its waveform, and neither is on a note's way to the sink.
    std::vector<std::string> args = {
        "fluidsynth", "-is", "-o", "shell.port=19811",     "-a", "pulseaudio",      "-m", "jack", "-r", "48000",
        "-g",         "1",   "-o", "audio.period-size=64", "-o", "audio.periods=2", "-C", "0",    "-R", "0",
        font};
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
        std::vector<int> keys;
        const std::vector<double> sent = playNotes(
            *keyboard, count, bench::wallSeconds, [] {}, &keys);
        sleepSeconds(1.0);
        recording.stop();
        describe("fluidsynth", recording, sent.size());
        for (ClockBy by : {ClockBy::Clicks, ClockBy::Reads}) report("fluidsynth", recording, sent, by);
        const std::map<int, std::vector<std::int16_t>> sounds = fluidsynthSounds(font);
        std::vector<const std::vector<std::int16_t>*> soundOf;
        for (int k : keys) soundOf.push_back(sounds.count(k) ? &sounds.at(k) : nullptr);
        for (ClockBy by : {ClockBy::Clicks, ClockBy::Reads}) {
            reportFirstSamples("fluidsynth", recording, soundOf, sent, by);
        }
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
