#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Kurvan for Windows inside the build root of release/windows/build.sh (the
# checkout in /build/kurvan): cross-built with its tests against the Qt in
# QT_PREFIX, the tests run under wine, the program folder put together, and
# packed by release/windows/package.sh where there is one.
# Usage: kurvan.sh QT_PREFIX OUTDIR
# See docs/windows-build.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix="FAIL (windows, Kurvan)"
qt=${1:?usage: kurvan.sh QT_PREFIX OUTDIR}
out=${2:?usage: kurvan.sh QT_PREFIX OUTDIR}
start=${KURVAN_START:-$(date +%s)}
arch=x86_64
triple=$arch-w64-mingw32
build=/build/kurvan-$arch
logs=/build/logs
mkdir -p "$logs" "$out"
say() { printf '  [%s] windows: %s\n' "$(elapsed "$start")" "$*"; }
# The version as CMake takes it: the latest entry of debian/changelog, less the
# Debian revision and a release suffix.
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion | sed 's/-[^-]*$//; s/~.*//')

# A private wine in the root; the DLLs of Qt and of the compiler's runtime
# found through WINEPATH, as on Windows through PATH.
wine_prefix /build/wine "$logs/wineboot.log"
say "wine $(wine --version) ready in $WINEPREFIX"
runtime_dirs="$qt/bin $(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)") /usr/$triple/lib"
WINEPATH=$(for d in $runtime_dirs; do printf 'Z:%s;' "$d" | tr / '\134'; done)
export WINEPATH

# rcc dates the compiled-in files by this, not by the files' own dates.
export QT_RCC_SOURCE_DATE_OVERRIDE="${SOURCE_DATE_EPOCH:?}"

say "configuring Kurvan $version for Windows"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/wine \
    -DBUILD_TESTING=ON -DKURVAN_TOOLING_TESTS=OFF >"$logs/kurvan-configure.log" 2>&1 \
    || { tail -n 30 "$logs/kurvan-configure.log" >&2; fail "configure: see $logs/kurvan-configure.log"; }
NINJA_STATUS='[%p] ' cmake --build "$build" --parallel "$(nproc)" >"$logs/kurvan-build.log" 2>&1 \
    || { tail -n 30 "$logs/kurvan-build.log" >&2; fail "build: see $logs/kurvan-build.log"; }
say "Kurvan and its tests compiled"

# The tests under wine, in an X server of their own for wine's window driver
# (the test programs draw offscreen, as on Linux).
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' \
    ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" >"$logs/tests.log" 2>&1 || tests_failed=yes
