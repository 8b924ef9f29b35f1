// Decodes sound files (WAV, MP3) to plain samples with SDL_mixer, for the
// headless backend (is it a sound?) and the mixdown (what does it sound
// like?). Works without a sound card: when no mixer is open it opens one on
// SDL's dummy audio driver just to get the decoders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/common/SoundChecks.h"

namespace engine {

constexpr int kMixRate = 48000;  // frames per second of every decoded sound

// 48 kHz, stereo, 16-bit samples, interleaved left/right.
struct Pcm {
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return samples.size() / 2; }
    double seconds() const { return static_cast<double>(frames()) / kMixRate; }
};

// The samples of a sound file; nothing when the bytes are not a sound, hold
// no samples or look cut off (`why` says which in words, `fault` as a
// SoundFault).
std::optional<Pcm> decodeSound(const std::vector<std::uint8_t>& bytes, std::string* why = nullptr,
                               SoundFault* fault = nullptr);

// Lets go of the decode-only audio device, if decodeSound opened one, so a
// real one can be opened.
void closeDecoderAudio();

}  // namespace engine
