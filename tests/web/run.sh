#!/usr/bin/env bash
# The web build's browser tests: builds the page (scripts/web.sh), then plays
# it in Debian's headless chromium with its sound going to a PulseAudio
# server of the test's own (scripts/with_pulse_null_sink.sh). The headless
# game of build/default draws the pictures the browser's are checked against.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh >/dev/null
out="${MELKEY_WEB_TEST_OUT:-build/web/test-out}"
rm -rf "$out"
# Debian's Python: its python3-websocket is the one the set-up installs.
scripts/with_pulse_null_sink.sh /usr/bin/python3 tests/web/browser_test.py build/web/site build/default/melkey assets "$out"
