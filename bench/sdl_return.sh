#!/usr/bin/env bash
# The game on SDL's own PulseAudio driver, and the server coming back:
#   bench/sdl_return.sh GAME [RUNS]
# GAME is the game's program (build/default/melkey); DISPLAY must name an X
# server (Xvfb). A PulseAudio server of this script's own with a null sink
# (as scripts/with_pulse_null_sink.sh starts it) is named only in libpulse's
# client.conf, so the game finds no socket of its own and, with
# SDL_AUDIODRIVER=pulseaudio (or DRIVER, e.g. alsa through ALSA's pulse
# plugin), plays through SDL's driver; DRIVER=own names the socket instead,
# and the game plays through our own stream. RUNS times
# (default 5) the server is killed and started again on the same socket,
# and from the new server answering (pactl info) are timed, polled every 5 ms:
# - the game: its "sound is back" line (SDL's device asks for sound steadily);
# - the peer, a plain libpulse client started at that moment (run_peer):
#   the moment the server takes its sound at the pace it plays; first RUNS
#   times alone (before the game starts), then beside the game, where it
#   joins a sink whose clock the game may have started afresh.
# RESULT lines go to stdout.
set -euo pipefail
game="$1"
runs="${2:-5}"
source "$(dirname "$0")/pulse_server.sh"
export HOME="$dir"
if [ "${DRIVER:-}" = own ]; then
    # Our own stream: the game finds the server's socket.
    export PULSE_SERVER="unix:$socket"
else
    printf 'default-server = unix:%s\nautospawn = no\n' "$socket" >"$dir/client.conf"
    export PULSE_CLIENTCONFIG="$dir/client.conf"
    unset PULSE_SERVER
fi
game_pid=""
peer=""
cleanup() {
    if [ -n "$peer" ]; then kill "$peer" 2>/dev/null || true; wait "$peer" 2>/dev/null || true; fi
    if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT
now() { date +%s.%N; }
count() { grep -c "$1" "$dir/game.log" || true; }
# The peer: a plain libpulse client (libpulse-simple through Python's
# ctypes, a 1024-byte buffer as SDL's driver asks) writing 256-frame blocks;
# writes the wall time from which ten writes in a row each came within 15 ms
# of the last (the server taking sound at the pace it plays).
run_peer() {
    rm -f "$dir/peer.steady"
    python3 - "$dir/peer.steady" <<'EOF' &
import ctypes, sys, time
lib = ctypes.CDLL("libpulse-simple.so.0")
class SampleFormat(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]
class Attr(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]
lib.pa_simple_new.restype = ctypes.c_void_p
lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                              ctypes.POINTER(SampleFormat), ctypes.c_void_p, ctypes.POINTER(Attr),
                              ctypes.POINTER(ctypes.c_int)]
lib.pa_simple_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int)]
error = ctypes.c_int(0)
unset = 0xFFFFFFFF
stream = lib.pa_simple_new(None, b"peer", 1, None, b"peer", ctypes.byref(SampleFormat(3, 48000, 2)), None,
                           ctypes.byref(Attr(unset, 1024, unset, unset, unset)), ctypes.byref(error))
if not stream:
    sys.exit("peer: no stream (%d)" % error.value)
block, times = bytes(1024), []
until = time.time() + 10
while time.time() < until:
    lib.pa_simple_write(stream, block, len(block), ctypes.byref(error))
    times.append(time.time())
    if len(times) >= 11 and all(b - a < 0.015 for a, b in zip(times[-11:-1], times[-10:])):
        open(sys.argv[1], "w").write("%.6f\n" % times[-11])
        break
EOF
    peer=$!
}

# The server killed and started again, timed to when the peer plays.
restart_and_time_peer() {
    kill -9 "$server"
    wait "$server" 2>/dev/null || true
    sleep 1
    start_server
    up=$(now)
    run_peer
}
peer_ms() {
    for _ in $(seq 2000); do [ -s "$dir/peer.steady" ] && break; sleep 0.005; done
    local at
    at=$(cat "$dir/peer.steady" 2>/dev/null || echo "")
    kill "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
    peer=""
    awk -v a="$up" -v p="$at" 'BEGIN { print p == "" ? "never" : sprintf("%.0f", 1000 * (p - a)) }'
}

start_server
# First the peer alone on each new server (no game beside it to restart the
# sink's clock): what a plain client meets.
for run in $(seq "$runs"); do
    restart_and_time_peer
    echo "RESULT alone run=$run peer_ms=$(peer_ms)"
done
if [ "${DRIVER:-}" = own ]; then
    # --verbose: the restart of a held sink is a Debug line.
    "$game" --verbose >"$dir/game.log" 2>&1 &
else
    SDL_AUDIODRIVER="${DRIVER:-pulseaudio}" "$game" >"$dir/game.log" 2>&1 &
fi
game_pid=$!
for _ in $(seq 2000); do [ "$(count 'audio at')" -ge 1 ] && break; sleep 0.005; done
sleep 5
grep "audio at" "$dir/game.log" | sed 's/^/RESULT started: /'
for run in $(seq "$runs"); do
    before=$(count "sound is back")
    held_before=$(count 'stream is held: the sink')
    restart_and_time_peer
    back=""
    for _ in $(seq 2000); do
        if [ "$(count 'sound is back')" -gt "$before" ]; then back=$(now); break; fi
        sleep 0.005
    done
    # Our own stream says it is back when the server takes it, before the
    # sink asks for sound; a held one is played once the sink's clock is
    # restarted, a moment later.
    if [ "${DRIVER:-}" = own ] && [ -n "$back" ]; then
        for _ in $(seq 200); do
            if [ "$(count 'stream is held: the sink')" -gt "$held_before" ]; then back=$(now); break; fi
            sleep 0.005
        done
    fi
    game_ms=$(awk -v a="$up" -v b="$back" 'BEGIN { print b == "" ? "never" : sprintf("%.0f", 1000 * (b - a)) }')
    echo "RESULT back run=$run game_ms=$game_ms peer_ms=$(peer_ms)"
    sleep 3
done
echo "RESULT lines_lost=$(count 'went away') lines_back=$(count 'sound is back')"
uptime | sed 's/^/RESULT load: /'
