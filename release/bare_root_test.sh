#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Runs `make test` as a newcomer would on a bare machine of one Debian release:
# a fresh clone of this repository's HEAD in a minimal root of the release that
# holds only git, make and sudo, everything else installed by make test itself,
# run by a plain user who may use sudo, as on a lab's PC.
# mmdebstrap makes the root in a user namespace, runs the test as a hook and
# throws the root away afterwards; the log stays in OUTDIR.
#
# With BY_HAND=yes it then builds the package by hand in the checkout, with the
# commands docs/building.md gives for another Debian-based system.
#
# Usage: bare_root_test.sh OUTDIR CODENAME [MAKE ARGUMENTS]   (e.g. build/releases trixie)
# The make arguments default to "test"; "fuzz FUZZ_SECONDS=30 bench deb" tries the others.
# See docs/packaging.md, "Built and checked as Debian does".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
mkdir -p "$1/$2"
out=$(cd "$1/$2" && pwd)
codename=$2
shift 2
targets=${*:-test}
# The README's build by hand, as written but for apt's confirmation.
by_hand=
[ "${BY_HAND:-}" != yes ] || by_hand="cd clone && sudo apt-get install -y build-essential && sudo apt-get build-dep -y ./ \
&& dpkg-buildpackage -b -us -uc && ls ../kurvan_*.deb"
fail_prefix="FAIL ($codename)"

clone=$out/clone
rm -rf "$clone"
trap 'rm -rf "$clone"' EXIT
trap 'exit 1' INT TERM HUP
git clone --quiet "$root" "$clone"
log=$out/make-$(echo "$targets" | cut -d' ' -f1).log
start=$(date +%s)
echo "make $targets in a bare $codename root, from a clone of $(git -C "$root" rev-parse --short HEAD); log: $log"
# The root's own proc, sys and device nodes are set up and taken down by mmdebstrap.
make_root "$codename" --variant=minbase --include=git,make,ca-certificates,sudo \
    --customize-hook="$root/release/hooks/plain_user.sh \"\$1\" physicist" \
    --customize-hook="copy-in $clone /home/physicist" \
    --customize-hook="chroot \"\$1\" chown -R physicist: /home/physicist/clone" \
    --customize-hook="chroot \"\$1\" runuser -l physicist -c 'cd clone && make $targets'" \
    ${by_hand:+--customize-hook="chroot \"\$1\" runuser -l physicist -c '$by_hand'"} \
    "$codename" /dev/null >"$log" 2>&1 \
    || { tail -n 60 "$log" >&2; fail "make $targets in a bare root: see $log"; }
rm -rf "$clone"
grep -E 'tests passed|cases of .* programs' "$log" || true
echo "make $targets passed in a bare $codename root in $(($(date +%s) - start)) s"
