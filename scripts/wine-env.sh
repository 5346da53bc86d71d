# Sourced by the other scripts: the Wine prefix in the build tree and the
# 64-bit loader (never the 32-bit one).
KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KORVANE_ROOT
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$KORVANE_ROOT/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINE=/usr/lib/wine/wine64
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
