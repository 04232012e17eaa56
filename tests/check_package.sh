#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Checks the Debian package that make deb wrote into a folder: lintian finds no
# error and no warning, its control fields, its Debian documentation, every file
# unpacked under /usr (installed_files.sh), and the unpacked program run by the
# end-to-end test.
# Usage: check_package.sh <folder> <lintian> <dpkg-deb> <desktop-file-validate> <metainfo validator command>
#                         <tree validator command> <application id> <version> <e2e command...>
set -eu
dir=$1
lintian=$2
dpkg_deb=$3
validate_desktop=$4
validate_metainfo=$5
validate_tree=$6
id=$7
version=$8
shift 8
# shellcheck source=tests/installed_files.sh
. "$(dirname "$0")/installed_files.sh"
debs=$(ls "$dir"/kurvan_*.deb 2>/dev/null || true)
[ -n "$debs" ] || fail "no kurvan_*.deb in $dir: make deb writes it"
[ "$(echo "$debs" | wc -l)" = 1 ] || fail "more than one package in $dir: $debs"
deb=$debs

# Every tag is shown, informational ones too; overrides shipped in the package count.
"$lintian" --fail-on error,warning --display-info "$deb" || fail "lintian on $deb"

field() { "$dpkg_deb" --field "$deb" "$1"; }
[ "$(field Package)" = kurvan ] || fail "package name $(field Package)"
# The project's version with a Debian revision and the release it was built for, as in its file name.
field Version | grep -qE "^$version-[0-9][0-9a-z.+]*(~[a-z]+[0-9.]+)?\$" \
    || fail "package version $(field Version) is not $version for a release"
[ "$(basename "$deb")" = "kurvan_$(field Version)_$(field Architecture).deb" ] || fail "file name $deb"
[ "$(field Section)" = science ] || fail "section $(field Section)"
# Found by dpkg-shlibdeps; the program draws with whatever sans-serif font
# fontconfig picks, so it names no font.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
echo "$depends" | grep -qx libqt6widgets6 || fail "no dependency on libqt6widgets6"
! echo "$depends" | grep -q '^fonts-' || fail "a dependency on a font: $(field Depends)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
trap 'exit 1' INT TERM HUP
"$dpkg_deb" -x "$deb" "$root"
check_installed "$root/usr" "$id" "$version"
doc=$root/usr/share/doc/kurvan
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
    || fail "copyright is not machine-readable"
grep -q '^ Permission is hereby granted, free of charge' "$doc/copyright" || fail "copyright lacks the licence"
gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -qF "kurvan ($(field Version)) " \
    || fail "changelog's latest entry is not $(field Version)"

# The end-to-end test names the program it starts: it must be the unpacked one.
out=$(KURVAN_E2E_BINARY=$root/usr/bin/kurvan "$@" 2>&1) || { printf '%s\n' "$out"; fail "end-to-end test"; }
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -qF "kurvan: $root/usr/bin/kurvan" || fail "the test did not start the unpacked kurvan"
echo "package valid: $deb"
