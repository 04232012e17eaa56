#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Makes the source package of Kurvan for one Debian release in OUTDIR and
# unpacks it there. It is made from the commit checked out (git archive), so
# that it holds exactly the commit's files whatever else lies in the checkout:
# build folders, a package built in place, files not yet added.
#
# The package is non-native, 3.0 (quilt): the upstream tarball
# kurvan_<upstream>.orig.tar.xz holds the commit's files but debian/, so that a
# Debian revision that changes only debian/ keeps it, and debian.tar.xz holds
# debian/. git archive dates every file with the commit's time and xz runs
# single-threaded, so the same commit always gives the same bytes.
#
# On top of debian/changelog it puts an entry that names the release in the
# version, as backports do: 1.0-1~deb12 for Debian 12, 1.0-1~deb13 for Debian 13.
# The builds are told apart by name; a PC upgraded from 12 to 13 takes 13's,
# whose version is the higher; all sort above the 1.0~deb12 and 1.0~deb13 of
# before the Debian revision, and below 1.0-1 itself, so that the package
# Debian ships replaces them. The entry is dated one second after the entry
# below it, so that it is the newest and the same commit always gives the
# same packages. Where the release table (release/releases) gives the release
# fields of debian/control of its own (an older Standards-Version, fields an
# older dpkg does not default), they are written into its source.
#
# Usage: deb_source.sh OUTDIR [CODENAME SUFFIX]
# An empty SUFFIX gives the source as committed, the one an upload carries.
# Without CODENAME and SUFFIX (a system the release table does not name):
# the release this machine runs (ubuntu24.04 on Ubuntu 24.04); with no release
# number, the plain version.
# Prints the path of the unpacked source, OUTDIR/kurvan-<version>, beside which
# lies OUTDIR/kurvan_<version>.dsc; earlier versions' source packages in OUTDIR
# are removed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# Only a checkout's own top folder: an unpacked source package below a checkout
# would otherwise pack the checkout around it.
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix=deb_source.sh
checkout_top "$root" || fail "$root is no git checkout; in an unpacked source package, run dpkg-buildpackage there"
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

field() { dpkg-parsechangelog -l "$1/debian/changelog" -S "$2"; }
version=$(field "$root" Version)
upstream=${version%-*}
tree=$work/kurvan-$upstream
orig=$work/kurvan_$upstream.orig.tar.xz
# The commit's files with the modes git records (644, or 755 where executable).
git -C "$root" -c tar.umask=022 archive --format=tar --prefix="kurvan-$upstream/" HEAD -- . ':(exclude)debian' \
    | xz -6 -T1 >"$orig"
tar -xJf "$orig" -C "$work"
git -C "$root" -c tar.umask=022 archive --format=tar --prefix="kurvan-$upstream/" HEAD -- debian | tar -x -C "$work"
[ -z "$suffix" ] || version=$version~$suffix

if [ -n "$suffix" ]; then
    entry=$work/changelog
    stamp=$(($(field "$tree" Timestamp) + 1))
    printf 'kurvan (%s) %s; urgency=medium\n\n  * Built for %s.\n\n -- %s  %s\n\n' \
        "$version" "$codename" "$codename" "$(field "$tree" Maintainer)" \
        "$(LC_ALL=C date -u -R -d "@$stamp")" >"$entry"
    cat "$tree/debian/changelog" >>"$entry"
    mv "$entry" "$tree/debian/changelog"
    chmod 644 "$tree/debian/changelog"
    # The release's own fields of the source paragraph, Name:value each.
    fields=$(release_column "$codename" 6) || fail "release/releases cannot be read"
    for f in $(echo "$fields" | tr , ' ' | sed 's/^-$//'); do
        awk -v n="${f%%:*}" -v v="${f#*:}" '
            !end && index($0, n ":") == 1 { print n ": " v; done = 1; next }
            !end && /^$/ { if (!done) print n ": " v; end = 1 }
            { print }' "$tree/debian/control" >"$work/control"
        mv "$work/control" "$tree/debian/control"
        chmod 644 "$tree/debian/control"
    done
    # dpkg-source clamps the times in its tarball to the entry's date, but
    # not those before it: dated so, what is written here gives the same bytes
    # whenever this runs, also in the second the entry below was made.
    touch -d "@$stamp" "$tree/debian/changelog" "$tree/debian/control" "$tree/debian"
fi
# The source package of an earlier version goes too, so that OUTDIR holds this one only.
rm -rf "$out"/kurvan-* "$out"/kurvan_*.dsc "$out"/kurvan_*.tar.*
(cd "$work" && dpkg-source -q -b "kurvan-$upstream" >/dev/null)
mv "$work/kurvan_$version.dsc" "$work/kurvan_$version.debian.tar.xz" "$orig" "$out/"
mv "$tree" "$out/kurvan-$version"
echo "$out/kurvan-$version"
