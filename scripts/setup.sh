#!/usr/bin/env bash
# Installs the Debian packages of the named lists, only those missing:
#   scripts/setup.sh LIST...
#   play   what building and playing the game needs
#   test   play, and what the tests, the formatting check and the
#          JVM-backed host tests need
#   bench  test, and what the benchmarks measure with (vmpk, hyperfine)
#   fuzz   test, and clang with its libFuzzer runtime
#   assets what tools/make_assets.sh draws, renders and checks with
# apt-get runs as root (through sudo when the user is not root).
set -euo pipefail

play=(
    build-essential cmake pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
    # JACK 2's headers serve SDL_mixer's fluidsynth as well as JACK 1's do,
    # and unlike those they stay when a JACK 2 program such as vmpk comes.
    libjack-jackd2-dev
    nlohmann-json3-dev
)
test=(
    "${play[@]}"
    clang-format libgtest-dev libgmock-dev libbenchmark-dev
    openjdk-17-jdk-headless
    xvfb xauth x11-utils xdotool sox libsox-fmt-mp3
    # The install and package checks: the desktop entry, the metainfo, the
    # .deb, and the icons' sizes.
    desktop-file-utils appstream lintian file
)
bench=("${test[@]}" hyperfine vmpk time libx11-dev)
fuzz=("${test[@]}" clang clang-14 libclang-rt-14-dev)
assets=(
    fluidsynth fluid-soundfont-gm sox libsox-fmt-mp3 lame mpg123
    python3 python3-pil python3-numpy python3-fonttools
    fonts-liberation2 fonts-comic-neue fonts-cherrybomb
)

if (($# == 0)); then
    echo "usage: scripts/setup.sh play|test|bench|fuzz|assets ..." >&2
    exit 2
fi
packages=()
for list in "$@"; do
    case "$list" in
        play) packages+=("${play[@]}") ;;
        test) packages+=("${test[@]}") ;;
        bench) packages+=("${bench[@]}") ;;
        fuzz) packages+=("${fuzz[@]}") ;;
        assets) packages+=("${assets[@]}") ;;
        *) echo "unknown package list: $list (play, test, bench, fuzz or assets)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
