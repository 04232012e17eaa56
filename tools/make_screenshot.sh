#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Draws docs/screenshot.png: the real program under a private Xvfb, started in
# data/, after a click on "Laden" has read the sample file AU_00.ZEL; then
# docs/smoothing.png: that window beside the same window after a click on
# "Glätten".
#
# Run from anywhere: sh tools/make_screenshot.sh [build dir, default build/release]
# Builds kurvan there first if it is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
build=${1:-$root/build/release}
case $build in /*) ;; *) build=$root/$build ;; esac
out=$root/docs/screenshot.png
smoothing=$root/docs/smoothing.png

# Packages for the X session and the picture, installed only when missing. Asked of
# dpkg, not of the PATH: some machines carry a stand-in `convert` of their own.
need=""
for pkg in xvfb xdotool x11-apps x11-utils imagemagick; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || need="$need $pkg"
done
if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    apt_get update -q
    # shellcheck disable=SC2086 # a list of package names
    apt_get install -y -q --no-install-recommends $need
fi

if [ ! -x "$build/kurvan" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build "$build" --target kurvan -j "$(nproc)"
fi

# shellcheck source=tools/xsession.sh
. "$root/tools/xsession.sh"
xvfb='' runtime='' kurvan=''
cleanup() {
    [ -z "$kurvan" ] || kill "$kurvan" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -z "$runtime" ] || rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT HUP
trap 'exit 143' TERM
start_xvfb -screen 0 1024x768x24

cd "$root/data"
"$build/kurvan" &
kurvan=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Auswerten von ZEL Daten$' | head -n 1)
[ -n "$win" ] || { echo "kurvan showed no window" >&2; exit 1; }
xdotool mousemove 1000 750
sleep 1

# The right half of the window: only plot, so the text field's blinking cursor
# does not count as a change.
plot() {
    xwd -silent -id "$win" >"$runtime/$1.xwd"
    convert "xwd:$runtime/$1.xwd" -gravity east -crop 50%x100%+0+0 +repage "$runtime/$1.png"
}

# Clicks at x, y in the window, then moves the pointer out of it so that no button
# shows its hover state. A click that leaves the plot as it was (one beside its
# button) stops the script; the window after it is in $runtime/after.xwd.
click() {
    plot before
    xdotool mousemove --window "$win" "$1" "$2" click 1
    xdotool mousemove 1000 750
    sleep 1
    plot after
    if compare -metric AE "$runtime/before.png" "$runtime/after.png" null: 2>/dev/null; then
        echo "the click at $1, $2 changed nothing in the plot" >&2
        exit 1
    fi
}

# "Laden" is the second control of the panel, below the text field.
click 70 105
mkdir -p "$(dirname "$out")"
convert "xwd:$runtime/after.xwd" "$out"
echo "wrote $out"

# "Glätten" is the first button below the label; a white gap parts the two.
click 70 181
convert "$out" -size 12x1 xc:white "xwd:$runtime/after.xwd" -gravity center +append "$smoothing"
echo "wrote $smoothing"
