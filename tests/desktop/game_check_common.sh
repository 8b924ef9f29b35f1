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
