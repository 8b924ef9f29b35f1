#!/usr/bin/env bash
# Builds the native library the way Android builds it (SDL's libmain.so:
# jni.h alone, no desktop host, tests or Java) for this machine (with GCC,
# and with clang and LLVM's libc++ as Android's own toolchain does) and, with
# Debian's cross toolchain, for arm64, warnings as errors; the link refuses
# anything desktop-only (cmake/CheckAndroidLibrary.cmake). Then builds the
# engine's and the game's tests for arm64 and runs them under qemu-aarch64.
# Jobs: MELKEY_JOBS, or as many as there are processors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh android
jobs="${MELKEY_JOBS:-$(nproc)}"

for preset in android-shape android-shape-libcxx android-shape-arm64; do
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

echo "== arm64 tests under qemu-aarch64"
cmake --preset arm64-tests >/dev/null
cmake --build --preset arm64-tests -j "$jobs"
# Each program's cases split over the jobs (GoogleTest's shards). qemu passes
# SIGTERM on to the program it runs, which a stuck program may never act on,
# so a run past its time is killed outright: this never hangs.
status=0
for program in melkey_engine_tests melkey_game_tests melkey_song_tests; do
    logs="$(mktemp -d)"
    pids=()
    for ((shard = 0; shard < jobs; ++shard)); do
        GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$shard" \
            timeout --signal=KILL 300 qemu-aarch64 "build/arm64-tests/$program" --gtest_brief=1 \
            >"$logs/$shard.log" 2>&1 &
        pids+=($!)
    done
    failed=0
    for ((shard = 0; shard < jobs; ++shard)); do
        if ! wait "${pids[$shard]}"; then
            failed=1
            echo "-- $program, shard $shard of $jobs:"
            cat "$logs/$shard.log"
        fi
    done
    passed="$(cat "$logs"/*.log | awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }')"
    rm -rf "$logs"
    if ((failed)); then
        echo "$program: FAILED under qemu-aarch64"
        status=1
    else
        echo "$program: ${passed:-0} tests passed under qemu-aarch64"
    fi
done
exit $status
