#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Builds and checks Kurvan's package for one Debian release and architecture as
# Debian's own infrastructure does, each step in a clean root of that release
# and architecture:
#   1. mmdebstrap makes a minimal root to install and test the package in
#      (tarball); release/build_package.sh makes one holding only
#      build-essential;
#   2. sbuild builds the release's source package (release/build_package.sh) in
#      it, installing just the declared Build-Depends and running the tests;
#      then lintian of that release runs in that root;
#   3. blhc checks that the build log shows every hardening flag;
#   4. piuparts installs, removes and purges the package in a fresh minimal
#      root, and autopkgtest runs debian/tests against the installed package
#      in another;
#   5. a second build in a fresh root, beside step 4, must give
#      byte-identical packages.
# A foreign architecture is cross-built in this machine's root of the release,
# its test programs run through qemu-user (make emulation sets it up), and the
# roots of steps 1 and 4 are of that architecture and run under qemu-user.
# Step 5 is left out of an emulated build (EMULATED=yes, a quarter of an hour)
# unless REPRODUCE=yes.
# Runs as root without touching the machine's own /dev: mmdebstrap, sbuild and
# autopkgtest use unshare, which needs a subordinate id range for root.
#
# Usage: release_check.sh OUTDIR CODENAME SUFFIX [ARCH]
#        (e.g. build/releases trixie deb13 arm64; ARCH defaults to this machine's)
# Everything lands in OUTDIR/CODENAME/ARCH/, the package in build1/.
# See docs/packaging.md, "Built and checked as Debian does".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
codename=$2 suffix=$3 arch=${4:-$(dpkg --print-architecture)}
mkdir -p "$1/$codename/$arch"
outdir=$(cd "$1" && pwd)
out=$outdir/$codename/$arch
say() { printf '\n=== %s %s: %s\n' "$codename" "$arch" "$*"; }
fail_prefix="FAIL ($codename $arch)"

[ "$(id -u)" = 0 ] || fail "run as root: piuparts needs it"
if [ -z "${REPRODUCE:-}" ]; then
    REPRODUCE=yes
    [ "${EMULATED:-}" != yes ] || REPRODUCE=no
fi

start=$(date +%s)
say "clean roots: one with build-essential, one minimal"
# The build's root (release/build_package.sh): the architecture's own, or this
# machine's for a cross build.
tarball=$outdir/$codename/$(root_arch "$arch")/buildd.tar
minbase=$out/minbase.tar.gz
rm -f "$tarball" "$minbase"
# The roots are of this check only: gone when it ends, passed, failed or interrupted.
trap 'rm -f "$tarball" "$minbase"' EXIT
trap 'exit 1' INT TERM HUP
# piuparts unpacks it with gzip; its device nodes are the root's own.
# Its apt option, if any, stays in it for piuparts' and autopkgtest's apt.
make_root "$codename" --variant=minbase --architectures="$arch" "$codename" "$minbase"

say "build with the tests, and lintian"
sh "$root/release/build_package.sh" "$outdir" "$codename" "$suffix" "$arch" --run-lintian
log=$(build_log "$out/build1" "$arch")
[ -n "$log" ] || fail "no build log in $out/build1"
log_part "$log" lintian
deb=$(ls "$out"/build1/kurvan_*_"$arch".deb)
dsc=$out/source/kurvan_$(dpkg-deb -f "$deb" Version).dsc
tests=$(log_part "$log" tests)
[ -n "$tests" ] || fail "no test results in $log"
echo "$tests"

say "hardening flags in the build log"
# blhc passes over CMake's query of the compiler's predefined macros (for moc),
# which compiles nothing, only while it has no -std= flag; CMake 3.31 (Debian 13)
# gives it one, and Debian 14 calls the compiler by its triplet name, with -w
# and without -c. That query alone is let pass, and no other line.
blhc --all --arch="$arch" \
    --ignore-line='/usr/bin/(c\+\+|[a-z0-9_]+-linux-gnu[a-z]*-g\+\+) -std=c\+\+[0-9]+ (-w )?-dM -E (-c )?/usr/share/cmake-[0-9.]+/Modules/CMakeCXXCompilerABI\.cpp .*' \
    "$log" || fail "blhc: flags missing in $log"
echo "blhc: every hardening flag in $log"
# dpkg-buildflags' optimisation alone: no build type of CMake's adds its own
# (c++ or the triplet's g++).
! grep -E '^/usr/bin/[^ ]*(c|g)\+\+ .* -O3 ' "$log" || fail "a compiler call with CMake's -O3"

# The second build runs beside piuparts and autopkgtest, which install on
# one core most of their time; its lines are shown when it has ended.
if [ "$REPRODUCE" = yes ]; then
    say "second build, to compare (beside piuparts and autopkgtest)"
    # It makes the source package anew in source/: autopkgtest reads a copy.
    rm -rf "$out/source-tested"
    cp -a "$out/source" "$out/source-tested"
    dsc=$out/source-tested/${dsc##*/}
    rm -f "$tarball"
    BUILD=build2 sh "$root/release/build_package.sh" "$outdir" "$codename" "$suffix" "$arch" --no-run-lintian \
        >"$out/build2.log" 2>&1 &
    second=$!
    trap 'kill "$second" 2>/dev/null || true; rm -f "$tarball" "$minbase"' EXIT
fi

say "piuparts: install, remove and purge in a minimal root"
# Debian 13's debconf leaves its own scratch folder behind whatever the package;
# this piuparts predates it.
piuparts --distribution="$codename" --arch="$arch" --basetgz="$minbase" --ignore=/var/cache/debconf/tmp.ci/ \
    "$deb" >"$out/piuparts.log" 2>&1 \
    || { tail -n 40 "$out/piuparts.log" >&2; fail "piuparts: see $out/piuparts.log"; }
tail -n 2 "$out/piuparts.log"

say "autopkgtest: debian/tests against the installed package"
rm -rf "$out/autopkgtest"
autopkgtest --apt-upgrade --output-dir="$out/autopkgtest" "$deb" "$dsc" \
    -- unshare --release "$codename" --arch "$arch" --tarball "$minbase" \
    >"$out/autopkgtest.log" 2>&1 || { tail -n 40 "$out/autopkgtest.log" >&2; fail "autopkgtest: see $out/autopkgtest.log"; }
cat "$out/autopkgtest/summary"

if [ "$REPRODUCE" = yes ]; then
    say "second build, to compare"
    rc=0
    wait "$second" || rc=$?
    cat "$out/build2.log"
    [ $rc = 0 ] || fail "second build failed: see the log in $out/build2"
    sh "$root/release/compare_builds.sh" "$out/build1" "$out/build2" || fail "the two builds differ"
    echo "reproducible: both builds gave the same bytes"
fi

rm -f "$tarball" "$minbase"
say "passed in $(($(date +%s) - start)) s: $(cd "$out/build1" && stat -c '%n %s bytes' kurvan_*.deb | tr '\n' ' ')"
