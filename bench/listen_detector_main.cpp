// The microphone's detector alone, on the piano's recordings
// (tests/desktop/listen/piano_samples.sh DIR): 500 notes drawn at random
// from MIDI 48..84, 0.5 s apart, each ringing 0.5 s, fed hop by hop as the
// capture's thread feeds it; clean, with pink noise 10 dB below the notes,
// and with espeak-ng's speech 10 dB below. Prints how many were right the
// first time and how many were heard right within 0.6 s of their start
// (the child plays again when the key does not light), the delay from each
// note's start in the recording to its first decision (median, p95), and
// the CPU time the analysis took per second of sound. Not measured here:
// the sound server's and SDL's capture buffers.
//   melkey_bench_listen_detector DIR [clean|pink|speech]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/input/HeardNotes.h"
#include "engine/input/PlayedNotes.h"
#include "tests/desktop/listen/PinkNoise.h"
#include "tests/desktop/listen/Speech.h"

namespace {

constexpr int kRate = 48000;

std::vector<float> readWav(const std::string& path) {
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    std::vector<float> out;
    if (!SDL_LoadWAV(path.c_str(), &format, &data, &bytes)) return out;
    const auto* s = reinterpret_cast<const std::int16_t*>(data);
    for (Uint32 i = 0; i < bytes / 2; ++i) out.push_back(static_cast<float>(s[i]) / 32768.0f);
    SDL_FreeWAV(data);
    return out;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class Room { Clean, PinkNoise, Speech };

void run(const std::string& dir, Room room) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> pick(48, 84);
    constexpr int kNotes = 500;
    constexpr double kSpacing = 0.5;
    std::vector<int> midis;
    std::vector<float> sound(static_cast<std::size_t>((kNotes * kSpacing + 1) * kRate), 0.0f);
    double noteRms = 0;
    for (int i = 0; i < kNotes; ++i) {
        const int midi = pick(random);
        midis.push_back(midi);
        const std::vector<float> note = readWav(dir + "/note" + std::to_string(midi) + ".wav");
        const auto at = static_cast<std::size_t>((0.3 + i * kSpacing) * kRate);
        const std::size_t keep = std::min(note.size(), static_cast<std::size_t>(kSpacing * kRate));
        double e = 0;
        for (std::size_t k = 0; k < keep; ++k) {
            const double fade = std::min(1.0, static_cast<double>(keep - k) / (0.02 * kRate));
            sound[at + k] += static_cast<float>(note[k] * fade);
            e += static_cast<double>(note[k]) * note[k];
        }
        noteRms += e / static_cast<double>(keep);
    }
    noteRms = std::sqrt(noteRms / kNotes);
    const double roomRms = noteRms * std::pow(10.0, -0.5);
    if (room != Room::Clean) {
        const std::vector<float> other =
            room == Room::PinkNoise ? listentest::pinkNoise(sound.size(), roomRms)
                                    : listentest::speechAt(readWav(dir + "/speech.wav"), sound.size(), roomRms);
        for (std::size_t i = 0; i < other.size(); ++i) sound[i] += other[i];
    }
    engine::HeardNotes detector;
    engine::HeardNote heard[2];
    std::vector<int> firstNote(kNotes, -1);
    std::vector<bool> rightSoon(kNotes, false);
    std::vector<double> delays;
    // Notes heard again in a note's time: a lesson would take them as more presses.
    int extra = 0;
    // Of those, how many were the note's own key again (its ring heard anew).
    int extraOwn = 0;
    const double cpu0 = cpuSeconds();
    for (std::size_t at = 0; at + 256 <= sound.size(); at += 256) {
        const double t = static_cast<double>(at) / kRate;
        const int n = detector.feed(sound.data() + at, t, heard);
        for (int k = 0; k < n; ++k) {
            if (!heard[k].down) continue;
            const int i = static_cast<int>(std::floor((heard[k].onset - 0.3 + 0.05) / kSpacing));
            if (i < 0 || i >= kNotes) continue;
            const auto slot = static_cast<std::size_t>(i);
            const double delay = heard[k].time - (0.3 + i * kSpacing);
            if (delay <= 0.6 && heard[k].note == engine::noteOfMidi(midis[slot])) rightSoon[slot] = true;
            if (firstNote[slot] >= 0) {
                ++extra;
                if (heard[k].note == engine::noteOfMidi(midis[slot])) ++extraOwn;
                continue;
            }
            firstNote[slot] = heard[k].note;
            delays.push_back(delay);
        }
    }
    const double cpu = cpuSeconds() - cpu0;
    int right = 0, soon = 0;
    for (int i = 0; i < kNotes; ++i) {
        if (firstNote[static_cast<std::size_t>(i)] == engine::noteOfMidi(midis[static_cast<std::size_t>(i)])) ++right;
        if (rightSoon[static_cast<std::size_t>(i)]) ++soon;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    const double p95 = delays.empty() ? 0 : delays[delays.size() * 95 / 100];
    const double seconds = static_cast<double>(sound.size()) / kRate;
    const char* name = room == Room::Clean       ? "clean"
                       : room == Room::PinkNoise ? "pink noise 10 dB below"
                                                 : "speech 10 dB below";
    std::printf(
        "%s: %d of %d right the first time, %d right within 0.6 s, %d more heard (%d of them its own key); decided "
        "%.1f ms (median) / %.1f ms (p95) after the note began; analysis %.2f %% of a core\n",
        name, right, kNotes, soon, extra, extraOwn, median * 1000, p95 * 1000, 100 * cpu / seconds);
}

// Each note of MIDI 48..84 struck four times `spacing` seconds apart, each
// strike ringing on under the next (no damper), with `room` behind: how many
// strikes were heard (each as its key).
void runRepeats(const std::string& dir, double spacing, Room room) {
    constexpr int kStrikes = 4;
    constexpr double kRing = 1.5;
    std::vector<float> sound;
    std::vector<int> midis;
    double noteRms = 0;
    for (int midi = 48; midi <= 84; ++midi) {
        const std::vector<float> note = readWav(dir + "/note" + std::to_string(midi) + ".wav");
        const std::size_t start = sound.size() + static_cast<std::size_t>(0.5 * kRate);
        const std::size_t keep = std::min(note.size(), static_cast<std::size_t>(kRing * kRate));
        sound.resize(start + static_cast<std::size_t>(((kStrikes - 1) * spacing + kRing + 0.5) * kRate), 0.0f);
        for (int k = 0; k < kStrikes; ++k) {
            const std::size_t at = start + static_cast<std::size_t>(k * spacing * kRate);
            for (std::size_t i = 0; i < keep; ++i) sound[at + i] += note[i];
        }
        double e = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kRate / 2); ++i)
            e += static_cast<double>(note[i]) * note[i];
        noteRms += e / (kRate / 2);
        midis.push_back(midi);
    }
    noteRms = std::sqrt(noteRms / static_cast<double>(midis.size()));
    if (room == Room::Speech) {
        const std::vector<float> other =
            listentest::speechAt(readWav(dir + "/speech.wav"), sound.size(), noteRms * std::pow(10.0, -0.5));
        for (std::size_t i = 0; i < other.size(); ++i) sound[i] += other[i];
    }
    engine::HeardNotes detector;
    engine::HeardNote heard[2];
    int right = 0, wrong = 0;
    for (std::size_t at = 0; at + 256 <= sound.size(); at += 256) {
        const int n = detector.feed(sound.data() + at, static_cast<double>(at) / kRate, heard);
        for (int k = 0; k < n; ++k) {
            if (!heard[k].down) continue;
            const double group = (kStrikes - 1) * spacing + kRing + 1.0;
            const auto g = static_cast<std::size_t>(heard[k].onset / group);
            if (g < midis.size() && heard[k].note == engine::noteOfMidi(midis[g])) {
                ++right;
            } else {
                ++wrong;
            }
        }
    }
    std::printf("repeated, %.2f s apart, ringing on%s: %d strikes heard as their key of %zu, %d other notes\n", spacing,
                room == Room::Speech ? ", speech 10 dB below" : "", right, midis.size() * kStrikes, wrong);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: %s DIR [clean|pink|speech|repeated] (DIR from tests/desktop/listen/piano_samples.sh)\n",
                     argv[0]);
        return 2;
    }
    const std::string only = argc == 3 ? argv[2] : "";
    if (only.empty() || only == "clean") run(argv[1], Room::Clean);
    if (only.empty() || only == "pink") run(argv[1], Room::PinkNoise);
    if (only.empty() || only == "speech") run(argv[1], Room::Speech);
    if (only.empty() || only == "repeated") {
        for (double spacing : {0.25, 0.5}) {
            runRepeats(argv[1], spacing, Room::Clean);
            runRepeats(argv[1], spacing, Room::Speech);
        }
    }
    return 0;
}
