#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Builds the source an upload to Debian carries (debian/ as committed: version
# 1.0-1, unstable, no release entry) as Debian's buildds would: sbuild in a
# clean sid root with the tests, the .changes with the source, and sid's
# lintian on the .dsc, the .debs and the .changes with every tag shown
# (-E -I --pedantic). lintian fails it on an error; each other tag it reports
# must be named with its reason in release/lintian-accepted, so that a new
# finding stops it until it is mended or accepted. The findings land in
# OUTDIR/unstable/ARCH/lintian.txt. See docs/upload.md.
#
# Usage: unstable_check.sh OUTDIR [ARCH]   (e.g. build/releases; ARCH defaults to this machine's)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
arch=${2:-$(dpkg --print-architecture)}
fail_prefix="FAIL (unstable $arch)"
start=$(date +%s)
# Named unstable, not sid, so that the .changes names the distribution an upload goes to.
sh "$root/release/build_package.sh" "$1" unstable '' "$arch" --run-lintian --source
out=$(cd "$1/unstable/$arch" && pwd)
log=$(build_log "$out/build1" "$arch")
[ -n "$log" ] || fail "no build log in $out/build1"
# Its findings, each tag with the notes (N:) of an override; sbuild's closing line is none.
log_part "$log" lintian | grep -E '^[EWIPXNO]: ' | grep -v '^I: Lintian run' >"$out/lintian.txt" || true
echo "sid's lintian -E -I --pedantic, from $log:"
cat "$out/lintian.txt"
unexplained=
tags=$(sed -n 's/^[EWIPXO]: [^:]*: \([^ ]*\).*/\1/p' "$out/lintian.txt" | sort -u)
accepted=$root/release/lintian-accepted
for tag in $tags; do
    # A tag counts only with a reason after it.
    awk -v t="$tag" '!/^#/ && $1 == t && NF > 1 { found = 1 } END { exit !found }' "$accepted" || unexplained="$unexplained $tag"
done
[ -z "$unexplained" ] || fail "lintian tags with no reason in $accepted:$unexplained"
echo "unstable: built, every lintian tag accepted with its reason in $accepted, in $(($(date +%s) - start)) s"
