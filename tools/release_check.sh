#!/bin/sh
# Builds and checks Kurvan's package for one Debian release as Debian's own
# infrastructure does, each step in a clean root of that release:
#   1. mmdebstrap makes a root that holds only build-essential, and a minimal
#      one to install and test the package in (tarballs);
#   2. sbuild builds the release's source package (tools/deb_source.sh) in it,
#      installing just the declared Build-Depends and running the tests; then
#      lintian of that release runs in that root;
#   3. blhc checks that the build log shows every hardening flag;
#   4. piuparts installs, removes and purges the package in a fresh minimal
#      root, and autopkgtest runs debian/tests against the installed package
#      in another;
#   5. a second build in a fresh root must give byte-identical packages.
# Runs as root without touching the machine's own /dev: mmdebstrap, sbuild and
# autopkgtest use unshare, which needs a subordinate id range for root.
#
# Usage: release_check.sh OUTDIR CODENAME SUFFIX     (e.g. build/releases trixie deb13)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1/$2"
out=$(cd "$1/$2" && pwd)
codename=$2 suffix=$3
say() { printf '\n=== %s: %s\n' "$codename" "$*"; }
fail() { echo "FAIL ($codename): $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "run as root: piuparts needs it"
if ! grep -q '^root:' /etc/subuid || ! grep -q '^root:' /etc/subgid; then
    usermod --add-subuids 100000-165535 --add-subgids 100000-165535 root
fi

start=$(date +%s)
say "clean roots: one with build-essential, one minimal"
tarball=$out/buildd.tar
minbase=$out/minbase.tar.gz
rm -f "$tarball" "$minbase"
mmdebstrap --quiet --mode=unshare --variant=buildd --skip=output/mknod "$codename" "$tarball"
# piuparts unpacks it with gzip; its device nodes are the root's own.
mmdebstrap --quiet --mode=unshare --variant=minbase "$codename" "$minbase"

say "source package"
rm -rf "$out/build1" "$out/build2"
mkdir -p "$out/build1" "$out/build2"
sh "$root/tools/deb_source.sh" "$out/source" "$codename" "$suffix" >/dev/null
dsc=$(ls "$out"/source/kurvan_*+"$suffix".dsc)

# lintian of the release runs in the build's root and fails the build when it fails.
config=$out/sbuildrc
cat >"$config" <<'CONF'
$lintian_opts = ['--fail-on', 'error,warning', '--display-info'];
$lintian_require_success = 1;
1;
CONF
# The build path is fixed, as on Debian's reproducibility builders.
sbuild_in() {
    dir=$1
    shift
    (cd "$dir" && SBUILD_CONFIG=$config sbuild --chroot-mode=unshare --chroot="$tarball" --dist="$codename" \
        --arch-any --no-arch-all --build-path=/build/reproducible-path --no-source-only-changes \
        --no-apt-upgrade --no-apt-distupgrade --no-run-piuparts --no-run-autopkgtest "$@" "$dsc")
}

say "build with the tests, and lintian"
sbuild_in "$out/build1" --run-lintian || fail "sbuild or lintian failed: see the log in $out/build1"
log=$(ls "$out"/build1/kurvan_*.build | head -n 1)
sed -n '/^Running lintian/,/Lintian run/p' "$log"
deb=$(ls "$out"/build1/kurvan_*.deb)

say "hardening flags in the build log"
blhc --all "$log" || fail "blhc: flags missing in $log"
echo "blhc: every hardening flag in $log"
# dpkg-buildflags' optimisation alone: no build type of CMake's adds its own.
! grep -E '^/usr/bin/c\+\+ .* -O3 ' "$log" || fail "a compiler call with CMake's -O3"

say "piuparts: install, remove and purge in a minimal root"
# Debian 13's debconf leaves its own scratch folder behind whatever the package;
# this piuparts predates it.
piuparts --distribution="$codename" --basetgz="$minbase" --ignore=/var/cache/debconf/tmp.ci/ "$deb" >"$out/piuparts.log" 2>&1 \
    || { tail -n 40 "$out/piuparts.log" >&2; fail "piuparts: see $out/piuparts.log"; }
tail -n 2 "$out/piuparts.log"

say "autopkgtest: debian/tests against the installed package"
rm -rf "$out/autopkgtest"
autopkgtest --apt-upgrade --output-dir="$out/autopkgtest" "$deb" "$dsc" \
    -- unshare --release "$codename" --arch "$(dpkg --print-architecture)" --tarball "$minbase" \
    >"$out/autopkgtest.log" 2>&1 || { tail -n 40 "$out/autopkgtest.log" >&2; fail "autopkgtest: see $out/autopkgtest.log"; }
cat "$out/autopkgtest/summary"

say "second build, to compare"
sbuild_in "$out/build2" --no-run-lintian \
    || fail "second build failed: see the log in $out/build2"
for deb in "$out"/build1/*.deb; do
    other=$out/build2/$(basename "$deb")
    cmp "$deb" "$other" || fail "$(basename "$deb") differs between two builds"
    sha256sum "$deb" "$other"
done
echo "reproducible: both builds gave the same bytes"

rm -f "$tarball" "$minbase"
say "passed in $(($(date +%s) - start)) s: $(cd "$out/build1" && ls *.deb | tr '\n' ' ')"
