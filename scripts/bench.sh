#!/usr/bin/env bash
# Installs what is missing, builds the "bench" preset (Release) and measures
# every figure of BENCHMARKS.md: in-process benchmarks on the headless
# backend, fresh processes, and the real window under Xvfb (SDL's software
# renderer; SDL's disk and dummy audio drivers stand in for a sound card).
# Prints a summary; everything measured is kept in build/bench/results/.
# About 9 minutes, most of it the five-minute memory tour in a window.
#   scripts/bench.sh           everything, one measurement at a time
#   scripts/bench.sh --quick   fewer repeats, and the memory tour alongside
#                              the other runs (about 6 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
# MELKEY_BENCH_DIR: measure the programs of another build.
B="${MELKEY_BENCH_DIR:-build/bench}"

median() { sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# A field of a RESULT line: result FILE NAME FIELD
result() { grep -h "^RESULT $2 " "$1" | head -n1 | sed -n "s/.* $3=\([^ ]*\).*/\1/p"; }

# The window measurements, run on a display of their own (see the end).
on_display() {
    local R="$1"
    export SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    local releases=300 rounds=3 builds=15 runs=20
    if [ "$QUICK" = 1 ]; then releases=150 rounds=1 builds=8 runs=10; fi
    echo "== release to sound ($releases releases), through SDL's queue and through the X server"
    $B/melkey_bench_window latency "$releases" > "$R/latency.txt" 2>"$R/latency.err"
    $B/melkey_bench_window latency 40 --x11 > "$R/latency-x11.txt" 2>"$R/latency-x11.err"
    echo "== Old Macdonal's demonstration in the window (45 s)"
    $B/melkey_bench_window demo > "$R/demo.txt" 2>"$R/demo.err" || echo "   (some note was late: see $R/demo.txt)"
    echo "== frame times in the window"
    $B/melkey_bench_window frames "$rounds" > "$R/frames-window.txt" 2>"$R/frames-window.err"
    $B/melkey_bench_window items > "$R/frame-items.txt" 2>"$R/frame-items.err"
    echo "== first build of a lesson screen in a fresh process, in the window"
    for _ in $(seq "$builds"); do $B/melkey_bench_first_build CFarmLayer --window 2>/dev/null; done > "$R/first-build-window.txt"
    echo "== start-up: the game to its first frame, vmpk to its first window"
    # No sound card: SDL's dummy driver (the disk driver would write a file).
    SDL_AUDIODRIVER=dummy MELKEY_EXIT_AFTER_FIRST_FRAME=1 hyperfine -N --style basic --warmup 3 --runs "$runs" \
        --export-json "$R/startup.json" "$B/melkey --no-host" > "$R/startup-hyperfine.txt" 2>&1
    SDL_AUDIODRIVER=dummy MELKEY_EXIT_AFTER_FIRST_FRAME=1 $B/melkey_bench_first_window Melkey --runs "$runs" --wait-exit -- \
        $B/melkey --no-host > "$R/startup-melkey-window.txt" 2>/dev/null
    # vmpk's first runs write its settings; one run before the timed ones.
    $B/melkey_bench_first_window "Virtual MIDI" --runs 1 -- vmpk > /dev/null 2>&1 || true
    $B/melkey_bench_first_window "Virtual MIDI" --runs "$runs" -- vmpk > "$R/startup-vmpk.txt" 2>/dev/null
}

# The memory tour: the real game, driven through the X server by xdotool
# (no script runner, whose sound track would weigh more than the game), then
# vmpk idle on the same display.
# RENDERER (software unless given; "default": SDL_RENDER_DRIVER unset and
# SDL's own sound driver, as a plain launch) picks the renderer.
memory_tour() {
    local R="$1" renderer="${2:-software}"
    if [ "$renderer" = default ]; then
        unset SDL_RENDER_DRIVER SDL_AUDIODRIVER
    else
        export SDL_RENDER_DRIVER="$renderer" SDL_AUDIODRIVER=dummy
    fi
    /usr/bin/time -v -o "$R/memory-window-time.txt" $B/melkey --no-host > "$R/memory-window-game.log" 2>&1 &
    local game=$!
    # The window the game opens is sized from the screen: the script's design
    # points (960 x 640, y upwards) are scaled to its pixels.
    local WIDTH=960 HEIGHT=640
    eval "$(xdotool search --sync --onlyvisible --name '^Melkey$' getwindowgeometry --shell | grep -E '^(WIDTH|HEIGHT)=')"
    echo "window ${WIDTH}x${HEIGHT}" > "$R/memory-window-size.txt"
    # The script's commands as xdotool's. The last key ends the game from the menu.
    {
        echo "search --sync --name ^Melkey\$"
        awk -v sx="$WIDTH" -v sy="$HEIGHT" '/^#/ || NF == 0 { next }
             $1 == "tap" { printf "mousemove --window %%1 %d %d click 1\n", $2 * sx / 960, (640 - $3) * sy / 640; next }
             $1 == "wait" { printf "sleep %s\n", $2; next }
             $1 == "press" && $2 == "back" { print "key --window %1 Escape"; next }
             { print "unknown command: " $0 > "/dev/stderr"; exit 1 }' "$R/tour.script"
        echo "key --window %1 Escape"
    } > "$R/tour.xdotool"
    xdotool "$R/tour.xdotool"
    local status=0
    wait "$game" || status=$?
    echo "game exit $status" >> "$R/memory-window-time.txt"
    vmpk > "$R/vmpk.log" 2>&1 &
    local vmpk=$!
    timeout 30 xdotool search --sync --onlyvisible --name "Virtual MIDI" > /dev/null || true
    sleep 3
    grep -E "^(VmRSS|VmHWM)" "/proc/$vmpk/status" > "$R/vmpk-idle.txt" || true
    kill "$vmpk" 2> /dev/null || true
    wait "$vmpk" 2> /dev/null || true
}

QUICK=0
case "${1:-}" in
    --on-display) QUICK="${3:-0}" on_display "$2"; exit 0 ;;
    --memory-tour) memory_tour "$2" "${3:-}"; exit 0 ;;
    --quick) QUICK=1 ;;
    "") ;;
    *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
