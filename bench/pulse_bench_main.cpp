// What the game sounds like through a real sound server, recorded in real
// time. Run under Xvfb and scripts/with_pulse_null_sink.sh, on the default
// launch (SDL picks its renderer and its PulseAudio driver itself):
//
//   melkey_bench_pulse demo SCREEN
//       The demonstration of a lesson (Farm, Man, ...) from the hear press
//       to its end. Each note is found in the recording to the sample and
//       put on the game's clock through the reference clicks, and again
//       through the recording's own blocks (-by-reads); against its due time
//       it gives one fixed delay (the output's) plus an error, with its
//       mean, worst and drift over the song.
//   melkey_bench_pulse latency [RELEASES [REST]]
//       Releases of the lit key of a lesson pushed into SDL's queue at known
//       moments; release to the note's first sample in the recording. With
//       REST (seconds), each release comes that long after the one before,
//       not 0.12-0.3 s: over 3 s the stream is at rest, from 2 s the note
//       before has ended and the queue holds silence. DATA stage lines give
//       each release's stages: the play call, the frame the note starts
//       on, the rest to the sound.
//   melkey_bench_pulse keys [PRESSES [REST]]
//       The same with the lit key's computer key (its key down, which is
//       what plays it) instead of the mouse.
//   melkey_bench_pulse mix
//       60 notes at 20 a second over all the keys, then six eight-note
//       chords, played through the keys' own play call: samples at full
//       scale in the recording, and (with our mixer) the recording against
//       the headless recording of the same sounds on the same samples.
//
// Lines starting with RESULT are the figures.
#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/HearButton.h"
#include "bench/window/WindowHarness.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/input/PlayedNotes.h"
#include "engine/io/AssetStore.h"
#include "engine/mix/Mixer.h"
#include "engine/run/SoundMixdown.h"
#include "game/keyboard/PianoKey.h"
#include "game/screens/CFreePlay.h"
#include "tests/support/PulseRecording.h"

