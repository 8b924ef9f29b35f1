#!/usr/bin/env bash
# The sound entering a PulseAudio null sink to the key pressed in the game,
# through a server of its own (bench/listen_sink_main.cpp says how).
#   bench/listen_sink.sh PIANO_SAMPLES_DIR [NOTES] [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
samples="$(cd "${1:?usage: $0 PIANO_SAMPLES_DIR [NOTES] [BUILD_DIR]}" && pwd)"
build="${3:-$here/../build/default}"
export SDL_AUDIO_INCLUDE_MONITORS=1 SDL_AUDIODRIVER=pulseaudio
exec "$here/../scripts/with_pulse_null_sink.sh" "$build/melkey_bench_listen_sink" "$samples" "${2:-300}"
