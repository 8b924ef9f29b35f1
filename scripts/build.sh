#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default"), with as many
# jobs as there are processors or MELKEY_JOBS. A configure that fails shows
# CMake's own lines, which name the package that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
log="$(mktemp "${TMPDIR:-/tmp}/melkey-configure-XXXXXX")"
trap 'rm -f "$log"' EXIT
if ! cmake --preset "$preset" >"$log" 2>&1; then
    cat "$log" >&2
    echo "configuring the \"$preset\" build failed (above: what CMake found missing); scripts/setup.sh installs the packages" >&2
    exit 1
fi
cmake --build --preset "$preset" -j "${MELKEY_JOBS:-$(nproc)}"
