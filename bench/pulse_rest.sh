#!/usr/bin/env bash
# The game at rest beside a PulseAudio server, and the server coming back:
#   bench/pulse_rest.sh GAME [SECONDS] [RUNS]
# GAME is the game's program (build/default/melkey); DISPLAY must name an X
# server (Xvfb). A PulseAudio server of this script's own with a null sink
# (as scripts/with_pulse_null_sink.sh starts it) serves the game:
# 1. rest: the game on its main menu, 10 s to settle, then the CPU time of
#    the game and of the server over SECONDS (default 30), from
#    /proc/PID/stat, as a share of one core;
# 2. back: RUNS times (default 5) the server is killed and started again on
#    the same socket; the time from the new server answering (pactl info) to
#    the game's stream on it (pactl list sink-inputs), polled every 5 ms.
# GAME "none" measures the server alone (what any program meets); GAME
# "vmpk" measures vmpk (the peer) and the server the same way, from 10 s
# after it starts, without the returns. PULSE_EXTRA
# adds modules to the server's command line, e.g. "-L module-suspend-on-idle"
# as a desktop's default configuration loads it.
# RESULT lines go to stdout.
set -euo pipefail
game="$1"
seconds="${2:-30}"
runs="${3:-5}"
source "$(dirname "$0")/pulse_server.sh"
export HOME="${HOME:-$dir}" PULSE_SERVER="unix:$socket"
game_pid=""
cleanup() {
    if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now() { date +%s.%N; }

start_server
if [ "$game" = none ]; then
    sleep infinity &
elif [ "$game" = vmpk ]; then
    vmpk > "$dir/game.log" 2>&1 &
else
    "$game" > "$dir/game.log" 2>&1 &
fi
game_pid=$!
sleep 10
g0=$(ticks "$game_pid"); s0=$(ticks "$server"); t0=$(now)
sleep "$seconds"
g1=$(ticks "$game_pid"); s1=$(ticks "$server"); t1=$(now)
hz=$(getconf CLK_TCK)
awk -v g="$((g1 - g0))" -v s="$((s1 - s0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
    t = t1 - t0
    printf "RESULT rest seconds=%.1f game=%.3f%% server=%.3f%% together=%.3f%%\n", t, 100 * g / hz / t, 100 * s / hz / t, 100 * (g + s) / hz / t
}'
corked=$(pactl list sink-inputs | grep -c "Corked: yes" || true)
echo "RESULT rest corked_streams=$corked"
streams=$(pactl list short sink-inputs | wc -l)
echo "RESULT rest streams=$streams"
pactl list sinks | grep -m1 "Latency:" | sed 's/^[[:space:]]*/RESULT rest sink /'
[ "$game" = none ] || [ "$game" = vmpk ] && exit 0

for run in $(seq "$runs"); do
    kill -9 "$server"
    wait "$server" 2> /dev/null || true
    sleep 1
    start_server
    up=$(now)
    back=""
    for _ in $(seq 2000); do
        if pactl list sink-inputs short 2> /dev/null | grep -q protocol-native; then back=$(now); break; fi
        sleep 0.005
    done
    if [ -z "$back" ]; then
        echo "RESULT back run=$run never"
    else
        awk -v a="$up" -v b="$back" -v r="$run" 'BEGIN { printf "RESULT back run=%d ms=%.1f\n", r, 1000 * (b - a) }'
    fi
    sleep 2
done
grep -c "the sound server went away" "$dir/game.log" | sed 's/^/RESULT lines_lost=/'
grep -c "sound is back" "$dir/game.log" | sed 's/^/RESULT lines_back=/'
