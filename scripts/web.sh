#!/usr/bin/env bash
# Builds the game as a web page into build/web/site/ (everything a static web
# host serves), and with "serve" serves it on 127.0.0.1 and prints its address:
#   scripts/web.sh          build
#   scripts/web.sh serve [PORT]   build, then serve (PORT 8022 unless given)
# The libraries come from scripts/web_libs.sh (built once, then cached).
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emcc loads acorn and friends from Debian's node modules.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
jobs="${MELKEY_JOBS:-$(nproc)}"
out=build/web
site="$out/site"

prefix="$(scripts/web_libs.sh)"
emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release -DMELKEY_WEB_LIBS="$prefix" >/dev/null
cmake --build "$out/cmake" -j "$jobs"

rm -rf "$site"
mkdir -p "$site"
cp "$out/cmake/melkey.js" "$out/cmake/melkey.wasm" "$out/cmake/melkey.data" "$site/"
cp web/index.html web/melkey-page.js web/melkey-audio.js web/melkey-worklet.js web/melkey-midi.js web/manifest.webmanifest "$site/"
cp packaging/linux/icons/hicolor/256x256/apps/org.melkey.Melkey.png "$site/icon-256.png"
cp packaging/linux/icons/hicolor/512x512/apps/org.melkey.Melkey.png "$site/icon-512.png"
# The service worker keeps every file of this build; its version is their hash.
files="$(cd "$site" && ls | sort)"
version="$(cd "$site" && cat $files | sha256sum | cut -c1-16)"
list="$(printf '"./"'; for f in $files; do printf ', "%s"' "$f"; done)"
sed -e "s/@VERSION@/$version/" -e "s|@FILES@|[$list]|" web/sw.js >"$site/sw.js"
echo "The page is in $site/"

if [ "${1:-}" = serve ]; then
    exec python3 web/serve.py "$site" "${2:-8022}"
fi
