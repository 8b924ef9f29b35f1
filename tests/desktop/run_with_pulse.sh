#!/usr/bin/env bash
# Runs a command with a display of its own (Xvfb) and a PulseAudio server of
# its own whose default sink is a null sink named "record" (recorded from
# "record.monitor"); both are stopped when the command ends.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../../scripts/with_pulse_null_sink.sh" "$here/run_with_xvfb.sh" "$@"
