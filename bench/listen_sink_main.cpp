// The sound entering the sink to the key pressed, through the real parts:
// run under tests/desktop/run_with_pulse.sh (a PulseAudio server of its own
// with a null sink "record"). A playback stream of this program's own plays
// silence into the sink for 20 s, then the piano's notes (the recordings of
// tests/desktop/listen/piano_samples.sh) one every 0.5 s, MIDI 48..84 drawn
// at random; the game's capture listens to the sink's monitor as --listen
// does. A note enters the sink when the stream's latency says its first
// sample is played (for a null sink: taken by the sink and handed to its
// monitor). A key is pressed when its note reaches the game's note queue,
// whose push wakes the frame thread. Prints how many were right the first
// time and the delays' median and p95.
//   melkey_bench_listen_sink DIR [NOTES]   (bench/listen_sink.sh runs it)
#include <SDL.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/sdl/SdlCapture.h"
#include "engine/input/NoteQueue.h"
#include "engine/input/PlayedNotes.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr double kLeadSeconds = 20;
constexpr double kSpacing = 0.5;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::int16_t> readWav(const std::string& path) {
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    std::vector<std::int16_t> out;
    if (!SDL_LoadWAV(path.c_str(), &format, &data, &bytes)) return out;
    const auto* s = reinterpret_cast<const std::int16_t*>(data);
    out.assign(s, s + bytes / 2);
    SDL_FreeWAV(data);
    return out;
}

struct Heard {
    double at;
    int note;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || !std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "usage: %s DIR [NOTES], with a PulseAudio server of its own (bench/listen_sink.sh)\n",
                     argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int count = argc == 3 ? std::atoi(argv[2]) : 300;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    std::string monitor;
    for (const std::string& name : engine::SdlCapture::deviceNames()) {
        if (name.find("onitor") != std::string::npos) monitor = name;
    }
    engine::NoteQueue queue;
    std::string why;
    std::unique_ptr<engine::SdlCapture> capture = engine::SdlCapture::open(monitor, queue, &steadyNow, &why);
    if (!capture) {
        std::fprintf(stderr, "no capture: %s\n", why.c_str());
        return 1;
    }

    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = kRate;
    sampleFormat.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = 4 * kBlock * 2;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = kBlock * 2;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "melkey-bench", PA_STREAM_PLAYBACK, "record", "notes", &sampleFormat,
                                   nullptr, &attr, &error);
    if (!out) {
        std::fprintf(stderr, "no playback stream: %s\n", pa_strerror(error));
        return 1;
    }

    std::vector<Heard> heard;
    std::mutex heardLock;
    std::atomic<bool> stop{false};
    std::thread listener([&] {
        while (!stop.load()) {
            if (!queue.waitForNotes(0.05)) continue;
            const double at = steadyNow();
            engine::InputEvent e;
            while (queue.pop(e)) {
                if (e.kind != engine::InputEvent::Kind::NoteDown) continue;
                std::lock_guard<std::mutex> lock(heardLock);
                heard.push_back(Heard{at, e.note});
            }
        }
    });

    std::mt19937 random(23);
    std::uniform_int_distribution<int> pick(48, 84);
    std::vector<int> midis;
    std::vector<double> entered;
    std::vector<std::int16_t> block(kBlock, 0);
    const auto lead = static_cast<long>(kLeadSeconds * kRate / kBlock);
    const auto perNote = static_cast<long>(kSpacing * kRate / kBlock);
    std::vector<std::int16_t> note;
    std::size_t notePos = 0;
    for (long b = 0; b < lead + count * perNote; ++b) {
        std::fill(block.begin(), block.end(), 0);
        if (b >= lead && (b - lead) % perNote == 0) {
            const int midi = pick(random);
            note = readWav(dir + "/note" + std::to_string(midi) + ".wav");
            note.resize(std::min(note.size(), static_cast<std::size_t>(kSpacing * kRate) - 2 * kBlock));
            notePos = 0;
            // Its first sample is played once all written before it is.
            const pa_usec_t latency = pa_simple_get_latency(out, &error);
            midis.push_back(midi);
            entered.push_back(steadyNow() + static_cast<double>(latency) * 1e-6);
        }
        for (int i = 0; i < kBlock && notePos < note.size(); ++i) block[static_cast<std::size_t>(i)] = note[notePos++];
        if (pa_simple_write(out, block.data(), block.size() * 2, &error) < 0) {
            std::fprintf(stderr, "write failed: %s\n", pa_strerror(error));
            break;
        }
    }
    pa_simple_drain(out, &error);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.store(true);
    listener.join();
    pa_simple_free(out);
    const std::uint64_t dropped = capture->samplesDropped();
    capture.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    int right = 0;
    std::vector<double> delays;
    for (std::size_t i = 0; i < entered.size(); ++i) {
        for (const Heard& h : heard) {
            if (h.at < entered[i] - 0.05 || h.at >= entered[i] + kSpacing - 0.05) continue;
            delays.push_back(h.at - entered[i]);
            if (h.note == engine::noteOfMidi(midis[i])) ++right;
            break;
        }
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    const double p95 = delays.empty() ? 0 : delays[delays.size() * 95 / 100];
    std::printf(
        "sink to key: %d of %zu right the first time, %zu heard; %.1f ms (median) / %.1f ms (p95) from the note "
        "entering the sink to its key pressed; %llu samples dropped\n",
        right, entered.size(), delays.size(), median * 1000, p95 * 1000, static_cast<unsigned long long>(dropped));
    return 0;
}
