#include "engine/backend/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

namespace engine::web {
namespace {

// What an MP3 decoder leaves before the encoder's first sample: the
// decoder's own delay, in frames of the file's rate.
constexpr int kDecoderDelay = 529;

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

std::int64_t mp3LeadingFrames(const std::vector<std::uint8_t>& bytes, int rate) {
    std::size_t at = 0;
    // An ID3v2 tag first: its size is in 7-bit bytes.
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        at = 10 + ((static_cast<std::size_t>(bytes[6] & 0x7f) << 21) |
                   (static_cast<std::size_t>(bytes[7] & 0x7f) << 14) |
                   (static_cast<std::size_t>(bytes[8] & 0x7f) << 7) | static_cast<std::size_t>(bytes[9] & 0x7f));
    }
    if (at + 4 > bytes.size() || bytes[at] != 0xff || (bytes[at + 1] & 0xe0) != 0xe0) return 0;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int version = (bytes[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int rateIndex = (bytes[at + 2] >> 2) & 3;
    const int layer = (bytes[at + 1] >> 1) & 3;  // 1: Layer III
    if (version == 1 || rateIndex == 3 || layer != 1) return 0;
    const int fileRate = kRates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    // The encoder's tag sits in the first frame, which holds no sound; the
    // web's decoder still plays that frame as silence, a Layer III frame long.
    const int tagFrame = version == 3 ? 1152 : 576;
    const std::size_t end = std::min(bytes.size(), at + 400);
    for (std::size_t i = at + 4; i + 24 <= end; ++i) {
        if (bytes[i] == 'L' && bytes[i + 1] == 'A' && bytes[i + 2] == 'M' && bytes[i + 3] == 'E') {
            const int delay = (bytes[i + 21] << 4) | (bytes[i + 22] >> 4);
            return static_cast<std::int64_t>(tagFrame + delay + kDecoderDelay) * rate / fileRate;
        }
    }
    return 0;
}

void trimLeadingFrames(std::vector<std::int16_t>& samples, std::int64_t frames) {
    const std::size_t drop = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * 2;
    // A sound no longer than its delay is left whole.
    if (drop == 0 || drop >= samples.size()) return;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace engine::web
