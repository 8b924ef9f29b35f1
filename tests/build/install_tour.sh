#!/usr/bin/env bash
# `cmake --install` of a built tree into a temporary prefix: the program,
# its files, the desktop entry, the icons and the metainfo in their standard
# places, each valid; the installed program plays its tour from there.
#   tests/build/install_tour.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/melkey-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
app=org.melkey.Melkey
for file in bin/melkey share/melkey/note/menu_bg.png share/applications/$app.desktop \
    share/metainfo/$app.metainfo.xml share/doc/melkey/copyright share/man/man6/melkey.6.gz; do
    test -e "$prefix/$file" || { echo "not installed: $file" >&2; exit 1; }
done
# The hicolor theme's usual application sizes, each picture its own size.
for n in 16 22 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${n}x${n}/apps/$app.png"
    file -b "$icon" | grep -q "PNG image data, $n x $n," || { echo "icon $n: $(file -b "$icon")" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app.metainfo.xml"

# Started from elsewhere, with no source or build folder to lean on.
cd "$prefix"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/melkey" --headless --out "$prefix/tour"
test -s "$prefix/tour/01-main-menu.png"
test -s "$prefix/tour/sound.wav"