esac
export QUICK

scripts/setup.sh bench

start=$(date +%s)
echo "== build (preset bench, Release)"
cmake --preset bench > /dev/null
cmake --build --preset bench -j "$(nproc)" --target melkey melkey_bench_game melkey_bench_first_build \
    melkey_bench_window melkey_bench_first_window melkey_bench_tour melkey_bench_tour_script melkey_bench_midi > /dev/null
R=$B/results
rm -rf "$R"
mkdir -p "$R"
{
    echo "cpus: $(nproc)"
    echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
    echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
    echo "system: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
    echo "SDL $(dpkg-query -W -f='${Version}' libsdl2-2.0-0), SDL_mixer $(dpkg-query -W -f='${Version}' libsdl2-mixer-2.0-0)"
    echo "vmpk $(dpkg-query -W -f='${Version}' vmpk)"
} > "$R/machine.txt"
$B/melkey_bench_tour_script > "$R/tour.script"

tour_pid=""
if [ "$QUICK" = 1 ]; then
    echo "== memory tour in a window of its own, alongside (5 minutes)"
    tests/desktop/run_with_xvfb.sh scripts/bench.sh --memory-tour "$R" > "$R/memory-window.out" 2>&1 &
    tour_pid=$!
fi

echo "== in-process benchmarks (Google Benchmark, headless backend, real assets)"
reps=5
[ "$QUICK" = 1 ] && reps=3
$B/melkey_bench_game --benchmark_repetitions="$reps" --benchmark_min_time=0.05 \
    --benchmark_report_aggregates_only=true --benchmark_out="$R/game-bench.json" --benchmark_out_format=json \
    > "$R/game-bench.txt" 2> "$R/game-bench.err"

echo "== first build of each lesson screen in a fresh process, headless"
builds=15
[ "$QUICK" = 1 ] && builds=8
for screen in CLambLayer CStarLayer CSheepLayer CAlphabetLayer CSpiderLayer CYouLayer CManLayer CBellsLayer \
    CDownLayer CFarmLayer; do
    for _ in $(seq "$builds"); do $B/melkey_bench_first_build "$screen"; done
done > "$R/first-build.txt"

