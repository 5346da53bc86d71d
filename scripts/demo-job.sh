# Sourced by the scripts that run Korvane's main job headless (run-demo.sh
# for the 64-bit build, wine32-inside.sh for the 32-bit package):
#
#   demo_job PROGRAM_FOLDER DRIVER RUN_FOLDER FORMAT FORMAT_NAME DISC
#
# works the window of PROGRAM_FOLDER's korvane.exe with the demo driver
# DRIVER (a demodriver.exe of the same bitness) on the disc in drive D:,
# whose folder is DISC, converting its short title to FORMAT (a number).
# The screenshots go to RUN_FOLDER/shots (as PNG), the converted file to
# RUN_FOLDER/output, Wine's messages to RUN_FOLDER/wine.log. Checks that the
# drive list shows the disc's label (its .windows-label) and that the file
# is named after it. Needs wine-env.sh, a screen and a running Wine server
# of a prefix with DISC in D:, and step/show_log_tail from common.sh.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
demo_job() {
    local bin="$1" driver="$2" run="$3" format="$4" format_name="$5" disc="$6"
    local out="$run/output" shots="$run/shots" log="$run/wine.log" label rc=0
    mkdir -p "$out" "$shots"
    label="$(cat "$disc/.windows-label")"
    # The output folder is the user's "Videos" folder on drive C:, a link to
    # this run's output folder.
    ln -sfn "$out" "$WINEPREFIX/drive_c/Videos"

    step "converting the demo disc's title to $format_name under Wine, as a user would"
    "$WINE" "$driver" "$(winpath "$bin/korvane.exe")" 'C:\Videos' "$(winpath "$shots")" "$format" "(D:)$label" \
        2>>"$log" </dev/null | sed -u 's/\r$//; s/^demo: /  /' || rc=$?
    if [[ $rc -ne 0 ]]; then
        echo "$KORVANE_STEP_NAME: the job failed (exit code $rc)" >&2
        show_log_tail "$log"
        return 1
    fi

    local bmp
    for bmp in "$shots"/*.bmp; do
        convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    done
    echo "Screenshots (${shots#$KORVANE_ROOT/}/):"
    ls -1 "$shots" | sed 's/^/  /'
    if [[ ! -f "$shots/3-busy.png" ]]; then
        echo "  (no 3-busy.png: the job ended before the caption showed the time left)"
    fi
    echo "Converted file (${out#$KORVANE_ROOT/}/):"
    ls -1 "$out" | sed 's/^/  /'
    if ! compgen -G "$out/$label Title *" >/dev/null; then
        echo "$KORVANE_STEP_NAME: the converted file is not named after the disc's label $label" >&2
        return 1
    fi
    echo "Wine's and the sound system's messages: ${log#$KORVANE_ROOT/}"
}
