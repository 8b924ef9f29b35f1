#!/usr/bin/env bash
# What the game costs at rest and in a cross-fade, in a real window under
# Xvfb, on the renderer it picks itself and with each renderer forced, next
# to vmpk on the same display in the same run; and start-up to the first
# window, both programs. Builds the "bench" preset first.
#   scripts/bench_rest.sh [--before DIR] [--quick]
#     --before DIR  also measures the programs in DIR (another checkout's
#                   build/bench), as the "before" rows
#     --quick       10 s at rest instead of 30
# Raw lines in build/bench/results-rest/; a summary at the end. About 12
# minutes (twice that with --before).
set -euo pipefail
cd "$(dirname "$0")/.."

# On the display run_with_xvfb.sh gives: every measurement.
on_display() {
    local R="$1" seconds="$2"
    shift 2
    local builds=("$@")
    local screens=(CMenuLayer CLambLayer CFreePlay CAnotherLayer)
    for build in "${builds[@]}"; do
        local label="${build%%=*}" dir="${build#*=}"
        for renderer in default software opengl; do
            local env=(env -u SDL_RENDER_DRIVER)
            [ "$renderer" = default ] || env=(env SDL_RENDER_DRIVER="$renderer")
            for size in "960 640" "2880 1920"; do
                # The four screens side by side: each is a process of its own.
                local pids=()
                for screen in "${screens[@]}"; do
                    "${env[@]}" "$dir/melkey_bench_rest" rest "$screen" $size "$seconds" \
                        > "$R/rest-$label-$renderer-$screen-${size/ /x}.txt" 2>&1 &
                    pids+=($!)
                done
                wait "${pids[@]}"
            done
            "${env[@]}" "$dir/melkey_bench_rest" fade 2880 1920 5 > "$R/fade-$label-$renderer.txt" 2>&1
            "${env[@]}" MELKEY_EXIT_AFTER_FIRST_FRAME=1 build/bench/melkey_bench_first_window Melkey --runs 20 \
                --wait-exit -- "$dir/melkey" --no-host > "$R/startup-$label-$renderer.txt" 2>/dev/null
        done
    done
    build/bench/melkey_bench_first_window "Virtual MIDI" --runs 1 -- vmpk > /dev/null 2>&1 || true
    build/bench/melkey_bench_first_window "Virtual MIDI" --runs 20 -- vmpk > "$R/startup-vmpk.txt" 2>/dev/null

    # The plain launch of each build on its main menu and vmpk, all idle at
    # once for the same seconds: CPU from /proc (ticks of 1/100 s).
    idle_side_by_side "$R/idle-plain.txt" "$seconds" "${builds[@]}"
    # The same with a sound server: a PulseAudio of our own with a null sink.
    if command -v pulseaudio > /dev/null; then
        local run
        run="$(mktemp -d)"
        XDG_RUNTIME_DIR="$run" HOME="$run" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
            --load="module-null-sink sink_name=null" --load="module-native-protocol-unix" \
            > "$R/pulseaudio.log" 2>&1 &
        local pulse=$!
        for _ in $(seq 50); do [ -S "$run/pulse/native" ] && break; sleep 0.1; done
        XDG_RUNTIME_DIR="$run" idle_side_by_side "$R/idle-pulse.txt" "$seconds" "${builds[@]}"
        kill "$pulse" 2> /dev/null || true
        wait "$pulse" 2> /dev/null || true
        rm -rf "$run"
    fi
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

idle_side_by_side() {
    local out="$1" seconds="$2"
    shift 2
    local names=() pids=()
    for build in "$@"; do
        "${build#*=}/melkey" --no-host > "$out.${build%%=*}.log" 2>&1 &
        pids+=($!)
        names+=("melkey-${build%%=*}")
    done
    vmpk > "$out.vmpk.log" 2>&1 &
    pids+=($!)
    names+=(vmpk)
    timeout 30 xdotool search --sync --onlyvisible --name "Virtual MIDI" > /dev/null || true
    sleep 5
    local before=()
    for pid in "${pids[@]}"; do before+=("$(cpu_ticks "$pid")"); done
    sleep "$seconds"
    : > "$out"
    for k in "${!pids[@]}"; do
        local ticks=$(($(cpu_ticks "${pids[$k]}") - ${before[$k]}))
        echo "RESULT idle ${names[$k]} cpu=$(awk -v t="$ticks" -v s="$seconds" 'BEGIN {printf "%.2f%%", t / s}') \
rss=$(awk '/VmRSS/ {print $2}' "/proc/${pids[$k]}/status")kB" >> "$out"
        kill "${pids[$k]}" 2> /dev/null || true
    done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
}

if [ "${1:-}" = --on-display ]; then
    shift
    on_display "$@"
    exit 0
fi

before=""
seconds=30
while (($#)); do
    case "$1" in
        --before) before="$(cd "$2" && pwd)"; shift 2 ;;
        --quick) seconds=10; shift ;;
        *) echo "usage: scripts/bench_rest.sh [--before DIR] [--quick]" >&2; exit 2 ;;
    esac
done
cmake --preset bench > /dev/null
cmake --build --preset bench -j6 --target melkey melkey_bench_rest melkey_bench_first_window > /dev/null
R=build/bench/results-rest
rm -rf "$R"
mkdir -p "$R"
builds=("after=$PWD/build/bench")
[ -z "$before" ] || builds=("before=$before" "${builds[@]}")
XVFB_SCREEN=3000x2000x24 tests/desktop/run_with_xvfb.sh scripts/bench_rest.sh --on-display "$R" "$seconds" \
    "${builds[@]}" > "$R/display.out" 2>&1 || {
    cat "$R/display.out"
    exit 1
}

# The summary.
median() { sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "== which renderer the plain launch picked"
grep -h "I/sdl: renderer" "$R"/rest-*-default-CMenuLayer-960x640.txt | sort -u
echo "== at rest: CPU in % of one core (frames presented meanwhile)"
for f in "$R"/rest-*.txt; do
    sed -n 's/^RESULT rest \([^ ]*\) \([^ ]*\) cpu=\([^ ]*\) frames=\([^ ]*\).* renderer=\(.*\)/\1 \2 \3 (\4 frames, \5)/p' "$f" |
        sed "s|^|$(basename "$f" .txt | cut -d- -f2,3) |"
done | sort
echo "== cross-fade at 2880x1920: frames drawn / refreshes, CPU per frame"
for f in "$R"/fade-*.txt; do
    echo "$(basename "$f" .txt): $(grep -h '^RESULT fade ' "$f" | cut -d' ' -f4-) $(grep -h '^RESULT fade.cpu' "$f" | cut -d' ' -f4-)"
done
echo "== start-up to the first window, median of 20 (ms)"
for f in "$R"/startup-*.txt; do
    echo "$(basename "$f" .txt): $(sed -n 's/.* map=\([0-9.]*\).*/\1/p' "$f" | median)"
done
echo "== idle side by side, plain launch on the main menu, and vmpk"
cat "$R/idle-plain.txt"
if [ -f "$R/idle-pulse.txt" ]; then
    echo "== the same with a PulseAudio server (null sink)"
    cat "$R/idle-pulse.txt"
fi
