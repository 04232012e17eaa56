#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make windows: Kurvan for 64-bit Windows, built in a clean root of one Debian
# release with Debian's mingw-w64 compilers against Qt built from that
# release's own qt6-base source, its tests run under wine, then packed
# (release/windows/package.sh, where there is one).
#   1. the root: mmdebstrap (release/lib.sh's make_root), with deb-src entries
#   2. Qt: release/windows/qt.sh, or the copy kept in OUTDIR/qt-VERSION-HASH
#      (or in KURVAN_QT_CACHE) from a run with the same source, options,
#      toolchain and compilers
#   3. Kurvan, its tests under wine and the program folder:
#      release/windows/kurvan.sh
#   4. package.sh PROGRAM_DIR OUTDIR VERSION ARCH, in the same root
# The results and the logs come out into OUTDIR; the root is thrown away.
#
# Usage: build.sh OUTDIR   (e.g. build/windows)
# See docs/windows-build.md.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix="FAIL (windows)"

# The one release the Windows build comes from: Debian 13, whose Qt 6.8 is a
# long-term release that supports Windows 10 and 11 (docs/windows-build.md).
release=trixie
# What the root holds: the cross compilers and CMake; Qt's host tools of the
# same source version (moc, rcc, uic and their CMake files); apt-get source's
# unpacker; wine and an X server for the tests, and the native compiler of
# the end-to-end test, which drives kurvan.exe; the packer's tools.
packages="g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev qt6-base-dev-tools dpkg-dev patch xz-utils
wine wine64 xvfb xauth xdotool fonts-dejavu-core g++
nsis osslsigncode zip unzip icoutils openssl"

# Inside the root, from the customize hook: $2 the root, $3 OUTDIR, $4 the start.
if [ "${1:-}" = --hook ]; then
    dir=$2 out=$3 start=$4
    say() { printf '  [%s] windows: %s\n' "$(elapsed "$start")" "$*"; }
    in_root() {
        # shellcheck disable=SC2086 # the signing variables, one word each
        chroot "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
            KURVAN_START="$start" SOURCE_DATE_EPOCH="$epoch" $signing ${WINDOWS_SIGN_TIMESTAMP:+WINDOWS_SIGN_TIMESTAMP="$WINDOWS_SIGN_TIMESTAMP"} "$@"
    }
    # The checkout's files as git sees them (also those changed or new, not
    # those it ignores), in the one place inside the root, so that paths in
    # what is built are the same in every run.
    mkdir -p "$dir/build/kurvan"
    # shellcheck disable=SC2016 # the inner script's $f
    (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c \
        'for f; do [ ! -e "$f" ] || printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) | tar -C "$dir/build/kurvan" -xf -
    # What is built from them is dated by the latest entry of debian/changelog,
    # whatever date the files have in this checkout.
    epoch=$(chroot "$dir" dpkg-parsechangelog -l /build/kurvan/debian/changelog -STimestamp)
    find "$dir/build/kurvan" -exec touch -h -d "@$epoch" {} +
    # The record of what was built from, each file's path and sha256, by which
    # make repo tells an installer of the commit it publishes.
    source_record "$dir/build/kurvan" >"$dir/build/source"
    # A code-signing certificate and key, where given, for release/windows/package.sh.
    signing=
    if [ -n "${WINDOWS_SIGN_CERT:-}${WINDOWS_SIGN_KEY:-}" ]; then
        mkdir -p "$dir/build/sign"
        install -m 600 "$WINDOWS_SIGN_CERT" "$dir/build/sign/cert.pem"
        install -m 600 "$WINDOWS_SIGN_KEY" "$dir/build/sign/key.pem"
        signing="WINDOWS_SIGN_CERT=/build/sign/cert.pem WINDOWS_SIGN_KEY=/build/sign/key.pem"
    fi
    key=$(in_root sh /build/kurvan/release/windows/qt.sh key)
    rc=0
    cached=
    for c in ${KURVAN_QT_CACHE:+"$KURVAN_QT_CACHE/$key"} "$out/$key"; do
        [ -n "$cached" ] || [ ! -f "$c/.complete" ] || cached=$c
    done
    if [ -n "$cached" ]; then
        say "Qt from $cached"
        mkdir -p "$dir/opt/qt" && cp -a "$cached/." "$dir/opt/qt/"
    else
        in_root sh /build/kurvan/release/windows/qt.sh build /opt/qt || rc=$?
        if [ $rc = 0 ]; then
            for c in ${KURVAN_QT_CACHE:+"$KURVAN_QT_CACHE/$key"} "$out/$key"; do
                rm -rf "$c" "$c.new" && mkdir -p "$c.new" && cp -a "$dir/opt/qt/." "$c.new/" \
                    && touch "$c.new/.complete" && mv "$c.new" "$c"
            done
            say "Qt kept in $out/$key"
        fi
    fi
    if [ $rc = 0 ] && [ -f "$dir/build/kurvan/release/windows/kurvan.sh" ]; then
        in_root sh /build/kurvan/release/windows/kurvan.sh /opt/qt /build/out || rc=$?
    fi
    # What was made and the logs come out, also from a failed run.
    mkdir -p "$out/logs"
    [ ! -d "$dir/build/logs" ] || cp -a "$dir/build/logs/." "$out/logs/"
    if [ -d "$dir/build/out" ]; then
        find "$out" -mindepth 1 -maxdepth 1 -name 'kurvan-*' -exec rm -rf {} +
        cp -a "$dir/build/out/." "$out/"
        if [ $rc = 0 ]; then
            for i in "$out"/kurvan-*-windows-*-setup.exe; do
                [ ! -f "$i" ] || cp "$dir/build/source" "${i%-setup.exe}.source"
            done
        fi
    fi
    exit $rc
fi

[ $# = 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
start=$(date +%s)
debs=$out/debs
mkdir -p "$debs"
rm -rf "$out/logs"
echo "windows: a $release root with $(echo "$packages" | wc -w) packages"
# Debian's Qt source comes through the same signed index as the packages:
# each deb entry of the root's sources gets its deb-src twin before apt's
# update. The packages downloaded are kept in OUTDIR/debs for the next run
# (apt checks them against the index again).
# shellcheck disable=SC2016 # the hooks' $1 is mmdebstrap's
make_root "$release" --variant=apt --include="$(echo "$packages" | xargs | tr ' ' ,)" \
    --skip=essential/unlink \
    --setup-hook='for f in "$1"/etc/apt/sources.list "$1"/etc/apt/sources.list.d/*.list; do
        [ ! -f "$f" ] || sed -n "s/^deb /deb-src /p" "$f" >>"$f"; done
        for f in "$1"/etc/apt/sources.list.d/*.sources; do
        [ ! -f "$f" ] || sed -i "s/^Types: deb\$/Types: deb deb-src/" "$f"; done' \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
    --setup-hook="sync-in '$debs' /var/cache/apt/archives" \
    --customize-hook="sync-out /var/cache/apt/archives '$debs'" \
    --customize-hook="sh '$root/release/windows/build.sh' --hook \"\$1\" '$out' '$start'" \
    "$release" /dev/null || fail "the build in the $release root failed after $(elapsed "$start"): logs in $out/logs"
echo "windows: done in $(elapsed "$start"), in $out; processor time (user, system) of the run:"
times | tail -n 1
