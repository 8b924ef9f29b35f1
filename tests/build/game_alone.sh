#!/usr/bin/env bash
# The players' build on its own: configured with tests, benchmarks, fuzzers
# and Java switched off and the developers' packages hidden from CMake, so a
# find_package or include that only developers need fails here. Builds into
# BUILD_DIR (kept: the install and package checks use it) and checks that
# only the game was built and that it plays its tour.
#   tests/build/game_alone.sh SOURCE_DIR BUILD_DIR [CMAKE_OPTION...]
# With -DMELKEY_MIDI=OFF it also checks that the game itself links neither
# RtMidi nor JACK (SDL_mixer's own synthesizer may still bring JACK along).
set -euo pipefail
source_dir="$1"
build_dir="$2"
shift 2
rm -rf "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" \
    -DMELKEY_BUILD_TESTS=OFF -DMELKEY_BUILD_BENCH=OFF -DMELKEY_JVM_TESTS=OFF -DMELKEY_FUZZ=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON -DCMAKE_DISABLE_FIND_PACKAGE_JNI=ON >/dev/null
cmake --build "$build_dir" -j "${MELKEY_JOBS:-4}" >"$build_dir/build.log" 2>&1 || { cat "$build_dir/build.log"; exit 1; }

# Nothing but the game and the libraries it is made of.
built=$(grep -o 'Built target [A-Za-z0-9_]*' "$build_dir/build.log" | sort -u | cut -d' ' -f3)
echo "built: $(echo $built)"
for target in $built; do
    case "$target" in
        *test* | *bench* | *fuzz* | *monkey* | *soak* | *java* | *jar* | *class*)
            echo "the players' build built $target" >&2
            exit 1
            ;;
    esac
done
echo "$built" | grep -qx melkey || { echo "the game was not built" >&2; exit 1; }
for option in "$@"; do
    if [ "$option" = "-DMELKEY_MIDI=OFF" ] && readelf -d "$build_dir/melkey" | grep NEEDED | grep -E 'librtmidi|libjack'; then
        echo "the game built without MIDI links a MIDI library" >&2
        exit 1
    fi
done

out="$build_dir/tour"
rm -rf "$out"
env -u DISPLAY -u WAYLAND_DISPLAY "$build_dir/melkey" --headless --out "$out"
test -s "$out/01-main-menu.png"
test -s "$out/sound.wav"
