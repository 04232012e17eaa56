#!/bin/sh
# Builds Kurvan's package for one Debian release and architecture as Debian's
# buildds do: sbuild builds the release's source package (tools/deb_source.sh)
# in a clean root of that release and architecture that holds only
# build-essential, installs just the declared Build-Depends and runs the tests.
# A foreign architecture's root runs under qemu-user (make emulation sets it
# up); i386 runs natively on amd64.
#
# The root is made once by mmdebstrap as OUTDIR/CODENAME/ARCH/buildd.tar and
# kept for further builds; delete it to start from the archive's state again.
# The package lands in OUTDIR/CODENAME/ARCH/build1/ (BUILD=build2 for another
# folder), with the build log and the commit it was built from (commit) beside it.
#
# Usage: build_package.sh OUTDIR CODENAME SUFFIX ARCH [SBUILD OPTIONS]
#        (e.g. build/releases bookworm deb12 arm64)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 4 ] || { echo "usage: $0 OUTDIR CODENAME SUFFIX ARCH [SBUILD OPTIONS]" >&2; exit 2; }
mkdir -p "$1/$2/$4"
out=$(cd "$1/$2/$4" && pwd)
codename=$2 suffix=$3 arch=$4
shift 4
fail() { echo "FAIL ($codename $arch): $*" >&2; exit 1; }

sh "$root/tools/subids.sh"
arch-test "$arch" >/dev/null 2>&1 || fail "this machine cannot run $arch programs: run make emulation first"

. "$root/tools/common.sh"
begin=$(date +%s)
tarball=$out/buildd.tar
# An interrupted mmdebstrap leaves no half-made root behind.
trap 'rm -f "$out/buildd.new.tar" "$out/sbuild.status"' EXIT
trap 'exit 1' INT TERM HUP
if [ ! -s "$tarball" ]; then
    echo "  [$(elapsed "$begin")] $codename $arch: making a clean root with build-essential, $tarball"
    aptopt=$(release_aptopt "$codename")
    mmdebstrap --quiet --mode=unshare --variant=buildd --architectures="$arch" --skip=output/mknod \
        ${aptopt:+--aptopt="$aptopt"} "$codename" "$out/buildd.new.tar"
    mv "$out/buildd.new.tar" "$tarball"
fi

src=$(sh "$root/tools/deb_source.sh" "$out/source" "$codename" "$suffix")
dsc=$out/source/kurvan_${src##*/kurvan-}.dsc
commit=$(git -C "$root" rev-parse HEAD)

# lintian of the release runs in the build's root and fails the build when it
# fails. The upload's source (no SUFFIX) is shown every tag, overridden ones
# too, as Debian's reviewers see it; it fails on errors only, and
# tools/unstable_check.sh holds each other tag against docs/packaging.md.
config=$out/sbuildrc
opts="'--fail-on', 'error,warning', '--display-info'"
[ -n "$suffix" ] || opts="'--fail-on', 'error', '--display-info', '--display-experimental', '--pedantic', '--show-overrides'"
cat >"$config" <<CONF
\$lintian_opts = [$opts];
\$lintian_require_success = 1;
1;
CONF

dir=$out/${BUILD:-build1}
rm -rf "$dir"
mkdir -p "$dir"
start=$(date +%s)
log=$dir/kurvan_${src##*/kurvan-}_$arch.build
echo "  [$(elapsed "$begin")] $codename $arch: sbuild builds kurvan ${src##*/kurvan-}; the whole log: $log"
# The build path is fixed, as on Debian's reproducibility builders. sbuild's
# log goes to its file and, through progress, as the steps it has reached to
# the terminal; its status comes back through a file, past the pipe.
rm -f "$out/sbuild.status"
{
    rc=0
    (cd "$dir" && SBUILD_CONFIG=$config sbuild --verbose --chroot-mode=unshare --chroot="$tarball" \
        --dist="$codename" --arch="$arch" --arch-any --no-arch-all --build-path=/build/reproducible-path \
        --no-source-only-changes --no-apt-upgrade --no-apt-distupgrade --no-run-piuparts --no-run-autopkgtest \
        "$@" "$dsc") 2>&1 || rc=$?
    echo "$rc" >"$out/sbuild.status"
} | progress "$codename $arch" "$begin"
if [ "$(cat "$out/sbuild.status")" != 0 ]; then
    [ ! -f "$log" ] || tail -n 40 "$log" >&2
    fail "sbuild failed: see $log"
fi
# The commit it was built from, by which make repo tells a current package from an old one.
echo "$commit" >"$dir/commit"
echo "  [$(elapsed "$begin")] $codename $arch: built in $(($(date +%s) - start)) s: $(cd "$dir" && ls kurvan_*.deb)"
