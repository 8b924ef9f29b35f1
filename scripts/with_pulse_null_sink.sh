#!/usr/bin/env bash
# Runs a command against a PulseAudio server of its own with one null sink
# (48 kHz stereo 16-bit, named "record", the default sink), so sound can be
# recorded from "record.monitor" in real time with no sound card. The server
# lives in a fresh runtime folder with its own native socket, so it never
# meets another server on the machine; PULSE_SERVER points the command at it.
# The server is stopped when this script ends; if it does not start within
# 10 s the script fails.
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
dir="$(mktemp -d)"
export XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/state" HOME="${HOME:-$dir}"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
socket="$dir/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=yes --high-priority=yes --use-pid-file=no --disable-shm=yes \
    --log-target=file:"$dir/pulse.log" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=record rate=48000 channels=2 format=s16le" \
    -L "module-always-sink" >/dev/null 2>&1 &
server=$!
child=""
cleanup() {
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
    kill "$server" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
export PULSE_SERVER="unix:$socket"
for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$server" 2>/dev/null; then
        echo "PulseAudio did not start:" >&2
        cat "$dir/pulse.log" >&2 || true
        exit 1
    fi
    sleep 0.1
done
if ! pactl set-default-sink record >/dev/null 2>&1; then
    echo "PulseAudio did not answer within 10 s:" >&2
    cat "$dir/pulse.log" >&2 || true
    exit 1
fi
"$@" &
child=$!
set +e
wait "$child"
status=$?
child=""
exit "$status"
