#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Makes the source package of Kurvan for one Debian release in OUTDIR and
# unpacks it there. It is made from the commit checked out (git archive), so
# that it holds exactly the commit's files whatever else lies in the checkout:
# build folders, a package built in place, files not yet added.
#
# On top of debian/changelog it puts an entry that names the release in the
# version, as backports do: 1.0~deb12 for Debian 12, 1.0~deb13 for Debian 13.
# The two builds are told apart by name; a PC upgraded from 12 to 13 takes
# 13's, whose version is the higher; and both sort below 1.0 and below a
# Debian revision such as 1.0-1, so that a package of Debian's own replaces
# them. The entry is dated one second after the entry below it, so that it is
# the newest and the same commit always gives the same packages.
#
# Usage: deb_source.sh OUTDIR [CODENAME SUFFIX]
# Without CODENAME and SUFFIX: the release this machine runs (deb12 on Debian 12,
# ubuntu24.04 on Ubuntu 24.04); with no release number, the plain version.
# Prints the path of the unpacked source, OUTDIR/kurvan-<version>, beside which
# lies OUTDIR/kurvan_<version>.dsc; earlier versions' source packages in OUTDIR
# are removed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# Only a checkout's own top folder: an unpacked source package below a checkout
# would otherwise pack the checkout around it.
. "$root/tools/common.sh"
if ! checkout_top "$root"; then
    echo "deb_source.sh: $root is no git checkout; in an unpacked source package, run dpkg-buildpackage there" >&2
    exit 1
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "deb_source.sh: note: the package is made from commit $(git -C "$root" rev-parse --short HEAD); the changes not committed are not in it" >&2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
if [ $# -ge 3 ]; then
    codename=$2 suffix=$3
else
    . /etc/os-release
    codename=${VERSION_CODENAME:-unstable}
    suffix=
    [ -z "${VERSION_ID:-}" ] || suffix=$(echo "$ID" | sed 's/^debian$/deb/')$VERSION_ID
fi

work=$(mktemp -d "$out/.source.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# The commit's files with the modes git records (644, or 755 where executable).
git -C "$root" -c tar.umask=022 archive --format=tar --prefix=tree/ HEAD | tar -x -C "$work"
tree=$work/tree
field() { dpkg-parsechangelog -l "$tree/debian/changelog" -S "$1"; }
version=$(field Version)
[ -z "$suffix" ] || version=$version~$suffix

if [ -n "$suffix" ]; then
    entry=$work/changelog
    printf 'kurvan (%s) %s; urgency=medium\n\n  * Built for %s.\n\n -- %s  %s\n\n' \
        "$version" "$codename" "$codename" "$(field Maintainer)" \
        "$(LC_ALL=C date -u -R -d "@$(($(field Timestamp) + 1))")" >"$entry"
    cat "$tree/debian/changelog" >>"$entry"
    mv "$entry" "$tree/debian/changelog"
    chmod 644 "$tree/debian/changelog"
fi
# The source package of an earlier version goes too, so that OUTDIR holds this one only.
rm -rf "$out"/kurvan-* "$out"/kurvan_*.dsc "$out"/kurvan_*.tar.*
(cd "$work" && dpkg-source -q -b tree >/dev/null)
mv "$work/kurvan_$version.dsc" "$work/kurvan_$version.tar.xz" "$out/"
mv "$tree" "$out/kurvan-$version"
echo "$out/kurvan-$version"