namespace {

using game::Screen;

using benchwindow::Pixel;
using benchwindow::pixelOf;
using benchwindow::pushMouse;
using benchwindow::sleepSeconds;

Screen screenNamed(const std::string& name) {
    for (Screen s : bench::kLessonScreens) {
        std::string full = bench::nameOf(s);
        if (full == name || full == "C" + name + "Layer") return s;
    }
    std::fprintf(stderr, "no lesson screen %s\n", name.c_str());
    std::exit(2);
}

double slope(const std::vector<double>& x, const std::vector<double>& y) {
    double n = static_cast<double>(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i];
    double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The game in a window, as game/app/main.cpp starts it, with every sound
// logged, recorded through the sound server from start() to finish().
struct PulseGame : benchwindow::WindowGame {
    std::unique_ptr<bench::PulseRecording> recording;
    std::map<std::string, engine::Pcm> decoded;
    // Which frame each voice really started on, as the mixer reported it.
    std::vector<engine::Mixer::Started> starts;
    void drainStarts() {
        engine::Mixer* voices = sdl->audio().mixer();
        engine::Mixer::Started s;
        while (voices && voices->takeStarted(s)) starts.push_back(s);
    }

    bool start() {
        // The default launch: SDL picks the renderer and the sound driver.
        if (!benchwindow::WindowGame::start(false)) return false;
        // The stream's choices (buffer, priority, underruns) go to stderr.
        engine::setLogThreshold(engine::LogPriority::Info);
        if (sdl->audio().driver() != "pulseaudio" || sdl->audio().obtainedRate() != 48000) {
            std::fprintf(stderr, "needs a PulseAudio server at 48 kHz (run under with_pulse_null_sink.sh)\n");
            return false;
        }
        std::string why;
        recording = std::make_unique<bench::PulseRecording>([this] { return sdl->now(); });
        if (!recording->start(&why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return false;
        }
        return true;
    }
    ~PulseGame() {
        if (recording) recording->stop();
    }
    void finish() {
        recording->stop();
        std::printf("INFO recorded=%.1f s clicks=%zu click-residual-worst=%.3f ms rate-seen=%.2f\n",
                    static_cast<double>(recording->samples().size() / 2) / bench::PulseRecording::kRate,
                    recording->clicksFound(), recording->clickResidualWorst() * 1e3, recording->rateSeen());
        std::printf("INFO read-rate=%.2f click-stream-rate=%.2f\n", recording->readRate(),
                    recording->clickStreamRate());
        std::printf("DATA click-residual-ms written=%zu dropped=%zu", recording->clicksWritten(),
                    recording->clicksDropped());
        for (double r : recording->residuals()) std::printf(" %.2f", r * 1e3);
        std::printf("\n");
    }
    const engine::Pcm& pcmOf(const std::string& file) {
        auto it = decoded.find(file);
        if (it != decoded.end()) return it->second;
        engine::AssetStore assets(MELKEY_ASSET_ROOT);
        auto bytes = assets.read(file);
        auto pcm = bytes ? engine::decodeSound(*bytes) : std::nullopt;
        return decoded.emplace(file, pcm ? *pcm : engine::Pcm{}).first->second;
    }
    std::vector<engine::SoundRecord> plays() const {
        std::vector<engine::SoundRecord> out;
        for (const engine::SoundRecord& r : sdl->soundLog()) {
            if (r.kind == engine::SoundRecord::Kind::Play) out.push_back(r);
        }
        return out;
    }
};

// The reference stream runs this long before the first press it times.
constexpr double kReferenceLeadSeconds = 20.0;

// A sound's first 50 ms are matched: long enough that a note under the
// limiter or over other notes is still found where it is.
constexpr std::int64_t kMatchFrames = 2400;
// Left-over energy above this share of the sound's own means no match.
constexpr double kMisfit = 0.25;

// Finds each play of `plays`, in order, in the recording's right side: at
// most `late` seconds after `from(record)`. The recording frame, or -1.
template <typename From>
std::vector<std::int64_t> findPlays(PulseGame& g, const std::vector<engine::SoundRecord>& plays, From from, double late,
                                    std::vector<double>* misfits = nullptr, std::vector<std::int64_t>* raw = nullptr) {
    std::vector<std::int32_t> right = g.recording->right();
    std::vector<std::int64_t> at;
    for (const engine::SoundRecord& r : plays) {
        const engine::Pcm& pcm = g.pcmOf(r.file);
        double f0 = g.recording->frameNear(from(r));
        double misfit = 1;
        std::int64_t found =
            pcm.samples.empty()
                ? -1
                : bench::findAndRemove(right, pcm.samples, static_cast<std::int64_t>(f0),
                                       static_cast<std::int64_t>(f0 + late * 48000), kMatchFrames, &misfit);
        // A place where the sound does not really fit (the server ran dry
        // across its start, or it is buried) is no onset.
        at.push_back(misfit <= kMisfit ? found : -1);
        if (misfits) misfits->push_back(misfit);
        if (raw) raw->push_back(found);
    }
    return at;
}

// Each note's heard time less its due time (`error`, seconds), less their
// median (the output's fixed delay): the mean and worst of what is left,
// its drift over the song, and every note's.
void printOnsetErrors(const std::string& tag, const std::string& suffix, const char* what,
                      const std::vector<double>& due, const std::vector<double>& error) {
    const double median = bench::spreadOf(error).median;
    std::vector<double> off, absOff;
    for (double e : error) off.push_back(e - median), absOff.push_back(std::fabs(e - median));
    const bench::Spread a = bench::spreadOf(absOff);
    std::printf("RESULT %s.onset-error%s mean=%.3f worst=%.3f ms (%s)\n", tag.c_str(), suffix.c_str(), a.mean * 1e3,
                a.max * 1e3, what);
    std::printf("RESULT %s.drift%s %.4f ms per minute\n", tag.c_str(), suffix.c_str(), slope(due, off) * 60e3);
    std::printf("DATA %s.onset-error%s-ms", tag.c_str(), suffix.c_str());
    for (double e : off) std::printf(" %.3f", e * 1e3);
    std::printf("\n");
}

int runDemo(Screen screen) {
    PulseGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    bench::HearButton hear;
    bool asked = false;
    game::LessonLayer* first = nullptr;
    double rebuiltAt = -1;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        g.drainStarts();
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(screen).createScene());
        }
        // The last note rings out before the end.
        if (rebuiltAt > 0 && sdl.now() > rebuiltAt + 2.5) director.end();
        return sdl.now() + 1;
    };
    hooks.afterFrame = [&] {
        game::LessonLayer* lesson = hear.look(sdl);
        if (!lesson) return;
        if (!first) {
            first = lesson;
        } else if (lesson != first && rebuiltAt < 0) {
            rebuiltAt = sdl.now();
        }
    };
    // The reference clicks settle before what they time.
    std::thread driver([&] { hear.press([&] { return g.recording->began(); }, kReferenceLeadSeconds); });
    int rc = engine::runApplication(sdl.refreshInterval(), hooks);
    driver.join();
    g.finish();
    if (rc != 0) return rc;

