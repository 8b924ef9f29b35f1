#!/usr/bin/env bash
# The game itself listening (run under run_with_pulse.sh: Xvfb and a
# PulseAudio server of its own, whose null sink's monitor is the default
# capture device): --listen switches it on for one run, L on and off with
# one log line each time, and the L key's choice is remembered in
# $XDG_DATA_HOME/melkey/settings.txt as "listen"; a device that is not there
# is one line and the game plays on.
#   tests/desktop/listen_program_check.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/game_check_common.sh"
game_env=(SDL_AUDIODRIVER=pulseaudio SDL_AUDIO_INCLUDE_MONITORS=1)
# Waits for the log to hold that line this many times.
wait_for_lines() {
    for _ in $(seq 200); do
        [ "$(grep -c -- "$1" "$log" || true)" -ge "$2" ] && return 0
        sleep 0.05
    done
    fail "no $2 line(s) matching: $1"
}
lines() { grep -c -- "$1" "$log" || true; }
has() { grep -qx "$1" "$settings" || fail "settings lack $1"; }
on="I/listen: listening to .* (L stops)"
off="I/listen: not listening (L listens again)"

# 1. --listen listens for this run; L stops it, and that is remembered.
start --listen
wait_for_lines "$on" 1
xdotool mousemove 300 300 key l
wait_for_lines "$off" 1
[ "$(lines "$on")" -eq 1 ] || fail "more than one listening line"
has "listen=false"
stop

# 2. Not asked for: no listening; L listens, and that is remembered.
start
sleep 1
[ "$(lines "I/listen:")" -eq 0 ] || fail "listening without being asked"
xdotool mousemove 300 300 key l
wait_for_lines "$on" 1
has "listen=true"
stop

# 3. The remembered choice listens; L twice stops and starts again.
start
wait_for_lines "$on" 1
xdotool mousemove 300 300 key l
wait_for_lines "$off" 1
has "listen=false"
xdotool key l
wait_for_lines "$on" 2
has "listen=true"
stop

# 4. A device that is not there is one line; the game plays on.
rm "$settings"
start --listen --listen-device "no such microphone"
wait_for_lines 'W/listen: no capture device "no such microphone"' 1
[ "$(lines "$on")" -eq 0 ] || fail "listening to another device"
kill -0 "$game" || fail "the game ended"
stop
echo "listening switched by --listen and L, and remembered"
