#!/usr/bin/env bash
# The game remembers a parent's choices and its window between runs (run
# under run_with_xvfb.sh: a bare X server, no window manager), in
# $XDG_DATA_HOME/melkey/settings.txt:
#   tests/desktop/settings_window_check.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/game_check_common.sh"
game_env=(SDL_AUDIODRIVER=dummy)
geometry() { xdotool getwindowgeometry --shell "$window" | tr '\n' ' '; }
# Waits until the X server has the window at that place and size.
wait_for_geometry() {
    local want="X=$1 Y=$2 WIDTH=$3 HEIGHT=$4"
    for _ in $(seq 100); do
        case " $(geometry)" in *" $want "*) return 0 ;; esac
        sleep 0.05
    done
    fail "window at $(geometry), not $want"
}
has() { grep -qx "$1" "$settings" || fail "settings lack $1"; }

# 0. --fullscreen fills the screen with no window manager to ask.
start --fullscreen
wait_for_geometry 0 0 1280 1024
stop
has "fullscreen=true"
rm "$settings"

# 1. --volume is used and remembered at once; keys change it; the window's
#    place and size are remembered when the game ends.
start --volume 30
grep -q "I/audio: volume 30 (the command line)" "$log" || fail "no volume line"
has "volume=30"
xdotool windowsize "$window" 900 600 windowmove "$window" 40 50
wait_for_geometry 40 50 900 600
xdotool mousemove 300 300 key minus key m
for _ in $(seq 100); do grep -q "volume 20, muted" "$log" && break; sleep 0.05; done
sleep 0.3
stop
has "volume=20"
has "mute=true"
has "window_x=40"
has "window_y=50"
has "window_width=900"
has "window_height=600"
has "fullscreen=false"

# 2. The next run opens there, muted; F11 fills the screen and that is
#    remembered, with the window's own place kept for later.
start
grep -q "I/audio: volume 20, muted (the settings file)" "$log" || fail "the remembered volume was not used"
wait_for_geometry 40 50 900 600
xdotool mousemove 300 300 key F11
wait_for_geometry 0 0 1280 1024
stop
has "fullscreen=true"
has "window_width=900"

# 3. It starts filling the screen; --volume wins over the file.
start --volume 70
wait_for_geometry 0 0 1280 1024
has "volume=70"
has "mute=true"
stop

# 4. A place off every display falls back to the first window's rule
#    (1023 x 682 on 1280 x 1024, centred).
printf 'window_x=50000\nwindow_y=50\nwindow_width=900\nwindow_height=600\n' >"$settings"
start
wait_for_geometry 128 171 1023 682
stop

# 5. A damaged file: one line, the defaults, and a good file written at the end.
head -c 3000 /dev/urandom >"$settings"
start
[ "$(grep -c "settings \"$settings\" ignored" "$log")" = 1 ] || fail "not one line for the damaged file"
wait_for_geometry 128 171 1023 682
stop
has "window_width=1023"
grep -q "^window_x=" "$settings" || fail "no good file written"
echo "settings remembered and read back"
