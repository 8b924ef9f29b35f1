#!/usr/bin/env bash
# The computer keyboard's and MIDI keyboards' figures of BENCHMARKS.md, on
# the default launch: the game in a window under Xvfb, its sound going to a
# PulseAudio server of this script's own with a null sink, recorded in real
# time by parec; MIDI through a JACK server with the dummy backend that the
# benchmark starts under a name of its own. Needs the "bench" build.
#   scripts/bench_midi.sh RESULTS_DIR [NOTES]
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/bench
R="$1"
notes="${2:-300}"
mkdir -p "$R"
R="$(cd "$R" && pwd)"

pa="$(mktemp -d)"
export XDG_RUNTIME_DIR="$pa" PULSE_RUNTIME_PATH="$pa/pulse"
HOME="$pa" pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
    -L "module-null-sink sink_name=melkey_null rate=48000" > "$pa/pulseaudio.log" 2>&1 &
pa_pid=$!
rec_pid=""
cleanup() {
    if [ -n "$rec_pid" ]; then kill "$rec_pid" 2>/dev/null || true; wait "$rec_pid" 2>/dev/null || true; fi
    kill "$pa_pid" 2>/dev/null || true
    wait "$pa_pid" 2>/dev/null || true
    rm -rf "$pa"
}
trap cleanup EXIT
for _ in $(seq 100); do pactl info > /dev/null 2>&1 && break; sleep 0.05; done
pactl info > /dev/null
parec -d melkey_null.monitor --rate=48000 --channels=2 --format=s16le --file-format=wav "$R/instrument-sound.wav" &
rec_pid=$!

echo "== MIDI note-on to the mixer ($notes notes, JACK dummy backend)"
tests/desktop/run_with_xvfb.sh $B/melkey_bench_midi midi "$notes" > "$R/midi.txt" 2> "$R/midi.err"
echo "== computer key down to the mixer, through the X server (100 keys)"
tests/desktop/run_with_xvfb.sh $B/melkey_bench_midi keys 100 > "$R/keys.txt" 2> "$R/keys.err"
echo "== a MIDI keyboard plugged in to its port opened (20 times)"
$B/melkey_bench_midi plug 20 > "$R/plug.txt" 2> "$R/plug.err"

kill "$rec_pid"
wait "$rec_pid" 2>/dev/null || true
rec_pid=""
# What reached the null sink: the notes were heard, not only mixed.
sox "$R/instrument-sound.wav" -n stat 2> "$R/instrument-sound-stat.txt" || true
grep -h "^RESULT\|^INFO" "$R/midi.txt" "$R/keys.txt" "$R/plug.txt"
grep -E "Length|Maximum amplitude|RMS +amplitude" "$R/instrument-sound-stat.txt" || true
