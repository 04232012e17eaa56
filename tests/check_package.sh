#!/bin/sh
# Checks the Debian package that make deb wrote: lintian finds no error and no
# warning, its control fields, every file unpacked under /usr
# (installed_files.sh), and the unpacked program run by the end-to-end test.
# Usage: check_package.sh <.deb> <lintian> <dpkg-deb> <desktop-file-validate> <appstreamcli>
#                         <application id> <version> <e2e command...>
set -eu
deb=$1
lintian=$2
dpkg_deb=$3
validate_desktop=$4
appstreamcli=$5
id=$6
version=$7
shift 7
. "$(dirname "$0")/installed_files.sh"
[ -s "$deb" ] || fail "$deb missing: make deb writes it"

# Every tag is shown, informational ones too; overrides shipped in the package count.
"$lintian" --fail-on error,warning --display-info "$deb" || fail "lintian on $deb"

field() { "$dpkg_deb" --field "$deb" "$1"; }
[ "$(field Package)" = kurvan ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Section)" = science ] || fail "section $(field Section)"
# Found by dpkg-shlibdeps, and what Qt loads at run time without a link.
for dep in libqt6widgets6 qt6-qpa-plugins fonts-dejavu-core; do
    field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$dep" || fail "no dependency on $dep"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$dpkg_deb" -x "$deb" "$root"
check_installed "$root/usr" "$id" "$version"

# The end-to-end test names the program it starts: it must be the unpacked one.
out=$(KURVAN_E2E_BINARY=$root/usr/bin/kurvan "$@" 2>&1) || { printf '%s\n' "$out"; fail "end-to-end test"; }
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -qF "kurvan: $root/usr/bin/kurvan" || fail "the test did not start the unpacked kurvan"
echo "package valid: $deb"
