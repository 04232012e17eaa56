#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Compares the packages of two builds of the same source: every .deb in DIR1
# must have a twin of the same name and the same bytes in DIR2. Prints the
# sha256 of each pair; where a pair differs, it names the files inside that
# differ (control and data), so that a difference says where it lies.
#
# Usage: compare_builds.sh DIR1 DIR2
set -eu
[ $# = 2 ] || { echo "usage: $0 DIR1 DIR2" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

status=0 n=0
for deb in "$1"/*.deb; do
    [ -f "$deb" ] || { echo "compare_builds.sh: no .deb in $1" >&2; exit 1; }
    name=$(basename "$deb") n=$((n + 1))
    other=$2/$name
    [ -f "$other" ] || { echo "DIFFERS: $name is missing in $2"; status=1; continue; }
    sha256sum "$deb" "$other"
    cmp -s "$deb" "$other" && continue
    status=1
    echo "DIFFERS: $name; the files inside that differ:"
    rm -rf "$work/a" "$work/b"
    dpkg-deb -R "$deb" "$work/a"
    dpkg-deb -R "$other" "$work/b"
    diff -rq "$work/a" "$work/b" | sed "s|$work/a|$1:|; s|$work/b|$2:|; s/^/  /" || true
done
[ "$status" = 0 ] && echo "the same bytes: $n package(s) of $1 and $2"
exit "$status"
