#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, only
# those that are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format
    libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
    # JACK 2's headers serve SDL_mixer's fluidsynth as well as JACK 1's do,
    # and unlike those they stay when a JACK 2 program such as vmpk comes.
    libjack-jackd2-dev
    # MIDI keyboards come in through RtMidi; the MIDI tests and benchmark
    # run a JACK server with its dummy backend.
    librtmidi-dev jackd2
    nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    openjdk-17-jdk-headless
    xvfb xauth x11-utils xdotool sox libsox-fmt-mp3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
