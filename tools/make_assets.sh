#!/bin/sh
# Regenerates every asset under assets/: fonts, pictures, score pages, sounds,
# and the desktop icon. Installs the Debian packages it needs when they are
# missing (scripts/setup.sh assets). Same command, same files.
# Usage: tools/make_assets.sh
set -eu

cd "$(dirname "$0")/.."
PY=/usr/bin/python3          # Debian's python: it has PIL, numpy and fontTools
export PYTHONDONTWRITEBYTECODE=1   # no __pycache__ left in tools/
BUDGET=4194304               # bytes: all of assets/ must stay within 4 MB

scripts/setup.sh assets

# Start clean so nothing stale survives a rename.
rm -rf assets/note assets/button assets/sounds assets/fonts assets/Piano_*_[0-9]
mkdir -p assets

$PY tools/make_fonts.py       # first: the pictures use the game's own font
$PY tools/make_pictures.py
$PY tools/make_layouts.py
$PY tools/make_sounds.py
$PY tools/check_sounds.py
$PY tools/preview.py
$PY tools/make_icon.py        # the desktop icon, outside assets/: packaging/linux/icons/

total=$(du -sb assets | cut -f1)
echo "assets: $total bytes (budget $BUDGET)"
if [ "$total" -gt "$BUDGET" ]; then
    echo "assets are over budget" >&2
    exit 1
fi
