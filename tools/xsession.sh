# shellcheck shell=sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Sourced by the scripts that run kurvan on a private X server; the caller sets $root
# to the repository.
: "${root:?the caller sets root}"
# start_xvfb XVFB-ARGS...: clears what a desktop session sets (the names the tests
# clear, tests/session_variables.txt), starts Xvfb on a display it picks itself and
# names on a descriptor (-displayfd, so no other server can take it in between), and
# exports DISPLAY, QT_QPA_PLATFORM=xcb, the C locale and a private XDG_RUNTIME_DIR and
# XDG_CONFIG_HOME, so that kurvan looks the same whoever starts the script. Sets $xvfb
# (its pid) and $runtime; the caller's cleanup stops the one and removes the other.
start_xvfb() {
    while read -r name; do
        case $name in '#'* | '') ;; *) unset "$name" ;; esac
    done <"$root/tests/session_variables.txt"
    runtime=$(mktemp -d)
    mkdir "$runtime/config"
    Xvfb -displayfd 3 "$@" -noreset -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
    xvfb=$!
    i=0
    until [ -s "$runtime/display" ]; do
        i=$((i + 1))
        if ! kill -0 "$xvfb" 2>/dev/null || [ $i -ge 200 ]; then
            echo "Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    DISPLAY=":$(cat "$runtime/display")"
    export DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" LC_ALL=C.UTF-8
}
