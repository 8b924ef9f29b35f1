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
    nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    openjdk-17-jdk-headless
    xvfb xauth x11-utils xdotool sox libsox-fmt-mp3
    # A sound server of the tests' own, with a null sink they record.
    pulseaudio pulseaudio-utils libpulse-dev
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
