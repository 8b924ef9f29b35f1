# Sourced by scripts/setup.sh (and its test): whether a Debian package is
# installed in the copy the build uses.
#
# package_installed NAME [NATIVE_ARCH]
#   NAME without an architecture ("libsdl2-dev") counts only when the copy of
#   the machine's own architecture, or an "all" one, is installed: an :arm64
#   copy that a cross build's list put there does not let the native build
#   find its headers and libraries. NAME with one ("libsdl2-dev:arm64") asks
#   for that copy. NATIVE_ARCH defaults to `dpkg --print-architecture`.
#   Half-installed or removed copies ("config-files") never count.
package_installed() {
    local name="$1" native="${2:-}" wanted line status arch
    [ -n "$native" ] || native="$(dpkg --print-architecture)"
    if [[ "$name" == *:* ]]; then
        wanted="${name##*:}"
    else
        wanted="$native"
    fi
    while read -r status arch; do
        [ "$status" = installed ] || continue
        [ "$arch" = "$wanted" ] && return 0
        [ "$arch" = all ] && [[ "$name" != *:* ]] && return 0
    done < <(dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$name" 2>/dev/null || true)
    return 1
}
