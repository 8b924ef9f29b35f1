#!/usr/bin/env bash
# The game on an X display (run under run_with_xvfb.sh) with SDL's ALSA
# driver on a machine without a sound card: its standard error holds only
# the game's own log lines (a level tag such as "W/" first), none of
# ALSA's own messages, and the one line a parent reads about the sound.
#   tests/desktop/quiet_alsa_check.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/game_check_common.sh"
if [ -e /dev/snd ]; then
    echo "this machine has a sound card: ALSA would not fail here"
    exit 0
fi
XDG_DATA_HOME="$data" SDL_AUDIODRIVER=alsa MELKEY_MIDI=off "$program" --no-host >/dev/null 2>"$log" &
game=$!
timeout 60 xdotool search --sync --onlyvisible --name '^Melkey$' >/dev/null || fail "no window appeared"
# The sound's outcome is logged after the first frame; a moment more for
# anything a library might write late.
for _ in $(seq 100); do grep -q 'without sound' "$log" && break; sleep 0.05; done
sleep 1
kill "$game"
wait "$game" || fail "the game did not end well"
game=""
line="no sound: no sound server or sound card was found; the game goes on without sound"
[ "$(grep -c "$line" "$log")" = 1 ] || fail "not one line \"$line\""
if grep -v '^[A-Z]/' "$log" >&2; then
    fail "the lines above on the standard error are not the game's own"
fi
echo "the standard error holds only the game's own lines ($(wc -l <"$log"))"
