#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Compares the packages of two builds of the same source: every .deb in DIR1
# must have a twin of the same name and the same bytes in DIR2 (cmp decides).
# Prints the sha256 of each pair; where a pair differs, diffoscope says what
# differs inside (installed with apt-get where it is missing and this runs as
# root). See docs/packaging.md, "Cross-building", and docs/measurements.md.
#
# Usage: compare_builds.sh DIR1 DIR2
set -eu
[ $# = 2 ] || { echo "usage: $0 DIR1 DIR2" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"

# explain A B: what differs between two packages, as diffoscope sees it.
explain() {
    if ! command -v diffoscope >/dev/null; then
        if [ "$(id -u)" = 0 ]; then
            echo "compare_builds.sh: installing diffoscope to say what differs" >&2
            apt_get install -y -q --no-install-recommends diffoscope >&2 || true
        fi
        command -v diffoscope >/dev/null || {
            echo "  diffoscope is missing, to say what differs: sudo apt-get install diffoscope, then: diffoscope $1 $2"
            return 0
        }
    fi
    diffoscope --text - "$1" "$2" | sed 's/^/  /' || true
}

status=0 n=0
for deb in "$1"/*.deb; do
    [ -f "$deb" ] || { echo "compare_builds.sh: no .deb in $1" >&2; exit 1; }
    name=$(basename "$deb") n=$((n + 1))
    other=$2/$name
    [ -f "$other" ] || { echo "DIFFERS: $name is missing in $2"; status=1; continue; }
    sha256sum "$deb" "$other"
    cmp -s "$deb" "$other" && continue
    status=1
    echo "DIFFERS: $name; what differs inside:"
    explain "$deb" "$other"
done
[ "$status" = 0 ] && echo "the same bytes: $n package(s) of $1 and $2"
exit "$status"