cp -r "$build/tests/results" "$logs/"
for r in "$logs"/results/*.txt; do
    [ ! -f "$r" ] || printf '  %s: %s\n' "$(basename "$r" .txt)" "$(grep '^Totals:' "$r" || echo 'no totals')"
done
grep -E 'tests passed|tests failed' "$logs/tests.log" | sed 's/^/  /'
if [ "${tests_failed:-}" = yes ]; then
    grep -h -A6 -E '^FAIL|^QFATAL' "$logs"/results/*.txt >&2 || tail -n 40 "$logs/tests.log" >&2
    fail "tests under wine: see $logs/tests.log and $logs/results"
fi
say "the tests passed under wine"

# The program folder: kurvan.exe, the DLLs it loads (found by following the
# imports, as Debian has no windeployqt), the platform and style plugins,
# the licences. Whatever is imported and in none of these folders must be
# Windows's own: an API set (api-ms-win-*, which Windows's loader maps to its
# DLLs) or a DLL in wine's system folder.
program=$out/kurvan-$version-$arch
rm -rf "$program"
mkdir -p "$program/platforms" "$program/styles" "$program/licences"
cp "$build/kurvan.exe" "$program/"
cp "$qt/plugins/platforms/qwindows.dll" "$program/platforms/"
cp "$qt"/plugins/styles/*.dll "$program/styles/"
system32=$WINEPREFIX/drive_c/windows/system32
imports() { $triple-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=$(find "$program" -name '*.exe' -o -name '*.dll')
while [ -n "$queue" ]; do
    next=
    for f in $queue; do
        for dll in $(imports "$f"); do
            [ ! -e "$program/$dll" ] || continue
            found=
            for d in $runtime_dirs; do
                [ -n "$found" ] || [ ! -f "$d/$dll" ] || found=$d/$dll
            done
            if [ -n "$found" ]; then
                cp "$found" "$program/" && next="$next $program/$dll"
            elif ! echo "$dll" | grep -qi '^api-ms-win-' && [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" | head -n 1)" ]; then
                fail "$(basename "$f") needs $dll, which is neither built here nor part of Windows"
            fi
        done
    done
    queue=$next
done
find "$program" \( -name '*.dll' -o -name '*.exe' \) -exec "$triple-strip" --strip-unneeded {} +
cp -r "$qt/licences/." "$program/licences/"
for p in gcc-mingw-w64-base mingw-w64-common; do
    cp "/usr/share/doc/$p/copyright" "$program/licences/$p-copyright.txt"
done
cat >>"$program/licences/QT-SOURCE.txt" <<EOT

The compiler's runtime DLLs (libstdc++-6.dll, libgcc_s_seh-1.dll,
libwinpthread-1.dll) come from Debian's mingw-w64 packages; their licences are
in gcc-mingw-w64-base-copyright.txt (GCC's, with the GCC Runtime Library
Exception) and mingw-w64-common-copyright.txt.
EOT
# Dated as the sources are, so that what packs it need not date it again.
find "$program" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
say "program folder $(basename "$program"): $(find "$program" -type f | wc -l) files, $(du -sk "$program" | cut -f1) KiB"

# The end-to-end test is a Linux program: it starts its own Xvfb and drives
# the program with xdotool. Built natively here, it drives kurvan.exe of the
# program folder under wine, which finds every DLL in that folder alone. Only
# it is built and run, so the other tests' tools are not looked for.
linux=/build/kurvan-linux
wrapper=/build/kurvan-exe.sh
printf '#!/bin/sh\nunset QT_QPA_PLATFORM WINEPATH\nexec wine %s/kurvan.exe "$@"\n' "$program" >"$wrapper"
chmod +x "$wrapper"
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKURVAN_TOOLING_TESTS=OFF \
    -DKURVAN_DESKTOP_FILE_VALIDATE=/bin/true -DKURVAN_APPSTREAMCLI=/bin/true -DKURVAN_MAN=/bin/true \
    >"$logs/e2e-configure.log" 2>&1 || fail "configuring the Linux build of tst_e2e: see $logs/e2e-configure.log"
cmake --build "$linux" --target tst_e2e >"$logs/e2e-build.log" 2>&1 || fail "building tst_e2e: see $logs/e2e-build.log"
(cd /build && KURVAN_E2E_BINARY=$wrapper "$linux/tests/tst_e2e" -o "$logs/tst_e2e.txt,txt") >/dev/null 2>&1 || e2e_failed=yes
printf '  tst_e2e (Linux) on kurvan.exe under wine: %s\n' "$(grep '^Totals:' "$logs/tst_e2e.txt" || echo 'no totals')"
[ "${e2e_failed:-}" != yes ] || { cat "$logs/tst_e2e.txt" >&2; fail "tst_e2e on kurvan.exe: see $logs/tst_e2e.txt"; }

if [ -f "$here/package.sh" ]; then
    say "packing"
    sh "$here/package.sh" "$program" "$out" "$version" "$arch" || fail "release/windows/package.sh"
    # The installer and the zip under wine, and signing with a throwaway certificate.
    for check in check_windows_package check_windows_signing; do
        say "$check"
        sh "$root/tests/$check.sh" "$program" "/build/$check" >"$logs/$check.log" 2>&1 \
            || { tail -n 40 "$logs/$check.log" >&2; fail "tests/$check.sh: see $logs/$check.log"; }
        tail -n 1 "$logs/$check.log"
    done
fi
