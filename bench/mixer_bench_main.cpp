// The mixer's own cost per audio callback, as the window's callback runs it:
// 32 voices busy (the game's notes, looping so all stay busy), buffers of
// 256 frames at 48 kHz (5.33 ms each), the limiter working on the loud sum.
// Also counts heap allocations made while rendering (there must be none).
//
//   melkey_bench_mixer [BUFFERS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/io/AssetStore.h"
#include "engine/mix/Mixer.h"
#include "game/keyboard/PianoKey.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const int buffers = argc > 1 ? std::atoi(argv[1]) : 20000;
    constexpr int kFrames = 256;
    engine::AssetStore assets(MELKEY_ASSET_ROOT);
    std::vector<engine::Pcm> notes;
    for (const game::PianoKeyInfo& key : game::kPianoKeys) {
        auto bytes = assets.read(key.sound);
        auto pcm = bytes ? engine::decodeSound(*bytes) : std::nullopt;
        if (!pcm) {
            std::fprintf(stderr, "cannot decode %s\n", key.sound);
            return 1;
        }
        notes.push_back(*pcm);
    }
    engine::Mixer mixer(48000);
    for (int v = 0; v < engine::Mixer::kVoices; ++v) {
        const engine::Pcm& pcm = notes[static_cast<std::size_t>(v) % notes.size()];
        engine::Mixer::Play p;
        p.sound = engine::MixSound{pcm.samples.data(), static_cast<std::int64_t>(pcm.frames())};
        p.loop = true;
        // Spread over the notes' length, so the voices are at all stages.
        p.startFrame = v * 2000;
        p.tag = static_cast<std::uint32_t>(v + 1);
        mixer.play(p);
    }
    std::vector<std::int16_t> out(kFrames * 2);
    // Into the steady state: every voice started.
    for (int i = 0; i < 300; ++i) mixer.render(out.data(), kFrames);
    std::vector<double> cost(static_cast<std::size_t>(buffers));
    const long allocationsBefore = gAllocations.load();
    for (int i = 0; i < buffers; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        mixer.render(out.data(), kFrames);
        cost[static_cast<std::size_t>(i)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const long allocations = gAllocations.load() - allocationsBefore;
    std::printf("INFO voices=%d busy=%d buffer=%d frames (%.3f ms) limited-samples=%lld\n", engine::Mixer::kVoices,
                mixer.busyVoices(), kFrames, kFrames / 48.0, static_cast<long long>(mixer.limitedSamples()));
    bench::printSpread("mixer.render-256-frames-32-voices", cost, 1e6, "us");
    bench::Spread s = bench::spreadOf(cost);
    std::printf("RESULT mixer.share-of-the-buffer median=%.2f%% max=%.2f%%\n", s.median / (kFrames / 48000.0) * 100,
                s.max / (kFrames / 48000.0) * 100);
    std::printf("RESULT mixer.allocations-while-rendering %ld (in %d buffers)\n", allocations, buffers);
    return allocations == 0 ? 0 : 1;
}
