#!/usr/bin/env bash
# Memory at rest and start-up for the window the game really opens, on a
# 1920 x 1080 Xvfb screen with a PulseAudio server of its own (null sink), as
# a desktop with a sound server launches it; vmpk on the same display in the
# same run. Builds the "bench" preset first.
#   scripts/bench_window_memory.sh [--before DIR]
#     --before DIR  also measures the programs in DIR (another build/bench)
# Per screen: the resident memory of the game in a window of 1296 x 864 (the
# window it opens on a 1920 x 1080 screen) and 2304 x 1536 (on a 2880 x 1920
# one), 8 s after the screen was built. Start-up: process start to the first
# frame presented (the game) or the first window mapped (vmpk), three rounds
# of 20 runs, the builds and vmpk taking turns. Raw lines in
# build/bench/results-memory/. About 4 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

on_display() {
    local R="$1"
    shift
    local screens=(CMenuLayer CSelectLayer CFreePlay CAnotherLayer CLambLayer CStarLayer CSheepLayer CAlphabetLayer
        CSpiderLayer CYouLayer CManLayer CBellsLayer CDownLayer CFarmLayer)
    for build in "$@"; do
        local label="${build%%=*}" dir="${build#*=}"
        for size in "1296 864" "2304 1536"; do
            # One process a screen, side by side.
            local pids=()
            for screen in "${screens[@]}"; do
                "$dir/melkey_bench_rest" rest "$screen" $size 8 > "$R/rest-$label-$screen-${size/ /x}.txt" 2>&1 &
                pids+=($!)
            done
            wait "${pids[@]}"
        done
    done
    build/bench/melkey_bench_first_window "Virtual MIDI" --runs 1 -- vmpk > /dev/null 2>&1 || true
    for round in 1 2 3; do
        for build in "$@"; do
            MELKEY_EXIT_AFTER_FIRST_FRAME=1 build/bench/melkey_bench_first_window Melkey --runs 20 --wait-exit -- \
                "${build#*=}/melkey" --no-host > "$R/startup-${build%%=*}-$round.txt" 2> /dev/null
        done
        build/bench/melkey_bench_first_window "Virtual MIDI" --runs 20 -- vmpk > "$R/startup-vmpk-$round.txt" 2> /dev/null
    done
}

if [ "${1:-}" = --on-display ]; then
    shift
    on_display "$@"
    exit 0
fi

before=""
while (($#)); do
    case "$1" in
        --before) before="$(cd "$2" && pwd)"; shift 2 ;;
        *) echo "usage: scripts/bench_window_memory.sh [--before DIR]" >&2; exit 2 ;;
    esac
done
cmake --preset bench > /dev/null
cmake --build --preset bench -j6 --target melkey melkey_bench_rest melkey_bench_first_window > /dev/null
R=build/bench/results-memory
rm -rf "$R"
mkdir -p "$R"
builds=("after=$PWD/build/bench")
[ -z "$before" ] || builds=("before=$before" "${builds[@]}")
XVFB_SCREEN=1920x1080x24 tests/desktop/run_with_xvfb.sh scripts/with_pulse_null_sink.sh \
    scripts/bench_window_memory.sh --on-display "$R" "${builds[@]}" > "$R/display.out" 2>&1 || {
    cat "$R/display.out"
    exit 1
}

median() { sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "== resident memory at rest (kB): build, window, most and least over the screens"
for build in "${builds[@]}"; do
    for size in 1296x864 2304x1536; do
        grep -h "^RESULT rest" "$R"/rest-"${build%%=*}"-*-"$size".txt | sed -n 's/.* rss=\([0-9]*\)kB.*/\1/p' |
            sort -g | awk -v b="${build%%=*}" -v s="$size" '{a[NR] = $1} END {print b, s, "max", a[NR], "min", a[1], "screens", NR}'
    done
done
echo "== start-up, median of 20 per round (ms): the game to its first frame, vmpk to its first window"
for f in "$R"/startup-*.txt; do
    name="$(basename "$f" .txt)"
    field=exit
    [[ "$name" == startup-vmpk-* ]] && field=map
    echo "$name: $(sed -n "s/.* $field=\([0-9.]*\).*/\1/p" "$f" | median)"
done
