#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Builds Kurvan's package for one Debian release and architecture as Debian's
# buildds do: sbuild builds the release's source package (release/deb_source.sh)
# in a clean root of that release that holds only build-essential, installs
# just the declared Build-Depends and runs the tests.
#
# An architecture this machine runs natively (i386 on amd64) is built in a root
# of its own. Any other is cross-built, as Debian cross-builds: in this
# machine's root of the release, with the release's cross compiler and the
# Build-Depends of the package's architecture, so that compiler, CMake and the
# package tools run at native speed. Only the test programs are foreign: the
# binfmt handlers of make emulation run them through qemu-user, Xvfb and the
# other test tools stay native. sbuild turns the tests off in a cross build
# unless DEB_BUILD_OPTIONS is set; it is set here, with debhelper's word that
# this machine runs the package's programs (crossbuildcanrunhostbinaries).
# EMULATED=yes builds in a root of the architecture itself, which runs wholly
# under qemu-user and takes six to eight times as long: the native build that
# make compare-cross holds the cross-built package against.
#
# The root is made once by mmdebstrap as OUTDIR/CODENAME/<root's arch>/buildd.tar
# and kept for further builds; delete it to start from the archive's state again.
# The package lands in OUTDIR/CODENAME/ARCH/build1/ (BUILD=build2 for another
# folder), with the build log, its .changes and the .dsc it was built from beside it.
#
# Usage: build_package.sh OUTDIR CODENAME SUFFIX ARCH [SBUILD OPTIONS]
#        (e.g. build/releases bookworm deb12 arm64)
# See docs/packaging.md, "Built and checked as Debian does" and "Cross-building".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
[ $# -ge 4 ] || { echo "usage: $0 OUTDIR CODENAME SUFFIX ARCH [SBUILD OPTIONS]" >&2; exit 2; }
mkdir -p "$1/$2/$4"
outdir=$(cd "$1" && pwd)
out=$outdir/$2/$4
codename=$2 suffix=$3 arch=$4
shift 4
fail_prefix="FAIL ($codename $arch)"

# sbuild's unshare mode needs them too, where the root is made already.
sh "$root/release/subids.sh"
arch-test "$arch" >/dev/null 2>&1 || fail "this machine cannot run $arch programs: run make emulation first"

build_arch=$(root_arch "$arch") how=native
if ! arch-test -n "$arch" >/dev/null 2>&1; then
    how=emulated
    [ "$build_arch" = "$arch" ] || how=cross
fi
begin=$(date +%s)
mkdir -p "$outdir/$codename/$build_arch"
tarball=$outdir/$codename/$build_arch/buildd.tar
# An interrupted mmdebstrap leaves no half-made root behind.
trap 'rm -f "$tarball.new" "$out/sbuild.status"' EXIT
trap 'exit 1' INT TERM HUP
# A cross build resolves its Build-Depends with apt's own solver, which sbuild
# copies from this machine into a root that lacks it, where it fails against
# another release's libapt: so the root has its own, from apt-utils. A root
# made before without it is made anew.
if [ -s "$tarball" ] && ! tar -tf "$tarball" ./usr/lib/apt/solvers/apt >/dev/null 2>&1; then
    rm -f "$tarball"
fi
if [ ! -s "$tarball" ]; then
    echo "  [$(elapsed "$begin")] $codename $arch: making a clean root with build-essential, $tarball"
    make_root "$codename" --variant=buildd --include=apt-utils --architectures="$build_arch" \
        --skip=output/mknod --format=tar "$codename" "$tarball.new"
    mv "$tarball.new" "$tarball"
fi
# sbuild's own options for the three ways.
case $how in
    cross)
        profiles=cross
        case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profiles="cross nocheck" ;; esac
        export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }crossbuildcanrunhostbinaries"
        set -- --build="$build_arch" --host="$arch" --profiles="$profiles" "$@"
        ;;
    *) set -- --arch="$arch" "$@" ;;
esac

src=$(sh "$root/release/deb_source.sh" "$out/source" "$codename" "$suffix")
dsc=$out/source/kurvan_${src##*/kurvan-}.dsc

# lintian of the release runs in the build's root and fails the build when it
# fails. The upload's source (no SUFFIX) is shown every tag, overridden ones
# too, as Debian's reviewers see it; it fails on errors only, and
# release/unstable_check.sh holds each other tag against release/lintian-accepted.
config=$out/sbuildrc
opts="'--fail-on', 'error,warning', '--display-info'"
[ -n "$suffix" ] || opts="'--fail-on', 'error', '--display-info', '--display-experimental', '--pedantic', '--show-overrides'"
sed -e '/^#/d' -e "s|@LINTIAN_OPTS@|$opts|" "$root/release/sbuildrc.in" >"$config"

dir=$out/${BUILD:-build1}
rm -rf "$dir"
mkdir -p "$dir"
start=$(date +%s)
log=$dir/kurvan_${src##*/kurvan-}_$arch.build
echo "  [$(elapsed "$begin")] $codename $arch: sbuild builds kurvan ${src##*/kurvan-} ($how, in the $build_arch root); the whole log: $log"
# The build path is fixed, as on Debian's reproducibility builders. sbuild's
# log goes to its file and, through progress, as the steps it has reached to
# the terminal; its status comes back through a file, past the pipe.
rm -f "$out/sbuild.status"
{
    rc=0
    (cd "$dir" && SBUILD_CONFIG=$config sbuild --verbose --chroot-mode=unshare --chroot="$tarball" \
        --dist="$codename" --arch-any --no-arch-all --build-path=/build/reproducible-path \
        --no-source-only-changes --no-apt-upgrade --no-apt-distupgrade --no-run-piuparts --no-run-autopkgtest \
        "$@" "$dsc") 2>&1 || rc=$?
    echo "$rc" >"$out/sbuild.status"
} | progress "$codename $arch" "$begin"
if [ "$(cat "$out/sbuild.status")" != 0 ]; then
    [ ! -f "$log" ] || tail -n 40 "$log" >&2
    fail "sbuild failed: see $log"
fi
# The source it was built from, beside the build's .changes: make repo publishes
# the package only where this is the source the checkout's commit gives.
cp "$dsc" "$dir/"
echo "$how" >"$dir/how"
echo "  [$(elapsed "$begin")] $codename $arch: built ($how) in $(($(date +%s) - start)) s: $(cd "$dir" && ls kurvan_*.deb)"
