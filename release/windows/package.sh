#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The Windows installer and zip of one program folder (kurvan.exe, its DLLs and
# plugins, licences/), the same bytes from the same input: in OUTDIR
# kurvan-VERSION-windows-ARCH-setup.exe and kurvan-VERSION-windows-ARCH.zip,
# whose one folder holds the program as the installer installs it, with
# Kurvan's licence (LICENSE.txt) and the sample spectrum (AU_00.ZEL).
# With WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY (PEM files: the certificate,
# with its chain, and its key) kurvan.exe, the installer and the uninstaller
# are signed (release/windows/sign.sh). See docs/windows.md.
#
# Usage: package.sh PROGRAM_DIR OUTDIR VERSION ARCH   (from any folder)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix=package.sh

[ $# = 4 ] || fail "usage: $0 PROGRAM_DIR OUTDIR VERSION ARCH"
program=$1 outdir=$2 version=$3 arch=$4
[ -f "$program/kurvan.exe" ] || fail "$program holds no kurvan.exe"
[ -d "$program/licences" ] || fail "$program holds no licences/ folder"
echo "$version" | grep -Eqx '[0-9]+(\.[0-9]+){0,3}' || fail "version $version is not one to four numbers"
# The installer is a 64-bit program: a 32-bit one does nothing under a 64-bit-only wine.
case $arch in
    x86_64) nsis_target=amd64-unicode ;;
    *) fail "architecture $arch: only x86_64 is packed" ;;
esac
for tool in makensis zip icotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages nsis, zip, icoutils)"
done
if [ -n "${WINDOWS_SIGN_CERT:-}${WINDOWS_SIGN_KEY:-}" ]; then
    if [ ! -f "${WINDOWS_SIGN_CERT:-}" ] || [ ! -f "${WINDOWS_SIGN_KEY:-}" ]; then
        fail "WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY must both name PEM files"
    fi
    signing=yes
else
    signing=no
fi

# Every date inside the installer and the zip is the release's, from the
# latest entry of debian/changelog unless the caller set one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/debian/changelog" -STimestamp) \
        || fail "no date in debian/changelog"
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8

name=kurvan-$version-windows-$arch
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
# The staged program folder, the generated lists and the icon.
work=$outdir/package
rm -rf "$work"
mkdir -p "$work"
stage=$work/$name

# The program folder as it is installed. Names that the NSIS script could
# quote wrongly (", $, `, \, the wildcards * and ?) or a zip could encode
# otherwise (beyond ASCII) stop the run.
cp -R "$program" "$stage"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$root/data/AU_00.ZEL" "$stage/AU_00.ZEL"
odd=$(cd "$stage" && find . | LC_ALL=C grep -v '^[]A-Za-z0-9 !#%&'"'"'()+,./:;<=>@[^_{|}~-]*$') || true
[ -z "$odd" ] || fail "file names NSIS and zip cannot take as they are: $odd"
[ -z "$(find "$stage" ! -type f ! -type d)" ] || fail "$program holds something other than files and folders"
if [ $signing = yes ]; then
    sh "$root/release/windows/sign.sh" "$stage/kurvan.exe" || fail "signing kurvan.exe"
fi
chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The icon of the installer and the uninstaller, the program's own.
icotool --create --output="$work/kurvan.ico" "$root/resources/images/logo3.png" "$root/resources/desktop/kurvan.png"

# What the installer copies and the uninstaller removes, file by file in a
# fixed order, so the uninstaller removes only what was installed.
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) > "$work/files.txt"
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) > "$work/folders.txt"
awk -v stage="$stage" '
    { n = split($0, part, "/"); dir = ""; for (i = 1; i < n; i++) dir = dir "\\" part[i]
      if (dir != last) { printf "SetOutPath \"$INSTDIR%s\"\n", dir; last = dir }
      printf "File \"%s/%s\"\n", stage, $0 }
    BEGIN { last = "none" }' "$work/files.txt" > "$work/files.nsh"
# shellcheck disable=SC2016 # $INSTDIR is NSIS's
{
    sed 's|/|\\|g; s|^\(.*\)$|Delete "$INSTDIR\\\1"|' "$work/files.txt"
    sed 's|/|\\|g; s|^\(.*\)$|RMDir "$INSTDIR\\\1"|' "$work/folders.txt"
} > "$work/unfiles.nsh"
size_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", (s + 1023) / 1024 }')
version4=$(echo "$version.0.0.0" | cut -d. -f1-4)

set -- -V2 -NOCD "-DVERSION=$version" "-DVERSION4=$version4" "-DARCH=$arch" "-DSTAGE=$stage" "-DWORK=$work" \
    "-DSIZE_KB=$size_kb" "-DOUTFILE=$outdir/$name-setup.exe"
[ $signing = no ] || set -- "$@" "-DSIGN=sh $root/release/windows/sign.sh"
# makensis takes Target only in the script, which says amd64-unicode; checked here.
grep -q "^Target $nsis_target\$" "$root/release/windows/kurvan.nsi" || fail "kurvan.nsi does not build $nsis_target"
rm -f "$outdir/$name-setup.exe" "$outdir/$name.zip"
makensis "$@" "$root/release/windows/kurvan.nsi" >"$work/makensis.log" 2>&1 || {
    cat "$work/makensis.log" >&2
    fail "makensis"
}

# The zip: the one folder, names sorted, no extra fields (owner, times beyond
# the DOS time, which is the release's in UTC); folders come from the names.
(cd "$work" && find "$name" -type f | sort | zip -q -X -9 -@ "$outdir/$name.zip") 2>"$work/zip.log" || {
    cat "$work/zip.log" >&2
    fail "zip"
}

# The lists and makensis's log stay in OUTDIR/package; the copy goes.
rm -rf "$stage"
echo "$outdir/$name-setup.exe: $(stat -c %s "$outdir/$name-setup.exe") bytes"
echo "$outdir/$name.zip: $(stat -c %s "$outdir/$name.zip") bytes"
echo "installed: $size_kb KiB in $(wc -l <"$work/files.txt") files; signed: $signing"
