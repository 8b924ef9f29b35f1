#!/usr/bin/env bash
# A scripted run of the real game, headless, that only waits: HOURS lines of
# "wait 3600". The sound of the run is mixed and written to sound.wav as the
# run goes, so memory does not grow with the run's length. Runs under
# `ulimit -v` of 1 GB (address space) and /usr/bin/time -v, and prints the
# exit status, peak resident memory, wall time and the WAV's size.
#   bench/long_recording.sh MELKEY HOURS [OUTDIR]
set -euo pipefail
melkey="$1"
hours="$2"
out="${3:-$(mktemp -d)}"
mkdir -p "$out"
script="$out/wait-${hours}h.script"
: > "$script"
for _ in $(seq "$hours"); do echo "wait 3600" >> "$script"; done
status=0
(
    ulimit -v 1048576
    exec /usr/bin/time -v -o "$out/time-${hours}h.txt" "$melkey" --headless --no-host --script "$script" \
        --out "$out/run-${hours}h"
) > "$out/log-${hours}h.txt" 2>&1 || status=$?
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time-${hours}h.txt")
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time-${hours}h.txt")
wav=$(stat -c %s "$out/run-${hours}h/sound.wav" 2>/dev/null || echo none)
echo "RESULT long-recording hours=$hours exit=$status peak-kB=$peak wall=$wall wav-bytes=$wav"
grep -h "4 GB\|cannot write" "$out/log-${hours}h.txt" || true
