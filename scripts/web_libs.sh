#!/usr/bin/env bash
# Builds SDL2, SDL2_image, SDL2_mixer, SDL2_ttf and FreeType for WebAssembly
# with Debian's emscripten, from Debian's own source packages, once, into
#   ${MELKEY_WEB_LIBS:-~/.cache/melkey/web-libs}/<versions>/prefix
# and prints that prefix. The sources come through an apt configuration of
# this script's own (its own sources list with the deb-src lines of the
# archive the machine already uses, its own state and cache folders), so the
# machine's apt set-up is left as it was. Nothing comes from anywhere else:
# no emscripten ports, no vendored copies.
set -euo pipefail

root="${MELKEY_WEB_LIBS:-$HOME/.cache/melkey/web-libs}"
jobs="${MELKEY_JOBS:-$(nproc)}"
# Debian's emcc loads acorn and friends from Debian's node modules, which a
# node from elsewhere does not search.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Raised when the way the libraries are built changes, so old caches are not reused.
recipe=1

apt_dir="$root/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"

# The machine's own Debian entries, each turned into its source twin. Only
# stanzas signed by Debian's archive key (or by the default keys) are kept,
# so a third-party repository without sources does not break the update.
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /Types:[^\n]*deb/ && (!/Signed-By:/ || /debian-archive-keyring/) {
                 gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
} >"$apt_dir/sources.list.d/debian.sources"
{
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)$/deb-src \1/p' "$f"
    done
} >"$apt_dir/sources.list"

apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
)

# The source lists are fetched again at most once a day.
stamp="$apt_dir/state/updated"
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
    apt-get "${apt_opts[@]}" -qq update >&2
    touch "$stamp"
fi

packages=(freetype libsdl2 libsdl2-image libsdl2-mixer libsdl2-ttf)
declare -A version
key=""
for p in "${packages[@]}"; do
    v="$(apt-cache "${apt_opts[@]}" showsrc "$p" | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)"
    if [ -z "$v" ]; then
        echo "web_libs: no source package $p in the archive" >&2
        exit 1
    fi
    version[$p]="$v"
    key+="$p-$v-"
done
emcc_version="$(emcc -dumpversion)"
key+="emcc-$emcc_version-r$recipe"
key="$(printf '%s' "$key" | tr -c 'A-Za-z0-9.+_-' '_')"

dest="$root/$key"
prefix="$dest/prefix"
# nlohmann-json is headers only: Debian's own, beside the libraries, since
# the system's include folder cannot be searched by a build for the web.
finish() {
    mkdir -p "$prefix/include"
    rm -rf "$prefix/include/nlohmann"
    cp -r /usr/include/nlohmann "$prefix/include/nlohmann"
    echo "$prefix"
}
if [ -f "$dest/done" ]; then
    finish
    exit 0
fi

# Each step leaves a mark when it is done, so a build cut short goes on
# from the step it stopped in.
mkdir -p "$dest/src" "$dest/build" "$prefix"
if [ ! -f "$dest/src/done" ]; then
    (
        cd "$dest/src"
        find . -mindepth 1 -delete
        for p in "${packages[@]}"; do
            apt-get "${apt_opts[@]}" -qq source "$p=${version[$p]}" >&2
        done
    )
    touch "$dest/src/done"
fi

# The one source folder apt-get source unpacked for a package (name-version/).
source_dir() {
    local upstream="${version[$1]#*:}"
    upstream="${upstream%-*}"
    upstream="${upstream%+dfsg*}"
    local d
    d="$(find "$dest/src" -maxdepth 1 -type d -name "$1-$upstream*" | head -n 1)"
    if [ -z "$d" ]; then
        echo "web_libs: no unpacked source for $1" >&2
        exit 1
    fi
    echo "$d"
}

# Emscripten's toolchain finds libraries only under CMAKE_FIND_ROOT_PATH.
cmake_common=(
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_PREFIX_PATH="$prefix"
    -DCMAKE_FIND_ROOT_PATH="$prefix"
    -DBUILD_SHARED_LIBS=OFF
)

build() {
    local name="$1"
    shift
    [ -f "$dest/build/$name.done" ] && return
    local src
    src="$(source_dir "$name")"
    echo "web_libs: building $name from $(basename "$src")" >&2
    emcmake cmake -S "$src" -B "$dest/build/$name" "${cmake_common[@]}" "$@" >"$dest/build/$name.log" 2>&1 ||
        { tail -n 40 "$dest/build/$name.log" >&2; exit 1; }
    cmake --build "$dest/build/$name" -j "$jobs" >>"$dest/build/$name.log" 2>&1 ||
        { tail -n 40 "$dest/build/$name.log" >&2; exit 1; }
    cmake --install "$dest/build/$name" >>"$dest/build/$name.log" 2>&1 ||
        { tail -n 40 "$dest/build/$name.log" >&2; exit 1; }
    touch "$dest/build/$name.done"
}

# FreeType only rasterises the game's own fonts: no compressed or colour fonts.
build freetype \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF

# PNG and JPEG through SDL_image's built-in stb_image; nothing else is loaded.
build libsdl2-image \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF

# MP3 through the built-in minimp3 and WAV; no codec that needs another library.
build libsdl2-mixer \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_MINIMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF

build libsdl2-ttf \
    -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF

touch "$dest/done"
finish
