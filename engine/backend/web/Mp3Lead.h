// Where a note's sound begins in a decoded MP3: the web's decoder keeps the
// encoder's delay before the first sample, the desktop's drops it. Plain
// code, so it is built and tested off the web too.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::web {

// The frames (at `rate`) an MP3 decoder that keeps the encoder's delay puts
// before the first sample of sound, from the encoder's tag in the first
// frame; 0 without one. SDL_mixer's decoder on the web keeps them.
std::int64_t mp3LeadingFrames(const std::vector<std::uint8_t>& bytes, int rate);
void trimLeadingFrames(std::vector<std::int16_t>& samples, std::int64_t frames);

}  // namespace engine::web