    std::vector<engine::SoundRecord> plays = g.plays();
    if (plays.size() < 2) {
        std::fprintf(stderr, "no demonstration was heard\n");
        return 1;
    }
    // Each sound is looked for from its due time on (the output's delay is
    // well under 100 ms).
    std::vector<std::int64_t> at = findPlays(
        g, plays, [](const engine::SoundRecord& r) { return r.time; }, 0.1);
    std::vector<double> due, error;
    for (std::size_t i = 1; i < plays.size(); ++i) {
        if (at[i] < 0) continue;
        due.push_back(plays[i].time);
        error.push_back(g.recording->timeNear(static_cast<double>(at[i])) - plays[i].time);
    }
    const std::string tag = std::string("demo.") + bench::nameOf(screen);
    std::printf("RESULT %s.notes-matched %zu of %zu\n", tag.c_str(), error.size(), plays.size() - 1);
    std::printf("INFO notes=%zu found=%zu song=%.1f s\n", plays.size() - 1, error.size(),
                due.empty() ? 0 : due.back() - due.front());
    bench::printSpread(tag + ".due-to-heard", error, 1e3, "ms");
    printOnsetErrors(tag, "", "heard minus due, less the median delay", due, error);
    // The same notes put on the clock by the recording's own blocks instead
    // of the clicks: the sink's pace, without the clicks' stream.
    std::vector<double> byReads;
    for (std::size_t i = 1; i < plays.size(); ++i) {
        if (at[i] >= 0) byReads.push_back(g.recording->timeByReads(static_cast<double>(at[i])) - plays[i].time);
    }
    printOnsetErrors(tag, "-by-reads", "the recording's blocks as the clock", due, byReads);
    // Where the mixer put each note, against where it was heard: a steady
    // difference is the output's own delay, the rest is the recording's.
    g.drainStarts();
    std::map<std::uint32_t, engine::Mixer::Started> startOf;
    for (const auto& st : g.starts) startOf[st.tag] = st;
    std::printf("DATA %s.heard-frame-minus-mixer-frame", tag.c_str());
    int late = 0;
    for (std::size_t i = 1; i < plays.size(); ++i) {
        auto it = startOf.find(plays[i].voice);
        if (it == startOf.end() || at[i] < 0) continue;
        late += it->second.late;
        std::printf(" %lld%s", static_cast<long long>(at[i] - it->second.frame), it->second.late ? "L" : "");
    }
    std::printf("\nRESULT %s.late-starts %d\n", tag.c_str(), late);
    return error.size() + 1 == plays.size() ? 0 : 1;
}

// The semitone above do of each piano key, in PianoKey's order: the row of
// the computer keys that plays it.
constexpr std::array<int, game::kPianoKeyCount> kSemitoneOf = {0, 2, 4, 5, 7, 9, 11, 12, 1, 3, 6, 8, 10};

SDL_Scancode scancodeOf(game::PianoKey key) {
    return static_cast<SDL_Scancode>(
        engine::kComputerKeys[static_cast<std::size_t>(kSemitoneOf[static_cast<std::size_t>(key)])].scanCode);
}

