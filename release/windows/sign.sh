#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Signs one Windows program (PE file) in place with Authenticode, by
# osslsigncode, with the certificate and key that WINDOWS_SIGN_CERT and
# WINDOWS_SIGN_KEY name (PEM; the certificate file may hold its chain).
# The signing time is SOURCE_DATE_EPOCH, so the same input signs to the same
# bytes; a time-stamp server (WINDOWS_SIGN_TIMESTAMP, a URL) makes the
# signature outlast the certificate, but its answer differs on every run.
# package.sh calls it for kurvan.exe, and makensis for the installer and the
# uninstaller.
#
# Usage: sign.sh FILE
set -eu
[ $# = 1 ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$1
: "${WINDOWS_SIGN_CERT:?names the certificate (PEM)}" "${WINDOWS_SIGN_KEY:?names the key (PEM)}"
: "${SOURCE_DATE_EPOCH:?the signing time}"
command -v osslsigncode >/dev/null || { echo "osslsigncode is missing (Debian package osslsigncode)" >&2; exit 1; }
set -- -certs "$WINDOWS_SIGN_CERT" -key "$WINDOWS_SIGN_KEY" -h sha256 -n Kurvan -time "$SOURCE_DATE_EPOCH"
[ -z "${WINDOWS_SIGN_TIMESTAMP:-}" ] || set -- "$@" -ts "$WINDOWS_SIGN_TIMESTAMP"
rm -f "$file.signed"
osslsigncode sign "$@" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
