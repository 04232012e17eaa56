#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make deb: the source package of this machine's release (the release table's
# suffix; on a system the table does not name, deb_source.sh's own choice from
# /etc/os-release), built as Debian builds it, with dpkg-buildpackage and
# debian/rules, the tests included unless PROFILES has nocheck. The package
# lands in OUTDIR. See docs/building.md.
#
# Usage: deb.sh OUTDIR [PROFILES]   (in the checkout)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix=deb.sh
[ $# -ge 1 ] || fail "usage: deb.sh OUTDIR [PROFILES]"
profiles=${2:-}
rm -rf "$1"
mkdir -p "$1"
out=$(cd "$1" && pwd)
host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
suffix=$(release_column "$host" 2) || fail "release/releases cannot be read"
if [ -n "$host" ] && [ -n "$suffix" ]; then
    src=$(sh "$root/release/deb_source.sh" "$out" "$host" "$suffix")
else
    src=$(sh "$root/release/deb_source.sh" "$out")
fi
(cd "$src" && dpkg-buildpackage -b -us -uc ${profiles:+--build-profiles="$profiles"})
ls "$out"/*.deb
