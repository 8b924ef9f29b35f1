#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the formatting check,
# the normal build's tests, the same tests under the sanitizers, and the
# native library in Android's shape for this machine and for arm64 with the
# arm64 tests under qemu (scripts/android_shape.sh), and the web build played
# in headless chromium (tests/web/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything the run needs, the Android shape's packages included, is
# installed here, so root (or sudo's password) is asked for at the start
# and never again later in the run.
scripts/setup.sh test android

echo "== formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find engine game tests bench -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== layers"
scripts/check_layers.sh

status=0
for preset in default asan; do
    echo "== build and test: $preset"
    scripts/build.sh "$preset"
    ctest --preset "$preset" || status=1
done
echo "== the Android shape: x86-64 and arm64"
scripts/android_shape.sh || status=1
echo "== the web build"
tests/web/run.sh || status=1
exit $status