// `byKey`: the computer key's down is timed, else the mouse's release.
int runLatency(int releases, double rest, bool byKey) {
    PulseGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    std::atomic<bool> ready{false}, done{false};
    std::array<Pixel, game::kPianoKeyCount> keyAt{};
    std::vector<game::PianoKey> notes;
    std::vector<double> released;  // driver thread until joined
    // The frame the stream was rendering when each release was pushed.
    std::vector<std::int64_t> renderingAt;  // driver thread until joined
    bool asked = false;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(Screen::Farm).createScene());
        }
        g.drainStarts();
        if (done.load()) director.end();
        return sdl.now() + 1;
    };
    hooks.afterFrame = [&] {
        game::LessonLayer* lesson = bench::runningLesson();
        if (!lesson || ready.load()) return;
        for (std::size_t i = 0; i < game::kPianoKeyCount; ++i) keyAt[i] = pixelOf(sdl, bench::pointOn(lesson->keys[i]));
        notes.assign(lesson->song().notes.begin(), lesson->song().notes.end());
        ready.store(true);
    };
    Uint32 windowId = SDL_GetWindowID(sdl.window());
    std::thread driver([&] {
        while (!ready.load() || !g.recording->began()) sleepSeconds(0.01);
        // The reference clicks settle before what they time.
        sleepSeconds(kReferenceLeadSeconds);
        std::mt19937 random(20240601);
        std::uniform_real_distribution<double> hold(0.03, 0.09), gap(0.12, 0.3);
        int count = std::min<int>(releases, static_cast<int>(notes.size()));
        for (int k = 0; k < count; ++k) {
            const game::PianoKey key = notes[static_cast<std::size_t>(k)];
            const Pixel p = keyAt[static_cast<std::size_t>(key)];
            if (byKey) {
                released.push_back(sdl.now());
                renderingAt.push_back(benchwindow::inputReferenceFrame(sdl.audio(), released.back()));
                testsupport::pushKey(windowId, true, scancodeOf(key));
                sleepSeconds(hold(random));
                testsupport::pushKey(windowId, false, scancodeOf(key));
            } else {
                pushMouse(windowId, true, p.x, p.y);
                sleepSeconds(hold(random));
                released.push_back(sdl.now());
                renderingAt.push_back(benchwindow::inputReferenceFrame(sdl.audio(), released.back()));
                pushMouse(windowId, false, p.x, p.y);
            }
            // With a rest, every release comes after the stream was corked.
            sleepSeconds(rest > 0 ? rest : gap(random));
        }
        sleepSeconds(2.0);
        done.store(true);
    });
    int rc = engine::runApplication(sdl.refreshInterval(), hooks);
    driver.join();
    if (const engine::PulseOutput* pulse = sdl.audio().pulse()) {
        std::printf(
            "INFO pulse-buffer=%d frames request=%d frames underruns=%d heard=%d raised=%d lowered=%d realtime=%s "
            "front=%d rewritten=%d\n",
            pulse->bufferFrames(), pulse->requestFrames(), pulse->underruns(), pulse->heardUnderruns(), pulse->raised(),
            pulse->lowered(), pulse->realtime() ? "yes" : "no", pulse->frontWrites(), pulse->queueRewrites());
    }
    g.finish();
    if (rc != 0) return rc;

    // One play per release (the lesson's last note also starts a fade, no
    // other sound): pair them in order.
    std::vector<engine::SoundRecord> plays = g.plays();
    std::size_t n = std::min(plays.size(), released.size());
    plays.resize(n);
    std::vector<engine::SoundRecord> withRelease = plays;
    for (std::size_t i = 0; i < n; ++i) withRelease[i].callTime = released[i];
    std::vector<double> misfits;
    std::vector<std::int64_t> raw;
    std::vector<std::int64_t> at = findPlays(
        g, withRelease, [](const engine::SoundRecord& r) { return r.callTime; }, 0.1, &misfits, &raw);
    std::vector<double> total, totalByReads;
    for (std::size_t i = 0; i < n; ++i) {
        if (at[i] < 0) continue;
        total.push_back(g.recording->timeNear(static_cast<double>(at[i])) - released[i]);
        totalByReads.push_back(g.recording->timeByReads(static_cast<double>(at[i])) - released[i]);
    }
    // Each stage of each release: the play call after the push, the frame
    // the mixer started the note on after the frame the server read at the
    // push (SDL's drivers: the frame being rendered), and what is left from
    // that frame to the sound in the recording (the sink, or the buffer and
    // the server). Ms; '-' where not known.
    g.drainStarts();
    std::map<std::uint32_t, engine::Mixer::Started> startOf;
    for (const auto& st : g.starts) startOf[st.tag] = st;
    // rec-minus-mixer: the recording's frame of the note less the mixer's;
    // steady while the stream plays on without a gap, so a wandering
    // after-lead with it steady is the game's read clock wandering.
    std::printf("DATA stages: release call-ms lead-ms late heard-ms after-lead-ms misfit sink-rate rec-minus-mixer\n");
    std::vector<double> afterLead;
    for (std::size_t i = 0; i < n; ++i) {
        auto it = startOf.find(plays[i].voice);
        const bool knownLead = it != startOf.end() && renderingAt[i] >= 0;
        const double lead = knownLead ? static_cast<double>(it->second.frame - renderingAt[i]) / 48000.0 : 0;
        const double heard = raw[i] >= 0 ? g.recording->timeNear(static_cast<double>(raw[i])) - released[i] : 0;
        const double f = g.recording->frameNear(released[i]);
        const double rate = 48000.0 / (g.recording->timeNear(f + 48000) - g.recording->timeNear(f));
        const long long recMinusMixer =
            it != startOf.end() && raw[i] >= 0 ? static_cast<long long>(raw[i] - it->second.frame) : 0;
        std::printf("DATA stage %2zu %8.3f %6.2f %6.2f %d %7.2f %7.2f %.3f %.1f %lld\n", i, released[i],
                    (plays[i].callTime - released[i]) * 1e3, knownLead ? lead * 1e3 : -1.0,
                    it != startOf.end() && it->second.late ? 1 : 0, raw[i] >= 0 ? heard * 1e3 : -1.0,
                    knownLead && raw[i] >= 0 ? (heard - lead) * 1e3 : -1.0, misfits[i], rate, recMinusMixer);
        if (knownLead && at[i] >= 0) afterLead.push_back(heard - lead);
    }
    bench::printSpread("pulse.release-to-sound.after-lead", afterLead, 1e3, "ms");
    std::printf("INFO releases=%zu plays=%zu found=%zu\n", released.size(), plays.size(), total.size());
    bench::printSpread("pulse.release-to-sound", total, 1e3, "ms");
    // The same, the recording put on the clock by its own blocks.
    bench::printSpread("pulse.release-to-sound-by-reads", totalByReads, 1e3, "ms");
    return total.size() == released.size() ? 0 : 1;
}

