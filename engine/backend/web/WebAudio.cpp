#include "engine/backend/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

namespace engine::web {
namespace {

// Below this (about -66 dBFS) a sample is the encoder's silence, not the
// note; at most this long is dropped, so a sound that starts quietly keeps
// its start.
constexpr int kSilence = 16;
constexpr double kMostTrimmedSeconds = 0.06;

}  // namespace

bool audioAvailable() {
    return EM_ASM_INT({ return (window.melkeyAudio && window.melkeyAudio.available()) ? 1 : 0; }) != 0;
}

int audioRate() {
    return EM_ASM_INT({ return window.melkeyAudio.rate(); });
}

void audioLoad(std::uint32_t id, const std::vector<std::int16_t>& samples) {
    EM_ASM({ window.melkeyAudio.load($0, $1, $2); }, id, samples.data(), static_cast<int>(samples.size() / 2));
}

void audioPlay(std::uint32_t id, float left, float right, bool loop, bool timed, double fromNow, std::uint32_t tag) {
    EM_ASM({ window.melkeyAudio.play($0, $1, $2, $3, $4, $5, $6); }, id, left, right, loop ? 1 : 0, timed ? 1 : 0,
           fromNow, tag);
}

void audioHaltAll() {
    EM_ASM({ window.melkeyAudio.halt(); });
}

void trimLeadingSilence(std::vector<std::int16_t>& samples, int rate) {
    const std::size_t most = std::min(samples.size(), static_cast<std::size_t>(kMostTrimmedSeconds * rate) * 2);
    std::size_t first = 0;
    while (first < most && std::abs(samples[first]) <= kSilence) ++first;
    // Whole frames, and nothing when the sound is all quiet that long.
    first = first / 2 * 2;
    if (first == 0 || first >= most) return;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace engine::web
