#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Runs the whole suite a second time as from a physicist's desktop session and
# fails when any case's result differs from the first run, or when a case was
# skipped in either. The session: a Wayland compositor (headless weston) named as
# the session with an X server beside it, the GTK platform theme, a style
# override, doubled scaling and 144 dpi fonts, a user fontconfig that prefers
# another sans-serif font with LCD subpixel rendering, and a German UTF-8 locale.
# Usage: desktop_session.sh <build dir>, right after a ctest run there.
set -eu
build=$(cd "$1" && pwd)
results=$build/tests/results
session=$build/desktop-session
locales=$build/locale

fail() { echo "desktop session: $*" >&2; exit 1; }

for tool in ctest weston Xvfb localedef locale fc-match; do
    command -v "$tool" >/dev/null || fail "$tool is missing (make test installs it)"
done
[ -d "$results" ] || fail "no results of a first run in $results"
rm -rf "$session"
mkdir -p "$session/runtime" "$session/config/fontconfig"
chmod 700 "$session/runtime"
mv "$results" "$session/first"

# A German locale of the build's own; the system's stay as they are.
mkdir -p "$locales"
[ -f "$locales/de_DE.UTF-8/LC_CTYPE" ] || localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" \
    || fail "localedef could not build de_DE.UTF-8"
[ "$(LOCPATH=$locales LC_ALL=de_DE.UTF-8 locale decimal_point)" = "," ] \
    || fail "de_DE.UTF-8 is not in force"

# Read by the system's fontconfig set-up as the user's own, ~/.config/fontconfig/fonts.conf.
cat >"$session/config/fontconfig/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>sans-serif</family>
    <prefer><family>Liberation Sans</family></prefer>
  </alias>
  <match target="font">
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
  </match>
</fontconfig>
EOF
case $(XDG_CONFIG_HOME=$session/config fc-match sans-serif) in
    *"Liberation Sans"*) ;;
    *) fail "the user fontconfig does not make Liberation Sans the sans-serif font" ;;
esac

# Only the servers started here are ended.
pids=
trap 'kill $pids 2>/dev/null || true' EXIT
trap 'exit 1' HUP INT TERM
XDG_RUNTIME_DIR=$session/runtime weston --backend=headless-backend.so --socket=wayland-kurvan \
    --no-config --idle-time=0 >"$session/weston.log" 2>&1 &
pids="$pids $!"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session/display" >"$session/xvfb.log" 2>&1 &
pids="$pids $!"
tries=0
until [ -S "$session/runtime/wayland-kurvan" ] && [ -s "$session/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 150 ] || fail "weston or Xvfb did not start; see $session/*.log"
    sleep 0.2
done

unset QT_QPA_PLATFORM
DISPLAY=":$(cat "$session/display")"
export XDG_RUNTIME_DIR="$session/runtime" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-kurvan \
    XDG_CURRENT_DESKTOP=GNOME DISPLAY \
    QT_QPA_PLATFORMTHEME=gtk3 QT_STYLE_OVERRIDE=windows QT_SCALE_FACTOR=2 QT_FONT_DPI=144 \
    XDG_CONFIG_HOME="$session/config" LOCPATH="$locales" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8

# The session must be one in which a Qt program started with nothing forced opens on
# Wayland, or this run would prove nothing about the tests' own set-up.
"$build/kurvan" >"$session/kurvan.log" 2>&1 &
probe=$!
pids="$pids $probe"
tries=0
until grep -q libqwayland "/proc/$probe/maps" 2>/dev/null && grep -q libQt6WaylandClient "/proc/$probe/maps"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$probe" 2>/dev/null; then
        fail "kurvan does not open on the session's Wayland compositor; see $session/kurvan.log"
    fi
    sleep 0.2
done
sleep 1
kill -0 "$probe" 2>/dev/null || fail "kurvan ended on the session's Wayland compositor; see $session/kurvan.log"
kill "$probe"

echo "desktop session: second run on Wayland $WAYLAND_DISPLAY, X $DISPLAY, $LANG"
second=0
ctest --test-dir "$build" --output-on-failure || second=$?
[ -d "$results" ] || fail "the second run left no results in $results"
mv "$results" "$session/second"

# One line per case of every QtTest program: program::function(row): verdict.
cases() {
    for tap in "$1"/*.tap; do
        awk -v program="$(basename "$tap" .tap)" '
            /^(not )?ok [0-9]+ - / {
                verdict = $1 == "not" ? "FAIL" : "PASS"
                name = $0
                sub(/^(not )?ok [0-9]+ - /, "", name)
                if ((at = index(name, " # SKIP")) > 0) {
                    verdict = "SKIP"
                    name = substr(name, 1, at - 1)
                } else if ((at = index(name, " # TODO")) > 0) {
                    verdict = verdict " TODO"
                    name = substr(name, 1, at - 1)
                }
                print program "::" name ": " verdict
            }
            /^1\.\.[0-9]+$/ { complete = 1 }
            END { if (!complete) print program ": ended before its last case" }' "$tap"
    done
}

programs=$(ctest --test-dir "$build" -N -L qttest -FA . | sed -n 's/^ *Test *#[0-9]*: *//p' | sort)
for run in first second; do
    [ "$(cd "$session/$run" && printf '%s\n' *.tap | sed 's/\.tap$//' | sort)" = "$programs" ] \
        || fail "the $run run has no results of every QtTest program ($programs)"
    cases "$session/$run" >"$session/$run.txt"
    if sed 's/: [A-Z ]*$//' "$session/$run.txt" | sort | uniq -d | grep .; then
        fail "in the $run run these case names are not unique"
    fi
done
if ! diff "$session/first.txt" "$session/second.txt" >"$session/difference"; then
    cat "$session/difference" >&2
    fail "results differ from the first run (< first, > desktop session)"
fi
if grep -v ': PASS$' "$session/first.txt"; then
    fail "these cases did not pass in either run; make test skips nothing"
fi
[ "$second" -eq 0 ] || fail "ctest failed in the desktop session"
echo "desktop session: $(wc -l <"$session/second.txt") cases of $(echo "$programs" | wc -l) programs" \
     "passed as in the first run, none skipped"
