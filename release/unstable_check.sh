#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Builds the source an upload to Debian carries (debian/ as committed: version
# 1.0-1, unstable, no release entry) as Debian's buildds would: sbuild in a
# clean sid root with the tests, the .changes with the source, and sid's
# lintian on the .dsc, the .debs and the .changes with every tag shown
# (-E -I --pedantic). lintian fails it on an error; each other tag it reports
# must be named with its reason in docs/packaging.md (a row "| `tag` |" of the
# upload's findings), so that a new finding stops it until it is mended or
# explained. The findings land in OUTDIR/unstable/ARCH/lintian.txt.
#
# Usage: unstable_check.sh OUTDIR [ARCH]   (e.g. build/releases; ARCH defaults to this machine's)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${2:-$(dpkg --print-architecture)}
fail() { echo "FAIL (unstable $arch): $*" >&2; exit 1; }
start=$(date +%s)
# Named unstable, not sid, so that the .changes names the distribution an upload goes to.
sh "$root/release/build_package.sh" "$1" unstable '' "$arch" --run-lintian --source
out=$(cd "$1/unstable/$arch" && pwd)
log=$(ls "$out"/build1/kurvan_*_"$arch".build)
# Its findings, each tag with the notes (N:) of an override; sbuild's closing line is none.
sed -n '/^Running lintian/,/^I: Lintian run/p' "$log" | grep -E '^[EWIPXNO]: ' | grep -v '^I: Lintian run' \
    >"$out/lintian.txt" || true
echo "sid's lintian -E -I --pedantic, from $log:"
cat "$out/lintian.txt"
unexplained=
tags=$(sed -n 's/^[EWIPXO]: [^:]*: \([^ ]*\).*/\1/p' "$out/lintian.txt" | sort -u)
for tag in $tags; do
    grep -qF "| \`$tag\` |" "$root/docs/packaging.md" || unexplained="$unexplained $tag"
done
[ -z "$unexplained" ] || fail "lintian tags with no reason in docs/packaging.md:$unexplained"
echo "unstable: built, every lintian tag explained in docs/packaging.md, in $(($(date +%s) - start)) s"
