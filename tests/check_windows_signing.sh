#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Signing of the Windows packages: with a throwaway code-signing certificate,
# release/windows/package.sh must sign kurvan.exe (in the zip and as the
# installer installs it), the installer and the uninstaller, each signature
# valid for osslsigncode against that certificate; two runs give the same
# bytes; without a certificate nothing is signed. The uninstaller is what the
# installer writes, so the installer runs under wine, in a prefix of its own.
#
# Usage: check_windows_signing.sh PROGRAM_DIR WORKDIR   (WORKDIR is emptied)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix="FAIL check_windows_signing.sh"
[ $# = 2 ] || fail "usage: $0 PROGRAM_DIR WORKDIR"
program=$1
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
for tool in openssl osslsigncode wine unzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
version=1.0 arch=x86_64
name=kurvan-$version-windows-$arch
# Signing does not depend on the DLLs: the program and its licences alone,
# which pack in seconds.
mkdir -p "$work/program"
cp -R "$program/kurvan.exe" "$program/licences" "$work/program/"
given=$program
program=$work/program

# A certificate for code signing, valid for a day, and its key.
openssl req -x509 -newkey rsa:3072 -nodes -days 1 -subj "/CN=Kurvan test signing" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.log" || fail "openssl: $(cat "$work/openssl.log")"

# verify FILE WHAT: FILE carries a valid signature by the test certificate.
verify() {
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 \
        || fail "$2 is not signed validly: $(tail -n 5 "$work/verify.log")"
    grep -q "Subject: /CN=Kurvan test signing" "$work/verify.log" || fail "$2 is signed by another certificate"
    echo "ok: $2 signed"
}
unsigned() {
    if osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >/dev/null 2>&1; then
        fail "$2 is signed without a certificate given"
    fi
    echo "ok: $2 not signed without a certificate"
}

for run in 1 2; do
    WINDOWS_SIGN_CERT=$work/cert.pem WINDOWS_SIGN_KEY=$work/key.pem \
        sh "$root/release/windows/package.sh" "$program" "$work/signed$run" $version $arch >/dev/null
done
for f in "$name-setup.exe" "$name.zip"; do
    cmp "$work/signed1/$f" "$work/signed2/$f" || fail "two signed runs differ in $f"
done
echo "ok: two signed runs give the same bytes"
verify "$work/signed1/$name-setup.exe" "the installer"
unzip -q -d "$work/zip" "$work/signed1/$name.zip" "$name/kurvan.exe"
verify "$work/zip/$name/kurvan.exe" "kurvan.exe in the zip"
# The program folder it was given stays as it was.
unsigned "$given/kurvan.exe" "the given kurvan.exe"

export HOME="$work"
wine_prefix "$work/wine" "$work/wineboot.log"
wine "$work/signed1/$name-setup.exe" /S '/D=C:\Kurvan' || fail "the signed installer failed"
wineserver -w
verify "$WINEPREFIX/drive_c/Kurvan/uninstall.exe" "the uninstaller"
verify "$WINEPREFIX/drive_c/Kurvan/kurvan.exe" "the installed kurvan.exe"
wine 'C:\Kurvan\uninstall.exe' /S || fail "the signed uninstaller failed"
wineserver -w
[ ! -e "$WINEPREFIX/drive_c/Kurvan" ] || fail "the signed uninstaller left C:\\Kurvan"

sh "$root/release/windows/package.sh" "$program" "$work/plain" $version $arch >/dev/null
unsigned "$work/plain/$name-setup.exe" "the installer"
echo "PASS check_windows_signing.sh"
