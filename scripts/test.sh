#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the formatting check,
# the normal build's tests and the same tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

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
exit $status
