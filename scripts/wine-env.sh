# Sourced by the other scripts: the Wine prefix in the build tree and the
# 64-bit loader; with KORVANE_WINE_BITS=32 (only inside the root filesystem
# of scripts/wine32-root.sh, where Debian's wine32 is) the 32-bit loader and
# a 32-bit prefix.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KORVANE_ROOT
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$KORVANE_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [[ "${KORVANE_WINE_BITS:-64}" == 32 ]]; then
    export WINEARCH=win32
    export WINE=/usr/lib/wine/wine
else
    export WINEARCH=win64
    export WINE=/usr/lib/wine/wine64
fi
export WINESERVER=/usr/lib/wine/wineserver64
[[ -x "$WINESERVER" ]] || WINESERVER=/usr/lib/wine/wineserver

# A Unix path as Wine shows it (Z: maps to /).
winpath() { printf 'Z:%s\n' "${1//\//\\}"; }

# One Wine server for a whole run, with Wine's own helper processes started
# up front: started by a later program, they would inherit its output
# handles and outlive it, holding its caller's pipe open.
start_wine_server() {
    "$WINESERVER" -p
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
}