// A key's note as every screen plays it: once, no loop, pitch 1, centre, full gain.
void playKey(int key) {
    engine::Director::instance().audio().playEffect(game::kPianoKeys[static_cast<std::size_t>(key)].sound, false, 1.0f,
                                                    0.0f, 1.0f);
}

int runMix() {
    PulseGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    bool asked = false;
    double begin = -1;
    int played = 0;
    // 60 presses at 20 a second, then six eight-note chords half a second
    // apart, each chord's notes in one instant as a MIDI keyboard gives them.
    const int kPresses = 60, kChords = 6;
    auto dueOf = [&](int i) { return i < kPresses ? i * 0.05 : 3.5 + (i - kPresses) * 0.5; };
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        if (!asked) {
            asked = true;
            director.replaceScene(game::CFreePlay::createScene());
        }
        if (begin < 0) {
            if (!g.recording->began()) return sdl.now() + 0.01;
            begin = sdl.now() + 1.0;
        }
        while (played < kPresses + kChords && sdl.now() >= begin + dueOf(played)) {
            if (played < kPresses) {
                playKey(played % 13);
            } else {
                for (int k = 0; k < 8; ++k) playKey((played + k) % 13);
            }
            ++played;
        }
        g.drainStarts();
        if (played == kPresses + kChords && sdl.now() > begin + dueOf(played - 1) + 2.5) director.end();
        double next = played < kPresses + kChords ? begin + dueOf(played) : sdl.now() + 0.1;
        return std::min(next, sdl.now() + 0.1);
    };
    int rc = engine::runApplication(sdl.refreshInterval(), hooks);
    g.drainStarts();
    g.finish();
    if (rc != 0) return rc;

    std::vector<std::int32_t> right = g.recording->right();
    const std::int64_t frames = static_cast<std::int64_t>(right.size());
    std::int64_t fromFrame = std::max<std::int64_t>(0, std::llround(g.recording->frameNear(begin - 0.2)));
    std::int64_t mashEnd = std::llround(g.recording->frameNear(begin + 3.3));
    std::int64_t fullMash = 0, fullChords = 0;
    for (std::int64_t f = fromFrame; f < frames; ++f) {
        bool full = right[f] >= 32767 || right[f] <= -32768;
        (f < mashEnd ? fullMash : fullChords) += full;
    }
    std::printf("INFO sounds=%zu\n", g.plays().size());
    std::printf("RESULT mix.window.full-scale-samples mashing=%lld chords=%lld (right side, %lld samples)\n",
                static_cast<long long>(fullMash), static_cast<long long>(fullChords),
                static_cast<long long>(frames - fromFrame));
    // The same sounds on the same samples, mixed headless: the frame each
    // voice really started on, from the mixer, becomes its due time.
    std::map<std::uint32_t, std::int64_t> startOf;
    for (const auto& s : g.starts) startOf[s.tag] = s.frame;
    std::vector<engine::SoundRecord> log;
    std::int64_t firstFrame = -1;
    engine::SoundRecord firstRecord;
    for (engine::SoundRecord r : g.plays()) {
        auto it = startOf.find(r.voice);
        if (it == startOf.end()) continue;
        if (firstFrame < 0) firstFrame = it->second, firstRecord = r;
        r.time = static_cast<double>(it->second - firstFrame) / 48000.0;
        log.push_back(r);
    }
    engine::AssetStore assets(MELKEY_ASSET_ROOT);
    engine::Mixdown headless = engine::mixSoundLog(log, assets, 0, 0);
    // Where the first sound is in the recording ties the two together.
    std::vector<engine::SoundRecord> one{firstRecord};
    std::vector<std::int64_t> at = findPlays(
        g, one, [&](const engine::SoundRecord&) { return begin - 0.1; }, 0.4);
    // Compared a block of 256 frames at a time: a block the server played
    // late (it ran dry for a moment) moves the rest, so each block is
    // matched where it lies within a few blocks of the last one.
    std::int64_t differ = 0, compared = 0, moved = 0, firstDiffer = -1, differingBlocks = 0;
    if (at[0] >= 0) {
        std::int64_t shift = at[0];
        const std::int64_t block = 256, n = static_cast<std::int64_t>(headless.pcm.frames());
        for (std::int64_t b = 0; b + block <= n; b += block) {
            auto mismatches = [&](std::int64_t s0) {
                std::int64_t d = 0;
                for (std::int64_t i = 0; i < block; ++i) {
                    std::int64_t f = s0 + b + i;
                    d += f < 0 || f >= frames ||
                         right[static_cast<std::size_t>(f)] !=
                             headless.pcm.samples[static_cast<std::size_t>(b + i) * 2 + 1];
                }
                return d;
            };
            std::int64_t d = mismatches(shift);
            if (d > 0) {
                for (std::int64_t s1 = shift + 1; s1 < shift + 20 * block && d > 0; ++s1) {
                    std::int64_t d1 = mismatches(s1);
                    if (d1 == 0) d = 0, shift = s1, ++moved;
                }
            }
            if (d > 0 && firstDiffer < 0) firstDiffer = b;
            differ += d;
            differingBlocks += d > 0;
            compared += block;
        }
    }
    std::printf("INFO window-vs-headless: moved %lld times (the server ran dry), first differing block at frame %lld\n",
                static_cast<long long>(moved), static_cast<long long>(firstDiffer));
    std::printf("RESULT mix.headless.full-scale-samples %lld (both sides, %zu samples), limited=%s\n",
                static_cast<long long>(headless.fullScaleSamples), headless.pcm.samples.size(),
                headless.clipped ? "yes" : "no");
    std::printf(
        "RESULT mix.window-vs-headless differing=%lld of %lld samples (right side); blocks of 256 differing=%lld of "
        "%lld, gaps=%lld\n",
        static_cast<long long>(differ), static_cast<long long>(compared), static_cast<long long>(differingBlocks),
        static_cast<long long>(compared / 256), static_cast<long long>(moved));
    engine::SdlAudio::CallbackCost cost = g.sdl->audio().callbackCost();
    std::printf("INFO callbacks=%llu mean=%.2f us worst=%.2f us\n", static_cast<unsigned long long>(cost.callbacks),
                cost.callbacks ? cost.seconds / static_cast<double>(cost.callbacks) * 1e6 : 0, cost.worst * 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "demo" && argc > 2) return runDemo(screenNamed(argv[2]));
    if (mode == "latency" || mode == "keys") {
        return runLatency(argc > 2 ? std::atoi(argv[2]) : 60, argc > 3 ? std::atof(argv[3]) : 0, mode == "keys");
    }
    if (mode == "mix") return runMix();
    std::fprintf(stderr,
                 "usage: melkey_bench_pulse demo SCREEN | latency [RELEASES [REST]] | keys [PRESSES [REST]] | mix\n");
    return 2;
}
