#!/bin/sh
# Makes the source package of Kurvan for one Debian release in OUTDIR and
# unpacks it there. On top of debian/changelog it puts an entry that names the
# release in the version, as backports do: 1.0+deb12 for Debian 12, 1.0+deb13
# for Debian 13. The two builds are told apart by name, and a PC upgraded from
# 12 to 13 takes 13's, whose version is the higher. The entry is dated one
# second after the entry below it, so that it is the newest and the same commit
# always gives the same packages.
#
# Usage: deb_source.sh OUTDIR [CODENAME SUFFIX]
# Without CODENAME and SUFFIX: the release this machine runs (deb12 on Debian 12,
# ubuntu24.04 on Ubuntu 24.04); with no release number, the plain version.
# Prints the path of the unpacked source.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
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

field() { dpkg-parsechangelog -l "$root/debian/changelog" -S "$1"; }
version=$(field Version)
[ -z "$suffix" ] || version=$version+$suffix

rm -rf "$out/kurvan-$version" "$out/tree"
# dpkg-source packs the tree as it is, less build folders and version control
# (debian/source/options); the release's source is made from that.
(cd "$out" && dpkg-source -q -b "$root" >/dev/null && dpkg-source -q -x "kurvan_$(field Version).dsc" tree >/dev/null)
if [ -n "$suffix" ]; then
    entry=$(mktemp)
    printf 'kurvan (%s) %s; urgency=medium\n\n  * Built for %s.\n\n -- %s  %s\n\n' \
        "$version" "$codename" "$codename" "$(field Maintainer)" \
        "$(LC_ALL=C date -u -R -d "@$(($(field Timestamp) + 1))")" >"$entry"
    cat "$out/tree/debian/changelog" >>"$entry"
    mv "$entry" "$out/tree/debian/changelog"
    chmod 644 "$out/tree/debian/changelog"
    rm -f "$out/kurvan_$(field Version).dsc" "$out/kurvan_$(field Version).tar.xz"
    (cd "$out" && dpkg-source -q -b tree >/dev/null)
fi
mv "$out/tree" "$out/kurvan-$version"
echo "$out/kurvan-$version"
