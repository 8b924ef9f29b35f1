#!/usr/bin/env bash
# The game on an X display (run under run_with_xvfb.sh) with SDL's ALSA
# driver on a machine without a sound card: its standard error holds only
# the game's own log lines (a level tag such as "W/" first), none of
# ALSA's own messages.
#   tests/desktop/quiet_alsa_check.sh PROGRAM
set -euo pipefail
program="$1"
if [ -e /dev/snd ]; then
    echo "this machine has a sound card: ALSA would not fail here"
    exit 0
fi
err=$(mktemp)
data=$(mktemp -d)
XDG_DATA_HOME="$data" SDL_AUDIODRIVER=alsa MELKEY_MIDI=off "$program" >/dev/null 2>"$err" &
game=$!
trap 'kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; rm -rf "$err" "$data"' EXIT
timeout 60 xdotool search --sync --onlyvisible --name '^Melkey$' >/dev/null || {
    echo "no window appeared; the game said:" >&2
    cat "$err" >&2
    exit 1
}
# The sound's outcome is logged before the window shows; a moment more for
# anything a library might write late.
sleep 1
kill "$game"
wait "$game" 2>/dev/null || true
grep -q 'without sound' "$err" || { echo "no line about the missing sound:" >&2; cat "$err" >&2; exit 1; }
if grep -v '^[A-Z]/' "$err" >&2; then
    echo "lines above on stderr are not the game's own" >&2
    exit 1
fi
echo "stderr holds only the game's own lines ($(wc -l <"$err"))"
