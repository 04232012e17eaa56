#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# release/subids.sh on copies of /etc: root must get one range of its own above
# every range already given, say so, and a second run must change nothing.
# Cases: the first user already holds useradd's first range and another user
# the next one in subgid; and a machine where neither file exists yet.
# Usage: check_subids.sh <source dir>   (exits 77, skipped, unless run as root with usermod)
set -eu
src=$1
fail() { echo "FAIL ($name): $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ] || ! command -v usermod >/dev/null; then
    echo "needs root and usermod: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# check NAME SUBUID SUBGID ROOT_RANGE: the two files' lines before (- for no
# file) and root's line expected in both afterwards.
check() {
    name=$1 n=$((n + 1))
    etc=$work/$n/etc
    mkdir -p "$etc"
    for f in passwd group shadow gshadow login.defs; do
        [ ! -e "/etc/$f" ] || cp "/etc/$f" "$etc/"
    done
    [ "$2" = - ] || printf '%b' "$2" >"$etc/subuid"
    [ "$3" = - ] || printf '%b' "$3" >"$etc/subgid"

    SUBIDS_PREFIX=$work/$n sh "$src/release/subids.sh" 2>"$work/said" || { cat "$work/said" >&2; fail "subids.sh failed"; }
    grep -q 'root had no subordinate ids' "$work/said" || fail "subids.sh gave root ids without saying so"
    # Root's one range lies above every range of both files, so that uid and gid
    # ranges alike are free; every other line stays.
    for f in subuid subgid; do
        [ "$(grep -c '^root:' "$etc/$f")" = 1 ] || fail "root has not exactly one range in $f"
        grep -qx "$4" "$etc/$f" || fail "root's range in $f: $(grep '^root:' "$etc/$f")"
        [ "$(stat -c %a "$etc/$f")" = 644 ] || fail "$f has mode $(stat -c %a "$etc/$f")"
    done
    # The lines hold no blanks.
    for line in $(printf '%b' "$2" | grep -v '^-$'); do grep -qx "$line" "$etc/subuid" || fail "$line left subuid"; done
    for line in $(printf '%b' "$3" | grep -v '^-$'); do grep -qx "$line" "$etc/subgid" || fail "$line left subgid"; done

    cp "$etc/subuid" "$work/subuid.first"
    SUBIDS_PREFIX=$work/$n sh "$src/release/subids.sh" 2>"$work/said"
    if ! cmp -s "$etc/subuid" "$work/subuid.first" || [ -s "$work/said" ]; then
        fail "a second run changed or said something"
    fi
    echo "subids.sh, $name: root gets $4 and keeps it"
}

n=0
check "alice and bob hold the first ranges" 'alice:100000:65536\n' 'alice:100000:65536\nbob:165536:65536\n' \
    'root:231072:65536'
check "no subuid or subgid yet" - - 'root:100000:65536'
