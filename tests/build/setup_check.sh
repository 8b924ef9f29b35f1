#!/usr/bin/env bash
# scripts/setup.sh's test of whether a package is installed, against a fake
# dpkg-query that answers with the copies of a table row: only the copy of
# the machine's own architecture (or an "all" one) satisfies a plain name.
#   tests/build/setup_check.sh SOURCE_DIR
set -euo pipefail
source "$1/scripts/package_state.sh"

# What dpkg-query -W would list for the package: "status arch" per copy,
# separated by commas; empty: dpkg knows no such package (exit status 1).
rows=""
dpkg-query() {
    [ -n "$rows" ] || return 1
    tr ',' '\n' <<<"$rows"
}

# name | copies dpkg knows | installed? (native architecture amd64)
cases=(
    "libsdl2-dev|installed amd64|yes"
    "libsdl2-dev|installed arm64|no"
    "libsdl2-dev|installed amd64,installed arm64|yes"
    "libsdl2-dev|installed arm64,installed amd64|yes"
    "libsdl2-dev||no"
    "fonts-dejavu-core|installed all|yes"
    "libsdl2-dev|config-files amd64|no"
    "libsdl2-dev|half-installed amd64,installed arm64|no"
    "libsdl2-dev:arm64|installed arm64|yes"
    "libsdl2-dev:arm64|installed amd64|no"
    "libsdl2-dev:arm64||no"
)
failed=0
for row in "${cases[@]}"; do
    IFS='|' read -r name rows expected <<<"$row"
    if package_installed "$name" amd64; then got=yes; else got=no; fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $name with copies [$rows]: installed=$got, expected $expected" >&2
        failed=1
    fi
done
((failed == 0)) && echo "${#cases[@]} cases pass"
exit $failed
