#!/bin/bash
# Checks that every script answers --help with its usage (its opening
# comment, or its usage text) and exit code 0, within a few seconds, in a
# copy of the scripts folder, so that a script that would do its real work
# instead finds no source tree to work on.
#
#   tests/scripts-help.sh [SOURCE_ROOT]
[[ "${1:-}" == --help || "${1:-}" == -h ]] && { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp -r "$root/scripts" "$copy/"
failed=0
for script in "$copy"/scripts/*.sh "$copy"/scripts/*.py; do
    name="scripts/$(basename "$script")"
    if [[ $script == *.py ]]; then
        output="$(cd "$copy" && timeout 20 python3 "$script" --help 2>&1)"
    else
        output="$(cd "$copy" && timeout 20 bash "$script" --help 2>&1)"
    fi
    rc=$?
    if [[ $rc -ne 0 || -z "$output" || "$output" != *[a-z]*" "*[a-z]* ]]; then
        echo "$name --help: exit code $rc, output: ${output:0:200}"
        failed=1
    fi
done
exit $failed
