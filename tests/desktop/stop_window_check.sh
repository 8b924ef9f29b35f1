#!/usr/bin/env bash
# A plain window game (no script) ended by a signal quits as a closed window
# does: exit status 0 and its window's place saved. SIGHUP (the terminal it
# was started from closed) ends it as SIGINT and SIGTERM do. Run under
# run_with_xvfb.sh:
#   tests/desktop/stop_window_check.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/game_check_common.sh"
# Signal, and the window's place before it: a new place each, so the saved
# place is this run's.
cases=("TERM 40" "INT 60" "HUP 80")
for case in "${cases[@]}"; do
    read -r signal x <<<"$case"
    rm -f "$settings"
    # A shell starts background jobs with SIGINT ignored: the game gets it
    # as a terminal would give it.
    XDG_DATA_HOME="$data" SDL_AUDIODRIVER=dummy MELKEY_MIDI=off env --default-signal=INT "$program" --no-host \
        >"$log" 2>&1 &
    game=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Melkey$' | head -1) || fail "SIG$signal: no window appeared"
    xdotool windowmove "$window" "$x" 50
    for _ in $(seq 100); do
        xdotool getwindowgeometry --shell "$window" | grep -qx "X=$x" && break
        sleep 0.05
    done
    kill -"$signal" "$game"
    status=0
    wait "$game" || status=$?
    game=""
    [ "$status" = 0 ] || fail "SIG$signal: the game ended with status $status, not 0"
    grep -qx "window_x=$x" "$settings" || fail "SIG$signal: the window's place was not saved"
    echo "SIG$signal: quit, status 0, window_x=$x saved"
done
