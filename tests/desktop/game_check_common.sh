# What the shell checks that run the real game share (sourced, not run): a
# data folder of their own for its settings, its log, the game stopped and
# the folder removed however the check ends, and a failure that shows what
# the game said and what it kept. Sets `program` from the first argument.
program="$1"
data=$(mktemp -d)
log="$data/log"
settings="$data/melkey/settings.txt"
game=""
cleanup() {
    if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; fi
    rm -rf "$data"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "the game said:" >&2
    cat "$log" >&2 || true
    echo "settings:" >&2
    cat "$settings" >&2 || true
    exit 1
}
# Starts the game with the given flags and waits for its window; a check
# sets `game_env` (VAR=value words) for what it needs of the sound first.
game_env=()
start() {
    env XDG_DATA_HOME="$data" MELKEY_MIDI=off "${game_env[@]}" "$program" --no-host "$@" >"$log" 2>&1 &
    game=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Melkey$' | head -1) || fail "no window appeared"
}
# Ends it as closing the window would (SDL turns SIGTERM into a quit).
stop() {
    kill -TERM "$game"
    wait "$game" || fail "the game did not end well"
    game=""
}
