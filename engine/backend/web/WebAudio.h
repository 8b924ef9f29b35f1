// The browser's own sound path: the page's AudioWorklet (web/melkey-audio.js,
// web/melkey-worklet.js) mixes on the browser's audio thread by the desktop
// mixer's rules. Each decoded sound is handed over once; a play is a command
// with the side gains and either "at once" or a due time, which the page
// places on the audio clock. Where the browser has no AudioWorklet,
// SDL's web audio plays instead.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/backend/web/Mp3Lead.h"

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

}  // namespace engine::web
