#!/usr/bin/env bash
# The game's window on an X display (run under run_with_xvfb.sh): its
# WM_CLASS is the desktop entry's StartupWMClass and it carries the shipped
# icon (_NET_WM_ICON), so docks match the window to the entry's icon.
#   tests/desktop/window_class_check.sh PROGRAM DESKTOP_ENTRY
set -euo pipefail
program="$1"
entry="$2"
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wanted" ] || { echo "no StartupWMClass in $entry" >&2; exit 1; }
log=$(mktemp)
# The game remembers its window: in a folder of this run's, not the user's.
data=$(mktemp -d)
XDG_DATA_HOME="$data" SDL_AUDIODRIVER=dummy MELKEY_MIDI=off "$program" >"$log" 2>&1 &
game=$!
trap 'kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; rm -rf "$log" "$data"' EXIT
# A stuck start fails here rather than hanging the run.
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Melkey$' | head -1) || {
    echo "no window appeared; the game said:" >&2
    cat "$log" >&2
    exit 1
}
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$wanted\", \"$wanted\"" ] || { echo "window class: $class, not $wanted" >&2; exit 1; }
# Read whole first: grep -q leaving early would end xprop with SIGPIPE,
# which pipefail counts as a failure.
icons=$(xprop -id "$window" _NET_WM_ICON)
case "$icons" in *"Icon (128 x 128)"*) ;; *) echo "the window has no 128 x 128 icon" >&2; exit 1 ;; esac
echo "window class $wanted, with its icon"
