#!/usr/bin/env bash
# Why a new stream waits about 2 s on a freshly started test server, and
# that a restart of the sink's clock ends the wait:
#   bench/pulse_held.sh PROBE [RUNS] [WAIT]
# PROBE is melkey_bench_pulse_held. For each run, each buffer (ours, SDL's)
# and each mode (wait, restart), a new server of this script's own (a null
# sink, as bench/pulse_server.sh starts it) is started, WAIT seconds pass
# (default 0; past 5 with PULSE_EXTRA="-L module-suspend-on-idle" the sink
# is suspended when the stream comes), and the probe times its stream.
set -euo pipefail
probe="$1"
runs="${2:-3}"
wait_s="${3:-0}"
source "$(dirname "$0")/pulse_server.sh"
export PULSE_SERVER="unix:$socket"
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT
for run in $(seq "$runs"); do
    for attrs in ours sdl; do
        for mode in wait restart; do
            start_server
            sleep "$wait_s"
            "$probe" "$attrs" "$mode" | sed "s/^RESULT /RESULT run=$run /"
            kill "$server"
            wait "$server" 2>/dev/null || true
            server=""
        done
    done
done
uptime | sed 's/^/RESULT load: /'
