#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Qt for Windows from Debian's own qt6-base source, inside the build root of
# release/windows/build.sh (the checkout in /build/kurvan):
#   qt.sh key           the cache key: the source version and a hash of what
#                       else goes into the build (qt.options, the toolchain,
#                       this script, the patches, the compilers' versions)
#   qt.sh build PREFIX  fetches the source through apt (the root's signed
#                       deb-src index), configures it with qt.options for
#                       mingw-w64, builds and installs it into PREFIX, with the
#                       licences of its source in PREFIX/licences
# The host tools are the root's qt6-base-dev-tools of the same source version.
# See docs/windows-build.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix="FAIL (windows, Qt)"
start=${KURVAN_START:-$(date +%s)}

# The source version is that of the host tools, which must match it.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools) || fail "no qt6-base-dev-tools in the root"
compilers=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build) || fail "the cross compilers are missing"

key() {
    {
        echo "$version"
        echo "$compilers"
        cat "$here/qt.options" "$here/toolchain.cmake" "$here/qt.sh"
        [ ! -d "$here/qt-patches" ] || cat "$here"/qt-patches/*
    } | sha256sum | cut -c1-12
}

case ${1:-} in
    key) echo "qt-$version-$(key)"; exit 0 ;;
    build) prefix=${2:?usage: qt.sh build PREFIX} ;;
    *) echo "usage: $0 key | build PREFIX" >&2; exit 2 ;;
esac

jobs=$(nproc)
work=/build/qt
logs=/build/logs
mkdir -p "$work" "$logs"
cd "$work"
say() { printf '  [%s] windows: %s\n' "$(elapsed "$start")" "$*"; }

say "fetching qt6-base $version with apt-get source"
apt-get -q source "qt6-base=$version" >"$logs/qt-source.log" 2>&1 || { tail -n 20 "$logs/qt-source.log" >&2; fail "apt-get source qt6-base=$version"; }
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$src" ] || fail "no source folder after apt-get source"
if [ -d "$here/qt-patches" ]; then
    for p in "$here"/qt-patches/*.patch; do
        patch -d "$src" -p1 <"$p" >>"$logs/qt-source.log" || fail "patch $p"
    done
fi

say "configuring Qt"
mkdir -p build
# shellcheck disable=SC2046 # qt.options holds one option a word
(cd build && "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
    $(sed 's/#.*//' "$here/qt.options") \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$logs/qt-configure.log" 2>&1 \
    || { tail -n 40 "$logs/qt-configure.log" >&2; fail "configure: see $logs/qt-configure.log"; }

say "compiling Qt on $jobs cores"
# Ninja's status as the percentage lib.sh's progress reads.
NINJA_STATUS='[%p] ' cmake --build build --parallel "$jobs" >"$logs/qt-build.log" 2>&1 &
build_pid=$!
tail -n +1 -F --pid="$build_pid" "$logs/qt-build.log" 2>/dev/null | progress "windows: Qt" "$start"
wait "$build_pid" || { tail -n 40 "$logs/qt-build.log" >&2; fail "Qt's build: see $logs/qt-build.log"; }
cmake --install build >"$logs/qt-install.log" 2>&1 || fail "Qt's install: see $logs/qt-install.log"

# What the LGPL asks to ship beside the DLLs: Qt's licences, those of the
# libraries bundled into it, Debian's copyright file that names them all, and
# which source this is.
mkdir -p "$prefix/licences"
cp -r "$src/LICENSES" "$prefix/licences/"
cp "$src/debian/copyright" "$prefix/licences/debian-copyright.txt"
(cd "$src" && find src/3rdparty \( -iname 'LICENSE*' -o -iname 'LICENCE*' -o -iname 'COPYING*' -o -name FTL.TXT \
    -o -name 'qt_attribution.json' \) -type f | LC_ALL=C sort | while IFS= read -r f; do
    mkdir -p "$prefix/licences/$(dirname "$f")" && cp "$f" "$prefix/licences/$f"
done)
cat >"$prefix/licences/QT-SOURCE.txt" <<EOT
The Qt libraries in this folder (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the
plugins) were built from Debian's source package qt6-base, version $version
(Qt $(echo "$version" | sed 's/[+~-].*//') with Debian's patches), as apt-get source unpacks it, with
the mingw-w64 cross compilers of Debian 13 (trixie):
$compilers

Debian's archive keeps that source; with a deb-src entry of Debian 13 in apt's
sources, this fetches and unpacks it: apt-get source qt6-base=$version
The configure options: $(sed 's/#.*//' "$here/qt.options" | xargs)
Qt is licensed under the GNU Lesser General Public License version 3
(LICENSES/LGPL-3.0-only.txt); the libraries bundled into it are listed with
their licences in debian-copyright.txt and src/3rdparty/.
EOT
say "Qt $version built and installed"
