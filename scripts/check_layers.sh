#!/usr/bin/env bash
# Checks the include graph against the layers: no header or source of a lower
# layer includes one of a higher layer, the game includes nothing under
# engine/backend/, and only the backends include SDL. bench/ and
# tests/desktop/ measure and test the backend itself, so they may include it
# and SDL. Prints each offending line and exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layer of a path under engine/ or game/ (higher number = higher layer).
# Every folder has one: a file in a folder missing here is reported.
layer_of() {
    case "$1" in
        engine/base/*) echo 0 ;;
        # Plain code under the backends: played notes, and the mixer both the
        # window's audio callback and the headless recording mix with.
        engine/input/* | engine/mix/*) echo 1 ;;
        # The machine's libraries: SDL, RtMidi and JACK.
        engine/backend/*) echo 2 ;;
        engine/scene/* | engine/runtime/* | engine/ui/* | engine/io/* | engine/audio/*) echo 3 ;;
        engine/host/*) echo 3 ;;
        engine/run/*) echo 4 ;;
        engine/script/*) echo 5 ;;
        # The desktop's and the device's starts.
        engine/start/*) echo 6 ;;
        game/*) echo 7 ;;
        *) echo "" ;;
    esac
}

status=0
while IFS=: read -r file line text; do
    included="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' <<<"$text")"
    [ -n "$included" ] || continue
    from="$(layer_of "$file")"
    if [ -z "$from" ]; then
        echo "$file: its folder has no layer in scripts/check_layers.sh"
        status=1
        continue
    fi
    case "$included" in
        SDL*.h | SDL2/*)
            case "$file" in
                engine/backend/*) ;;
                *) echo "$file:$line: only engine/backend/ includes SDL: $included"; status=1 ;;
            esac
            continue
            ;;
    esac
    to="$(layer_of "$included")"
    if [[ -z "$to" && "$included" == engine/* ]]; then
        echo "$file:$line: $included is in a folder with no layer"
        status=1
        continue
    fi
    [ -n "$to" ] || continue
    if [[ "$file" == game/* && "$included" == engine/backend/* ]]; then
        echo "$file:$line: the game includes a backend header: $included"
        status=1
    elif ((to > from)); then
        echo "$file:$line: layer $from includes higher layer $to: $included"
        status=1
    fi
done < <(git ls-files -co --exclude-standard 'engine/*.h' 'engine/*.cpp' 'game/*.h' 'game/*.cpp' | xargs grep -n '#[[:space:]]*include' /dev/null)
[ "$status" -eq 0 ] && echo "layers: ok"
exit "$status"
