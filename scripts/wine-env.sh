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
