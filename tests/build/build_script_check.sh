#!/usr/bin/env bash
# scripts/build.sh with a CMake that fails to configure, as it does when a
# package is missing: CMake's own lines (stdout and stderr) reach the user,
# the build is not attempted and the exit status says it failed.
#   tests/build/build_script_check.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/melkey-buildsh-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
if [ "$1" = --build ]; then echo "built anyway" >"$FAKE_CMAKE_BUILT"; exit 0; fi
echo "-- Checking for modules 'sdl2;SDL2_image;SDL2_mixer;SDL2_ttf'"
echo "--   No package 'SDL2_ttf' found"
echo "CMake Error at /usr/share/cmake-3.25/Modules/FindPkgConfig.cmake:607 (message):" >&2
echo "  A required package was not found" >&2
exit 1
FAKE
chmod +x "$work/bin/cmake"
status=0
FAKE_CMAKE_BUILT="$work/built" PATH="$work/bin:$PATH" "$source_dir/scripts/build.sh" play >"$work/out" 2>&1 || status=$?
fail() {
    echo "FAIL: $1; scripts/build.sh printed:" >&2
    cat "$work/out" >&2
    exit 1
}
((status != 0)) || fail "exit status 0 after a failed configure"
[ ! -e "$work/built" ] || fail "it built after a failed configure"
for line in "No package 'SDL2_ttf' found" "A required package was not found"; do
    grep -qF "$line" "$work/out" || fail "CMake's line \"$line\" is not shown"
done
echo "a failed configure shows CMake's lines and stops"
