#!/usr/bin/env bash
# The .deb that CPack makes from a built tree: lintian finds nothing in it,
# pedantic tags included; its long description has no stray ";"; it
# recommends xdg-utils (the e-mail and store buttons open through xdg-open);
# its program is built hardened (bound at start, read-only relocations); and
# unpacked into a temporary folder (dpkg -x, no installing) its program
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

# Every tag fails, down to the pedantic ones. The one exception: whether the
# compiler's instructions happen to spell a word (the binary's spelling
# override) changes from build to build, so an override of it that this
# build did not need is not a fault.
status=0
hints=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1) || status=$?
printf '%s\n' "$hints"
# 2: it found errors (listed); anything else but 0: it did not run.
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    echo "lintian failed to run (exit $status)" >&2
    exit 1
fi
if printf '%s\n' "$hints" | grep -E '^[EWIPX]: ' | grep -vqE '^I: melkey: unused-override spelling-error-in-binary '; then
    echo "lintian: the package has hints" >&2
    exit 1
fi

# set() with several strings joins them with ";", which then starts lines.
description=$(dpkg-deb -f "$deb" Description)
if grep -q '^ *;' <<<"$description"; then
    echo "the long description has lines starting with \";\":" >&2
    echo "$description" >&2
    exit 1
fi
dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || { echo "the package does not recommend xdg-utils" >&2; exit 1; }

dpkg -x "$deb" "$work/root"
test -e "$work/root/usr/share/applications/org.melkey.Melkey.desktop"
# What --help points to is in the package.
test -s "$work/root/usr/share/doc/melkey/script-format.md"
"$work/root/usr/bin/melkey" --help | grep -q "share/doc/melkey/script-format.md"
# Hardened: BIND_NOW and a GNU_RELRO segment.
readelf -d "$work/root/usr/bin/melkey" | grep -q "BIND_NOW" || { echo "melkey is not bound at start" >&2; exit 1; }
readelf -lW "$work/root/usr/bin/melkey" | grep -q "GNU_RELRO" || { echo "melkey has no read-only relocations" >&2; exit 1; }
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/melkey" --headless --out "$work/tour"
test -s "$work/tour/01-main-menu.png"
test -s "$work/tour/sound.wav"