tests/desktop/run_with_xvfb.sh scripts/bench.sh --on-display "$R" "$QUICK" > "$R/window.out" 2>&1 || {
    cat "$R/window.out"
    exit 1
}
grep "^==" "$R/window.out" || true

scripts/bench_midi.sh "$R" > "$R/instrument.out" 2>&1 || {
    cat "$R/instrument.out"
    exit 1
}
grep "^==" "$R/instrument.out" || true

echo "== memory: the same tour headless, and the assets"
/usr/bin/time -v $B/melkey_bench_tour "$R/tour.script" > "$R/memory-headless.txt" 2> "$R/memory-headless-time.txt"
du -sb assets > "$R/assets.txt"
if [ -z "$tour_pid" ]; then
    echo "== memory tour in the window (5 minutes)"
    tests/desktop/run_with_xvfb.sh scripts/bench.sh --memory-tour "$R" > "$R/memory-window.out" 2>&1
else
    wait "$tour_pid"
fi

# The summary.
worst_us() {
    awk -v p="$1" 'index($1, p) == 1 && $1 ~ /_median$/ {v = $2; if ($3 == "ms") v *= 1000; if ($3 == "ns") v /= 1000;
        if ($1 !~ /CMenuLayer|CSelectLayer|CFreePlay|CAnotherLayer/ && v > w) {w = v; n = $1}} END {printf "%.1f (%s)", w, n}' \
        "$R/game-bench.txt"
}
# /usr/bin/time and /proc count KiB: MiB, and MB in parentheses.
kb_to_mb() { awk '{printf "%.1f MiB (%.1f MB)", $1 / 1024, $1 * 1024 / 1e6}'; }
lat=$R/latency.txt
frames=$R/frames-window.txt
first_all=$(sed -n 's/^RESULT first-build headless [^ ]* \([0-9.]*\) ms.*/\1/p' "$R/first-build.txt" | median)
first_worst=$(awk '/^RESULT first-build headless/ {print $4, $5}' "$R/first-build.txt" | sort -k1,1 -k2g |
    awk '{v[$1] = v[$1] " " $2; n[$1]++} END {for (s in v) {split(substr(v[s], 2), a, " "); m = a[int((n[s] + 1) / 2)];
        if (m > w) {w = m; ws = s}} printf "%.1f (%s)", w, ws}')
first_window=$(sed -n 's/^RESULT first-build window [^ ]* \([0-9.]*\) ms.*/\1/p' "$R/first-build-window.txt" | median)
start_median=$(grep -o '"median": *[0-9.e+-]*' "$R/startup.json" | head -n1 | awk '{printf "%.1f", $2 * 1000}')
melkey_map=$(sed -n 's/.* map=\([0-9.]*\).*/\1/p' "$R/startup-melkey-window.txt" | median)
vmpk_map=$(sed -n 's/.* map=\([0-9.]*\).*/\1/p' "$R/startup-vmpk.txt" | median)
window_peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$R/memory-window-time.txt" | kb_to_mb)
headless_peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$R/memory-headless-time.txt" | kb_to_mb)
vmpk_rss=$(awk '/VmRSS/ {print $2}' "$R/vmpk-idle.txt" | kb_to_mb)
assets=$(awk '{printf "%.2f", $1 / 1e6}' "$R/assets.txt")

