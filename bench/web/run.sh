#!/usr/bin/env bash
# The web build's figures (bench/web/web_bench.py): builds the page, then
# measures it in headless chromium with its sound in a PulseAudio null sink
# of the run's own.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh >/dev/null
exec scripts/with_pulse_null_sink.sh /usr/bin/python3 bench/web/web_bench.py build/web/site "${1:-15}"
