# A PulseAudio server of a benchmark's own (sourced, not run), as
# scripts/with_pulse_null_sink.sh starts one: a null sink "record" on a
# socket in a fresh folder, started again on the same socket as often as
# the benchmark likes. Sets `dir`, `socket`, `server` and start_server;
# PULSE_EXTRA adds modules to the server's command line.
dir="$(mktemp -d)"
export XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/state"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
socket="$dir/native"
server=""
start_server() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
        --log-target=file:"$dir/pulse.log" \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
        -L "module-null-sink sink_name=record rate=48000 channels=2 format=s16le" \
        -L "module-always-sink" ${PULSE_EXTRA:-} >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 2000); do pactl info >/dev/null 2>&1 && return 0; sleep 0.005; done
    echo "PulseAudio did not start" >&2
    return 1
}
