#!/usr/bin/env bash
# Installs the Debian packages of the named lists, only those missing:
#   scripts/setup.sh LIST...
#   play   what building and playing the game needs
#   test   play, and what the tests, the formatting check and the
#          JVM-backed host tests need
#   bench  test, and what the benchmarks measure with (vmpk, hyperfine)
#   fuzz   test, and clang with its libFuzzer runtime
#   assets what tools/make_assets.sh draws, renders and checks with
#   android  play, a JDK's jni.h, and Debian's arm64 cross toolchain with
#          the :arm64 libraries and GoogleTest (adds the arm64 architecture
#          to dpkg) and qemu-user to run the tests it builds
# apt-get runs as root (through sudo when the user is not root).
set -euo pipefail

play=(
    build-essential cmake pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
    # JACK 2's headers serve SDL_mixer's fluidsynth as well as JACK 1's do,
    # and unlike those they stay when a JACK 2 program such as vmpk comes.
    libjack-jackd2-dev
    # MIDI keyboards come in through RtMidi.
    librtmidi-dev
    nlohmann-json3-dev
    # Listening to a piano through the microphone: aubio's pitch and onsets.
    libaubio-dev
)
test=(
    "${play[@]}"
    clang-format libgtest-dev libgmock-dev libbenchmark-dev
    openjdk-17-jdk-headless
    xvfb xauth x11-utils xdotool sox libsox-fmt-mp3
    # The MIDI tests and benchmark run a JACK server with its dummy backend.
    jackd2
    # A sound server of the tests' own, with a null sink they record.
    pulseaudio pulseaudio-utils libpulse-dev
    # The listening tests: a real piano's recordings from npm's registry,
    # speech from espeak-ng.
    npm espeak-ng
    # The install and package checks: the desktop entry, the metainfo, the
    # .deb, and the icons' sizes.
    desktop-file-utils appstream lintian file
)
bench=("${test[@]}" hyperfine vmpk time libx11-dev pulseaudio pulseaudio-utils)
fuzz=("${test[@]}" clang clang-14 libclang-rt-14-dev)
assets=(
    fluidsynth fluid-soundfont-gm sox libsox-fmt-mp3 lame mpg123
    python3 python3-pil python3-numpy python3-fonttools
    fonts-liberation2 fonts-comic-neue fonts-cherrybomb
)

android=(
    "${play[@]}" openjdk-17-jdk-headless
    crossbuild-essential-arm64 qemu-user
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libsdl2-mixer-dev:arm64 libsdl2-ttf-dev:arm64
    libgtest-dev:arm64 libgmock-dev:arm64
)

if (($# == 0)); then
    echo "usage: scripts/setup.sh play|test|bench|fuzz|assets|android ..." >&2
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
        android) packages+=("${android[@]}") ;;
        *) echo "unknown package list: $list (play, test, bench, fuzz, assets or android)" >&2; exit 2 ;;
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
    # Another architecture's packages come only once dpkg knows it.
    for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
    done
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
