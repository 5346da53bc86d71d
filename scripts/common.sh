# Sourced first by the commands a user runs (test.sh, bench.sh, run-demo.sh,
# package.sh) and the scripts they call (build.sh, fetch-libdvdread.sh,
# bench-player.sh, screenshots-dpi.sh): the source root as working folder, one line per step, long
# tool output kept in log files under build/logs, and set-up run once per
# command however many scripts it calls.
#
#   korvane_command NAME     names the command in its step lines
#   step TEXT                prints "NAME: TEXT"
#   korvane_setup            installs what is missing (once per command)
#   korvane_build ARGS       scripts/build.sh ARGS, unless this command has
#                            already built the same
#   run_logged LOG CMD...    runs CMD with its output in LOG; on failure
#                            prints the step, the exit code and LOG's end
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KORVANE_ROOT
cd "$KORVANE_ROOT"
KORVANE_LOGS="$KORVANE_ROOT/build/logs"
export KORVANE_LOGS
mkdir -p "$KORVANE_LOGS"
# Scripts called by a command print their steps under its name.
KORVANE_STEP_NAME="${KORVANE_STEP_NAME:-$(basename "$0" .sh)}"
export KORVANE_STEP_NAME

korvane_command() { export KORVANE_STEP_NAME="$1"; }

step() { printf '%s: %s\n' "$KORVANE_STEP_NAME" "$*"; }

fail() {
    printf '%s: %s\n' "$KORVANE_STEP_NAME" "$*" >&2
    exit 1
}

# The last lines of a log, indented, for a failure report.
show_log_tail() {
    local log="$1" lines="${2:-20}"
    [[ -s "$log" ]] || { echo "  ($log is empty)" >&2; return 0; }
    echo "  last lines of $log:" >&2
    tail -n "$lines" "$log" | tr -d '\r' | sed 's/^/  | /' >&2
}

run_logged() {
    local log="$1"
    shift
    local rc=0
    "$@" >>"$log" 2>&1 </dev/null || rc=$?
    if [[ $rc -ne 0 ]]; then
        printf '%s: failed (exit code %d): %s\n' "$KORVANE_STEP_NAME" "$rc" "$*" >&2
        show_log_tail "$log"
    fi
    return $rc
}

korvane_setup() {
    [[ -n "${KORVANE_SETUP_DONE:-}" ]] && return 0
    "$KORVANE_ROOT/scripts/setup.sh"
    export KORVANE_SETUP_DONE=1
}

# Builds whole build trees once per command: a build already made by this
# command (or a script it called) is not checked again. A call that names
# targets is always passed on.
korvane_build() {
    local builds=() targets=() b
    for b in "$@"; do
        case "$b" in win32 | win64 | win32-tests) builds+=("$b") ;; *) targets+=("$b") ;; esac
    done
    [[ ${#builds[@]} -eq 0 ]] && builds=(win32 win64)
    if [[ ${#targets[@]} -eq 0 ]]; then
        local todo=()
        for b in "${builds[@]}"; do
            [[ " ${KORVANE_BUILT:-} " == *" $b "* ]] || todo+=("$b")
        done
        [[ ${#todo[@]} -eq 0 ]] && return 0
        "$KORVANE_ROOT/scripts/build.sh" "${todo[@]}"
        export KORVANE_BUILT="${KORVANE_BUILT:-} ${todo[*]}"
    else
        "$KORVANE_ROOT/scripts/build.sh" "${builds[@]}" "${targets[@]}"
    fi
}
