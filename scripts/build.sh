#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default"), with as many
# jobs as there are processors or MELKEY_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${MELKEY_JOBS:-$(nproc)}"
