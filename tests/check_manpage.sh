#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Renders the manual page as man shows it in a UTF-8 terminal: no warning from
# man or groff, every section there, German letters as they are written.
# Usage: check_manpage.sh <man> <kurvan.1 or kurvan.1.gz> <version>
set -eu
man=$1
page=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out" "$out.err"' EXIT
trap 'exit 1' INT TERM HUP

LC_ALL=C.UTF-8 MANWIDTH=80 "$man" --warnings -l "$page" >"$out" 2>"$out.err"
[ ! -s "$out.err" ] || { cat "$out.err" >&2; fail "man --warnings printed the above"; }

for section in NAME SYNOPSIS DESCRIPTION PANEL MENUS SMOOTHING 'ZEL FORMAT' 'READING A FILE' \
               'EXIT STATUS' FILES AUTHORS; do
    grep -qx "$section" "$out" || fail "no section $section"
done
# Where a line breaks, and where a word is hyphenated, is the formatter's to
# choose and differs between groff releases: the texts are looked for in the
# running text, its lines joined and their hyphenation (U+2010 at a line's end)
# undone.
flat=$(sed -e ':a' -e '/‐$/{N; s/‐\n *//; ba}' "$out" | tr '\n' ' ' | tr -s ' ')
for text in 'Glätten' 'Kanäle: 200' 'Höhe: 200' 'Über Kurvan' '1, 1, 2, 2, 4, 6, 4, 2, 2, 1, 1'; do
    printf '%s\n' "$flat" | grep -qF "$text" || fail "\"$text\" does not render"
done
grep -q "^Kurvan $version " "$out" || fail "footer does not name Kurvan $version"
echo "manual page renders cleanly: $page"
