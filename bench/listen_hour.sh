#!/usr/bin/env bash
# The real game listening for a long while: the game (in a window on Xvfb,
# with a PulseAudio server of its own) started with --listen on the null
# sink's monitor, while paplay plays the piano's notes into that sink in a
# loop. Every 10 s it writes one line: seconds since the start, the game's
# resident memory (kB), the CPU seconds of the whole game and of the
# listening thread ("melkey-listen", the analysis; the capture's own thread,
# libpulse's "melkey-capture" or SDL's, is counted with the game). At the end: the memory's first and last samples
# and the listening thread's share of a core.
#   bench/listen_hour.sh SECONDS PIANO_SAMPLES_DIR [BUILD_DIR] > log
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:?usage: $0 SECONDS PIANO_SAMPLES_DIR [BUILD_DIR]}"
samples="${2:?usage: $0 SECONDS PIANO_SAMPLES_DIR [BUILD_DIR]}"
build="${3:-$here/../build/default}"
if [ -z "${PULSE_SERVER:-}" ]; then
    export XVFB="${XVFB:-$(command -v Xvfb)}"
    exec "$here/../tests/desktop/run_with_pulse.sh" "$0" "$seconds" "$(cd "$samples" && pwd)" "$(cd "$build" && pwd)"
fi
work="$(mktemp -d)"
game=""
player=""
cleanup() {
    if [ -n "$player" ]; then kill "$player" 2>/dev/null || true; fi
    if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# Twelve notes of the game's octave, 0.5 s apart, as one recording.
notes=()
for midi in 60 62 64 65 67 69 71 72 67 64 62 60; do notes+=("$samples/note$midi.wav"); done
parts=()
for n in "${notes[@]}"; do
    sox "$n" "$work/part${#parts[@]}.wav" trim 0 0.5
    parts+=("$work/part${#parts[@]}.wav")
done
sox "${parts[@]}" "$work/notes.wav"
XDG_DATA_HOME="$work" SDL_AUDIODRIVER=pulseaudio SDL_AUDIO_INCLUDE_MONITORS=1 MELKEY_MIDI=off \
    "$build/melkey" --no-host --listen >"$work/game.log" 2>&1 &
game=$!
(while true; do paplay --device=record "$work/notes.wav" || break; done) &
player=$!
ticks="$(getconf CLK_TCK)"
cpu_of() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "$1"; }
listen_cpu() {
    for task in /proc/"$game"/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = "melkey-listen" ]; then
            cpu_of "$task/stat"
            return
        fi
    done
    echo 0
}
start=$(date +%s.%N)
echo "# seconds rss_kB game_cpu_s listen_cpu_s"
elapsed=0
while awk -v e="$elapsed" -v s="$seconds" 'BEGIN { exit !(e <= s) }'; do
    kill -0 "$game" 2>/dev/null || {
        echo "the game ended" >&2
        cat "$work/game.log" >&2
        exit 1
    }
    rss=$(awk '/^VmRSS:/ { print $2 }' /proc/"$game"/status)
    echo "$elapsed $rss $(cpu_of /proc/"$game"/stat) $(listen_cpu)"
    sleep 10
    elapsed=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
done
grep -E "^[IWE]/listen" "$work/game.log" >&2 || true
