# Every script's answer to --help: sourced first by each script (a script
# that is itself sourced by others does so only when run directly), it
# prints the script's opening comment, which is its usage, and exits when
# the first argument is --help or -h; otherwise it does nothing.
#
#   source "$(dirname "$0")/usage.sh" "$@"
if [[ "${1:-}" == --help || "${1:-}" == -h ]]; then
    sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//;p' "$0"
    exit 0
fi
