# Sourced by the scripts that fetch Debian source packages (the disc
# libraries, the converter's FFmpeg, x264 and LAME), after common.sh:
#   debian_source_index LOG   makes sure apt knows bookworm main's source
#                             packages: adds a deb-src entry for the mirror
#                             of the machine's own bookworm entry when there
#                             is none, and refreshes the lists when the entry
#                             is new or the source index was never fetched.
#   apt_wait                  apt options that wait for a lock held by
#                             another apt run instead of failing
# Runs as root after scripts/setup.sh (dpkg-dev unpacks the sources).
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
apt_wait=(-o DPkg::Lock::Timeout=900)

debian_source_index() {
    local log="$1" need_update=no uri
    if ! grep -rqs -E '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # The same mirror as the machine's own bookworm entry.
        uri="$(grep -hs -A3 -E '^Types:.*\bdeb\b' /etc/apt/sources.list.d/*.sources |
            sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' | head -n1)"
        [[ -n "$uri" ]] || uri="$(sed -n 's/^deb[[:space:]]\+\([^[:space:]]*\/debian\)[[:space:]]\+bookworm[[:space:]].*/\1/p' \
            /etc/apt/sources.list 2>/dev/null | head -n1)"
        [[ -n "$uri" ]] || fail "no Debian bookworm entry in the apt sources to take the mirror from (log: $log)"
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$uri" >/etc/apt/sources.list.d/korvane-deb-src.sources
        need_update=yes
    fi
    compgen -G "/var/lib/apt/lists/*_source_Sources*" >/dev/null || need_update=yes
    if [[ $need_update == yes ]]; then
        apt-get "${apt_wait[@]}" update -qq >>"$log" 2>&1 || fail "apt-get update failed (log: $log)"
    fi
}
