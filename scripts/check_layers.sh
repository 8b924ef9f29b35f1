#!/usr/bin/env bash
# Checks the include graph against the layers: no header or source of a lower
# layer includes one of a higher layer, the game includes nothing under
# engine/backend/, and only the backends include SDL. bench/ and
# tests/desktop/ measure and test the backend itself, so they may include it
# and SDL. Prints each offending line and exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layer of a path under engine/ or game/ (higher number = higher layer).
layer_of() {
    case "$1" in
        engine/base/*) echo 0 ;;
        engine/input/*) echo 1 ;;
        # The mixer is plain code under both backends.
        engine/audio/mix/*) echo 1 ;;
        engine/backend/*) echo 2 ;;
        engine/scene/* | engine/runtime/* | engine/ui/* | engine/io/* | engine/audio/*) echo 3 ;;
        engine/host/*) echo 3 ;;
        engine/run/*) echo 4 ;;
        engine/script/*) echo 5 ;;
        game/*) echo 6 ;;
        *) echo "" ;;
    esac
}

status=0
while IFS=: read -r file line text; do
    included="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' <<<"$text")"
    [ -n "$included" ] || continue
    from="$(layer_of "$file")"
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
    [ -n "$from" ] && [ -n "$to" ] || continue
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
