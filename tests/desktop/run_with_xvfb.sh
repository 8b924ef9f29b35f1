#!/usr/bin/env bash
# Runs a command on a display of its own: starts Xvfb, which picks a free
# display number itself (-displayfd), so tests running side by side never
# share one, and stops that server (and the command, if it is still
# running) when this script ends.
set -euo pipefail
xvfb="${XVFB:-Xvfb}"
tmp="$(mktemp -d)"
# XVFB_SCREEN: another screen size (the benchmarks' largest window).
"$xvfb" -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
child=""
cleanup() {
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# Xvfb writes the number once it accepts clients.
for _ in $(seq 200); do
    if grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
display="$(head -n1 "$tmp/display")"
if [ -z "$display" ]; then
    echo "Xvfb gave no display number" >&2
    exit 1
fi
echo "Xvfb on :$display (pid $xvfb_pid)"
DISPLAY=":$display" "$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
exit "$status"