{
    echo
    echo "== summary (raw figures in $R)"
    cat "$R/machine.txt"
    printf '%-58s %-16s %s\n' "figure" "target" "measured"
    printf '%-58s %-16s %s / %s ms\n' "release to sound, median / p99" "10 / 15 ms" \
        "$(result "$lat" latency.release-to-sound median)" "$(result "$lat" latency.release-to-sound p99)"
    printf '%-58s %-16s %s / %s ms\n' "  release to play call, median / p99" "(< a frame)" \
        "$(result "$lat" latency.release-to-play-call median)" "$(result "$lat" latency.release-to-play-call p99)"
    printf '%-58s %-16s %s ms\n' "  play call to mixer, median" "" "$(result "$lat" latency.play-call-to-mixer median)"
    printf '%-58s %-16s %s ms\n' "  through the X server: release to sound, median" "" \
        "$(result "$R/latency-x11.txt" latency-x11.release-to-sound median)"
    printf '%-58s %-16s %s / %s ms\n' "MIDI note-on to the mixer, median / p99" "10 ms median" \
        "$(result "$R/midi.txt" midi.note-on.to-mixer median)" "$(result "$R/midi.txt" midi.note-on.to-mixer p99)"
    printf '%-58s %-16s %s / %s ms\n' "  computer key (X server) to the mixer, median / p99" "" \
        "$(result "$R/keys.txt" keys.key-down.to-mixer median)" "$(result "$R/keys.txt" keys.key-down.to-mixer p99)"
    printf '%-58s %-16s %s ms\n' "  MIDI keyboard plugged in to opened, worst" "1 s" "$(result "$R/plug.txt" midi.plug-to-open max)"
    printf '%-58s %-16s %s\n' "demonstration, worst play-call error (press after a frame)" "< 1 frame" \
        "$(grep -h '^RESULT demo.worst-play-call-error' "$R/demo.txt" | cut -d' ' -f3-)"
    printf '%-58s %-16s %s ms\n' "  worst mixer-start error" "" \
        "$(grep -h '^RESULT demo.worst-mixer-start-error' "$R/demo.txt" | cut -d' ' -f3)"
    printf '%-58s %-16s %s; first ten notes %s, last ten %s ms\n' "  drift (slope of the error)" "none" \
        "$(grep -h '^RESULT demo.drift' "$R/demo.txt" | cut -d' ' -f3-6)" \
        "$(grep -h '^RESULT demo.first-ten' "$R/demo.txt" | cut -d' ' -f3)" \
        "$(grep -h '^RESULT demo.first-ten' "$R/demo.txt" | cut -d' ' -f5)"
    printf '%-58s %-16s %s us\n' "createScene, caches warm, slowest lesson median" "1000 us" "$(worst_us CreateScene/)"
    printf '%-58s %-16s %s ms (all runs), slowest lesson %s ms\n' "first build in a fresh process, headless, median" \
        "30 ms" "$first_all" "$first_worst"
    printf '%-58s %-16s %s ms\n' "  the same in the window (Farm), median" "" "$first_window"
    printf '%-58s %-16s %s / %s ms\n' "cross-fade frame, window, CPU median / p99" "4 ms" \
        "$(result "$frames" frames.window.all-fades.cpu median)" "$(result "$frames" frames.window.all-fades.cpu p99)"
    printf '%-58s %-16s %s us\n' "cross-fade frame, headless backend, slowest median" "4000 us" "$(worst_us FadeFrame/)"
    printf '%-58s %-16s %s us\n' "  and its pixels (software renderer, no window), slowest" "4000 us" "$(worst_us FadePixels/)"
    printf '%-58s %-16s %s ms\n' "start-up to first frame (hyperfine median)" "150 ms" "$start_median"
    printf '%-58s %-16s %s ms / %s ms = %s\n' "  first frame / vmpk's first window, medians" "<= 0.5" "$start_median" \
        "$vmpk_map" "$(awk -v a="$start_median" -v b="$vmpk_map" 'BEGIN {printf "%.2f", a / b}')"
    printf '%-58s %-16s %s ms\n' "  the game's first window (same watcher as vmpk), median" "" "$melkey_map"
    printf '%-58s %-16s %s, %s\n' "peak memory, tour in the window" "50 MB" "$window_peak" \
        "$(grep -h 'game exit' "$R/memory-window-time.txt")"
    printf '%-58s %-16s %s\n' "peak memory, tour headless" "50 MB" "$headless_peak"
    printf '%-58s %-16s %s, the game peaks at %s of it\n' "vmpk idle, resident" "" "$vmpk_rss" \
        "$(awk -v a="${window_peak%% *}" -v b="${vmpk_rss%% *}" 'BEGIN {printf "%.2f", a / b}')"
    printf '%-58s %-16s %s MB\n' "shipped assets (du -sb assets)" "4 MB" "$assets"
    printf '%-58s %-16s %s us\n' "guided key press (touch down and up), slowest median" "50 us" "$(worst_us GuidedPress/)"
    echo "took $(($(date +%s) - start)) s"
} | tee "$R/summary.txt"
