#!/usr/bin/env bash
# The .deb that CPack makes from a built tree: lintian finds no error in it,
# and unpacked into a temporary folder (dpkg -x, no installing) its program
# plays the tour from there.
#   tests/build/deb_check.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/melkey-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Section\): /  \1: /p'

# lintian's exit status counts errors; warnings are printed, not fatal.
lintian --fail-on error --tag-display-limit 0 "$deb"

dpkg -x "$deb" "$work/root"
test -e "$work/root/usr/share/applications/org.melkey.Melkey.desktop"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/melkey" --headless --out "$work/tour"
test -s "$work/tour/01-main-menu.png"
test -s "$work/tour/sound.wav"
