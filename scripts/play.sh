#!/usr/bin/env bash
# Installs what the game needs (if missing), builds the game alone (the
# "play" preset: no tests, benchmarks or Java) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh play
scripts/build.sh play
exec build/play/melkey "$@"
