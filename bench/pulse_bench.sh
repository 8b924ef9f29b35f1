#!/usr/bin/env bash
# The sound through a real PulseAudio server (a null sink, recorded in real
# time) for one build's melkey_bench_pulse: the demonstrations of Old
# Macdonal and This Old Man, 60 releases, and mashing and chords. Each run
# gets its own server (scripts/with_pulse_null_sink.sh); DISPLAY must name
# an X server (Xvfb). RESULT lines go to stdout, each run's output to OUTDIR.
#   bench/pulse_bench.sh BENCH_PULSE OUTDIR [PREFIX...]
# PREFIX (e.g. "chrt -f 10") is put before the program.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="$1"
out="$2"
shift 2
mkdir -p "$out"
run() {
    local name="$1"
    shift
    "$here/scripts/with_pulse_null_sink.sh" "$@" "$bench" "${args[@]}" > "$out/$name.txt" 2> "$out/$name.err" || true
    grep -h "^RESULT" "$out/$name.txt" | sed "s/^/$name: /"
}
args=(demo Farm); run demo-farm "$@"
args=(demo Man); run demo-man "$@"
args=(latency 60); run latency "$@"
args=(mix); run mix "$@"
