#!/usr/bin/env bash
# The game's demonstrations of all ten songs into the microphone: each in a
# window (Xvfb) with a PulseAudio server of its own, listening to the null
# sink the game plays into. Prints, per song, how many of the game's own
# notes were taken for played ones (the goal: none).
#   bench/listen_echo.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/default}"
export SDL_AUDIO_INCLUDE_MONITORS=1 SDL_AUDIODRIVER=pulseaudio XVFB="${XVFB:-$(command -v Xvfb)}"
for song in $(seq 0 9); do
    "$here/../tests/desktop/run_with_pulse.sh" "$build/melkey_bench_listen_echo" "$song" 2>/dev/null | grep '^song'
done
