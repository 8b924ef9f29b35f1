// The browser's own sound path: the page's AudioWorklet (web/melkey-audio.js,
// web/melkey-worklet.js) mixes on the browser's audio thread by the desktop
// mixer's rules. Each decoded sound is handed over once; a play is a command
// with the side gains and either "at once" or a due time, which the page
// places on the audio clock. Where the browser has no AudioWorklet,
// SDL's web audio plays instead.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::web {

// Whether the page's worklet path can play here.
bool audioAvailable();
// The rate the page's AudioContext runs at.
int audioRate();
// Hands a sound's interleaved 16-bit stereo samples over once.
void audioLoad(std::uint32_t id, const std::vector<std::int16_t>& samples);
// Untimed: as soon as possible. Timed: `fromNow` is the due time's distance
// from now in seconds (negative when past), and the note starts the page's
// fixed lead after it on the audio clock.
void audioPlay(std::uint32_t id, float left, float right, bool loop, bool timed, double fromNow, std::uint32_t tag);
void audioHaltAll();
// The frames (at `rate`) an MP3 decoder that keeps the encoder's delay and
// decodes the tag's own frame puts before the first sample of sound, from
// the encoder's tag in the first frame; 0 without one. SDL_mixer's decoder
// on the web (dr_mp3) does both.
std::int64_t mp3LeadingFrames(const std::vector<std::uint8_t>& bytes, int rate);
void trimLeadingFrames(std::vector<std::int16_t>& samples, std::int64_t frames);

}  // namespace engine::web
