# Sourced by the scripts that need a screen: start_xvfb FIRST_DISPLAY [WxH]
# starts a private Xvfb on the first free display from FIRST_DISPLAY on,
# exports DISPLAY, and on exit ends it together with the Wine server of
# $WINEPREFIX (wine-env.sh must be sourced first).
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
start_xvfb() {
    local display="$1" size="${2:-1280x1024}"
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    KORVANE_XVFB_PID=$!
    export DISPLAY=":$display"
    trap 'stop_xvfb' EXIT
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

stop_xvfb() {
    "$WINESERVER" -k 2>/dev/null || true
    kill "$KORVANE_XVFB_PID" 2>/dev/null || true
    [[ -n "${KORVANE_CLEANUP:-}" ]] && rm -rf "$KORVANE_CLEANUP"
    return 0
}
