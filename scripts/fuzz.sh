#!/usr/bin/env bash
# Fuzzes what the game reads from outside (layout files, pictures, sounds,
# scripts) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 60; TARGETs are layout, picture, sound and
# script (default: all four, one after another). Each target works on its own
# corpus in build/fuzz/corpus/<target>, seeded from the game's assets, the test
# data, the tour script, fuzz/seeds/<target> and the saved findings; the corpus
# grows from run to run.
# A crash, leak, timeout or out-of-memory input is copied into
# fuzz/regressions/<target>/ (the melkey_fuzz_regressions test replays it in
# every build) and the script exits non-zero once every target has run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
    echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [layout|picture|sound|script ...]" >&2
    exit 2
fi
shift || true
targets=("$@")
((${#targets[@]})) || targets=(layout picture sound script)
for t in "${targets[@]}"; do
    case "$t" in
        layout | picture | sound | script) ;;
        *) echo "unknown target: $t (layout, picture, sound or script)" >&2; exit 2 ;;
    esac
done

# What the normal build needs, then clang with its libFuzzer runtime.
scripts/setup.sh fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work="build/fuzz"
# The fuzzers' scratch asset roots go here, not into /tmp; a crashed fuzzer
# cannot remove its own.
export TMPDIR="$PWD/$work/tmp/$$"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
# Leaks are findings too; a sanitizer report must end the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds of one target, one path a line: the game's own files, the test data,
# hand-written inputs and every saved finding.
seeds() {
    case "$1" in
        layout) find assets -type f -name '*.ExportJson' 2>/dev/null ;;
        picture)
            find assets -type f \( -name '*.png' -o -name '*.jpg' \) 2>/dev/null
            find tests/data/pictures -type f 2>/dev/null
            ;;
        sound)
            find assets/sounds -type f -name '*.mp3' 2>/dev/null
            find tests/data/sounds -type f 2>/dev/null
            ;;
        script) find game/app -type f -name '*.script' 2>/dev/null ;;
    esac
    find "fuzz/seeds/$1" "fuzz/regressions/$1" -type f ! -name '.*' 2>/dev/null
}

# The longest input libFuzzer makes (and seed it takes); within the caps of
# fuzz/FuzzEntries.h.
max_len() {
    case "$1" in
        layout) echo 16384 ;;
        picture) echo 262144 ;;
        sound) echo 524288 ;;
        script) echo 65536 ;;
    esac
}

# Runs one input through a target the way the fuzzing run did; false when it
# fails (a crash, a sanitizer report, a leak, a timeout).
fails_alone() {
    ! "$work/melkey_fuzz_$1" -rss_limit_mb=2048 -timeout=10 "$2" >/dev/null 2>&1
}

stat_of() { sed -n "s/^stat::$2: *//p" "$1" | tail -n 1; }

status=0
summary=()
for t in "${targets[@]}"; do
    corpus="$work/corpus/$t"
    artifacts="$work/artifacts/$t"
    log="$work/logs/$t.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")" "fuzz/regressions/$t"
    limit=$(max_len "$t")
    # Seeds are named by their content, so reseeding adds nothing twice.
    while IFS= read -r seed; do
        size=$(stat -c %s "$seed")
        ((size <= limit)) || continue
        cp -n "$seed" "$corpus/$(sha1sum "$seed" | cut -c1-40)"
    done < <(seeds "$t")
    marker="$work/logs/$t.start"
    touch "$marker"

    dict=()
    [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
    echo "== fuzzing $t for ${seconds}s (corpus: $(find "$corpus" -type f | wc -l) inputs)"
    start=$(date +%s)
    rc=0
    # The decoders' own chatter (libpng, mpg123) is muted; libFuzzer's and
    # the sanitizers' reports still reach the log.
    "$work/melkey_fuzz_$t" "$corpus" "${dict[@]}" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len="$limit" \
        -artifact_prefix="$artifacts/" -print_final_stats=1 -close_fd_mask=3 >"$log" 2>&1 || rc=$?
    elapsed=$(($(date +%s) - start))

    runs=$(stat_of "$log" number_of_executed_units)
    speed=$(stat_of "$log" average_exec_per_sec)
    found=0
    while IFS= read -r artifact; do
        [ -n "$artifact" ] || continue
        found=$((found + 1))
        keep="$artifact"
        if ! fails_alone "$t" "$artifact"; then
            # A report at exit (a leak) names the last input run, not the one
            # that caused it: look for it among the inputs this run added.
            keep=""
            while IFS= read -r unit; do
                if fails_alone "$t" "$unit"; then keep="$unit"; break; fi
            done < <(find "$corpus" -type f -newer "$marker")
        fi
        if [ -n "$keep" ]; then
            # Named like libFuzzer names them: the kind, then the content's hash.
            base=$(basename "$artifact")
            saved="fuzz/regressions/$t/${base%%-*}-$(sha1sum "$keep" | cut -c1-40)"
            cp "$keep" "$saved"
            echo "   finding: $artifact -> $saved"
        else
            echo "   finding: $artifact does not fail on its own; see $log"
        fi
    done < <(find "$artifacts" -type f -newer "$marker")
    if ((rc != 0 && found == 0)); then
        # libFuzzer stopped without leaving an input: show why.
        tail -n 30 "$log"
        found=1
    fi
    ((found == 0)) || status=1
    # libFuzzer only ever adds files; keep the smallest set that covers as much.
    if ((found == 0)); then
        rm -rf "$corpus.min"
        mkdir -p "$corpus.min"
        if "$work/melkey_fuzz_$t" -merge=1 -rss_limit_mb=2048 -timeout=10 -max_len="$limit" -close_fd_mask=3 \
            "$corpus.min" "$corpus" >"$work/logs/$t.merge.log" 2>&1; then
            rm -rf "$corpus" && mv "$corpus.min" "$corpus"
        else
            rm -rf "$corpus.min"
        fi
    fi
    size=$(find "$corpus" -type f | wc -l)
    line="$t: ${runs:-?} runs in ${elapsed}s, ${speed:-?} exec/s, corpus $size, findings $found (log: $log)"
    echo "   $line"
    summary+=("$line")
done

echo "== summary"
printf '   %s\n' "${summary[@]}"
exit $status
