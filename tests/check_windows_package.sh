#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The Windows installer and zip of a program folder, under wine in a prefix of
# its own: release/windows/package.sh gives the same bytes twice; /S installs
# for the user without asking, exactly the packed files, the Start-menu entry
# starting in Documents\Kurvan with the sample there, the entry in the list of
# installed programs; a newer version installs over it, keeping a file of the
# user's; /S removes all it installed and nothing else; /AllUsers installs to
# Program Files, HKLM and the Public Documents and removes them again; the
# zip's kurvan.exe runs from a folder with spaces and non-ASCII letters and
# loads its platform plugin there (so PROGRAM_DIR is a real Qt program's).
# The installer and the uninstaller also run as a user clicks through them,
# on a private X server, with Return on each page.
#
# Usage: check_windows_package.sh PROGRAM_DIR WORKDIR   (WORKDIR is emptied)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix="FAIL check_windows_package.sh"
[ $# = 2 ] || fail "usage: $0 PROGRAM_DIR WORKDIR"
program=$(cd "$1" && pwd)
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
for tool in wine wineserver unzip Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
arch=x86_64
old=kurvan-0.9-windows-$arch new=kurvan-1.0-windows-$arch

# Two runs from the same input, then an older version to update from.
for run in 1 2; do
    sh "$root/release/windows/package.sh" "$program" "$work/run$run" 1.0 $arch >"$work/package$run.log" \
        || fail "package.sh: $(cat "$work/package$run.log")"
done
for f in "$new-setup.exe" "$new.zip"; do
    if ! cmp "$work/run1/$f" "$work/run2/$f"; then
        command -v diffoscope >/dev/null && diffoscope "$work/run1/$f" "$work/run2/$f" | head -n 60
        fail "two runs differ in $f"
    fi
done
echo "ok: two runs give the same installer and zip"
# The older version holds a file the new one lacks, which the update must
# take away; it is the program and its licences alone, which pack in seconds.
mkdir -p "$work/older-program"
cp -R "$program/kurvan.exe" "$program/licences" "$work/older-program/"
echo "gone in 1.0" >"$work/older-program/licences/old-only.txt"
sh "$root/release/windows/package.sh" "$work/older-program" "$work/older" 0.9 $arch >/dev/null
cat "$work/package1.log"

export HOME="$work"
# Wine draws its windows on an X server: a private one, which ends with this
# script as the prefix's wineserver does.
# shellcheck source=tools/xsession.sh
. "$root/tools/xsession.sh"
start_xvfb -screen 0 1024x768x24
# Qt for Windows has no xcb plugin: kurvan.exe picks its own.
unset QT_QPA_PLATFORM
wine_prefix "$work/wine" "$work/wineboot.log"
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$runtime"' EXIT
c=$WINEPREFIX/drive_c
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
[ -n "$user" ] || fail "no user name in wine"
profile=$c/users/$user
menu_user="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
menu_all="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstkey='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kurvan'

# reg_value HIVE NAME: a value of the uninstall entry (empty without one).
reg_value() {
    wine reg query "$1\\$uninstkey" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}
# installed DIR: DIR holds exactly the packed files and the uninstaller.
installed() {
    (cd "$1" && find . -type f | sed 's|^\./||' | sort) >"$work/found.txt"
    { cat "$work/run1/package/files.txt"; echo uninstall.exe; } | sort >"$work/want.txt"
    diff "$work/want.txt" "$work/found.txt" >"$work/diff.txt" || fail "$1 holds other files than packed: $(cat "$work/diff.txt")"
}
# run INSTALLER_OR_UNINSTALLER ARGUMENTS...: runs it and waits for all it started.
run() {
    wine "$@" || fail "$* ended with status $?"
    wineserver -w
}

# click PROGRAM ARGUMENTS...: runs an installer or uninstaller as a user who
# takes every default: Return on each page (I Agree, Next for the user alone,
# Install, Finish; Uninstall, Close) until its window is gone. The
# uninstaller runs on from a copy of itself, so its window, not its process,
# tells when it is done.
click() {
    wine "$@" &
    clicked=$! presses=0 seen=no
    for _ in $(seq 60); do
        window=$(xdotool search --onlyvisible --name '^Kurvan (Setup|Uninstall)' 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            seen=yes presses=$((presses + 1))
            xdotool windowfocus --sync "$window" key Return 2>/dev/null || true
        elif [ $seen = yes ]; then
            break
        fi
        sleep 2
    done
    [ $seen = yes ] || fail "$1 showed no window within 2 minutes"
    [ -z "$window" ] || fail "$1 still shows its window after $presses presses of Return"
    wait $clicked || fail "$1 ended with status $?"
}
# kurvan_started: the pid of the installed kurvan.exe, if it runs.
kurvan_started() {
    for p in /proc/[0-9]*; do
        if tr '\000' ' ' <"$p/cmdline" 2>/dev/null | grep -q 'Programs\\Kurvan\\kurvan\.exe'; then
            basename "$p"
            return
        fi
    done
}

# For the user, the older version first, then the new one over it.
run "$work/older/$old-setup.exe" /S
[ "$(reg_value HKCU DisplayVersion)" = 0.9 ] || fail "no entry of version 0.9 in HKCU"
echo "a file of the user's" >"$profile/Documents/Kurvan/eigene.ZEL"
run "$work/run1/$new-setup.exe" /S
dir="$profile/AppData/Local/Programs/Kurvan"
installed "$dir"
echo "ok: installed for the user in AppData\\Local\\Programs\\Kurvan, over version 0.9"
for v in DisplayName=Kurvan DisplayVersion=1.0 "Publisher=The Kurvan developers" \
    "UninstallString=\"C:\\users\\$user\\AppData\\Local\\Programs\\Kurvan\\uninstall.exe\" /CurrentUser" \
    "QuietUninstallString=\"C:\\users\\$user\\AppData\\Local\\Programs\\Kurvan\\uninstall.exe\" /S /CurrentUser" \
    "DisplayIcon=C:\\users\\$user\\AppData\\Local\\Programs\\Kurvan\\kurvan.exe,0" \
    "InstallLocation=C:\\users\\$user\\AppData\\Local\\Programs\\Kurvan" NoModify=0x1 NoRepair=0x1; do
    got=$(reg_value HKCU "${v%%=*}")
    [ "$got" = "${v#*=}" ] || fail "HKCU's entry has ${v%%=*} '$got', not '${v#*=}'"
done
size=$(reg_value HKCU EstimatedSize)
[ "$((size))" -gt 0 ] || fail "EstimatedSize is '$size'"
[ -z "$(reg_value HKLM DisplayName)" ] || fail "a per-user installation wrote to HKLM"
echo "ok: the list of installed programs names Kurvan 1.0 in HKCU, $((size)) KiB"
cmp "$profile/Documents/Kurvan/AU_00.ZEL" "$root/data/AU_00.ZEL" || fail "no sample in Documents\\Kurvan"
[ -f "$profile/Documents/Kurvan/eigene.ZEL" ] || fail "the update removed the user's file"
[ -f "$menu_user/Kurvan.lnk" ] || fail "no Start-menu entry"
# The entry's working folder, as the shell link stores it (UTF-16: ASCII
# without its zero bytes).
tr -d '\000' <"$menu_user/Kurvan.lnk" | grep -aqF "C:\\users\\$user\\Documents\\Kurvan" \
    || fail "the Start-menu entry does not start in Documents\\Kurvan"
echo "ok: the Start-menu entry starts in Documents\\Kurvan, which holds the sample"

run "$dir/uninstall.exe" /S /CurrentUser
[ ! -e "$menu_user/Kurvan.lnk" ] || fail "the uninstaller left the Start-menu entry"
[ ! -e "$dir" ] || fail "the uninstaller left $(find "$dir")"
[ -z "$(reg_value HKCU DisplayName)" ] || fail "the uninstaller left the entry in HKCU"
[ ! -e "$profile/Documents/Kurvan/AU_00.ZEL" ] || fail "the uninstaller left the sample"
[ -f "$profile/Documents/Kurvan/eigene.ZEL" ] || fail "the uninstaller removed the user's file"
echo "ok: removed for the user, the user's own file kept"

# Clicked through: every default installs for the user alone, and Finish
# starts Kurvan in Documents\Kurvan ("Run Kurvan" is ticked).
click "$work/run1/$new-setup.exe"
installed "$dir"
[ "$(reg_value HKCU DisplayVersion)" = 1.0 ] || fail "the installer clicked through wrote no entry in HKCU"
pid=
waited=0
while [ -z "$pid" ] && [ $waited -lt 30 ]; do
    pid=$(kurvan_started)
    [ -n "$pid" ] || { sleep 1; waited=$((waited + 1)); }
done
[ -n "$pid" ] || fail "Finish did not start kurvan.exe"
[ "$(readlink "/proc/$pid/cwd")" = "$(cd "$profile/Documents/Kurvan" && pwd -P)" ] \
    || fail "Finish started kurvan.exe in $(readlink "/proc/$pid/cwd"), not in Documents\\Kurvan"
wineserver -k
echo "ok: clicked through, installed for the user; Finish started kurvan.exe in Documents\\Kurvan"
click "$dir/uninstall.exe" /CurrentUser
wineserver -w
[ ! -e "$dir" ] || fail "the uninstaller clicked through left $(find "$dir")"
[ -z "$(reg_value HKCU DisplayName)" ] || fail "the uninstaller clicked through left the entry in HKCU"
echo "ok: the uninstaller clicked through removed it"

# For all users, as administrator (wine's user is one).
run "$work/run1/$new-setup.exe" /S /AllUsers
dir="$c/Program Files/Kurvan"
installed "$dir"
[ "$(reg_value HKLM DisplayVersion)" = 1.0 ] || fail "no entry in HKLM"
[ -f "$menu_all/Kurvan.lnk" ] || fail "no Start-menu entry for all users"
cmp "$c/users/Public/Documents/Kurvan/AU_00.ZEL" "$root/data/AU_00.ZEL" || fail "no sample in the Public Documents"
echo "ok: installed for all users in Program Files\\Kurvan, HKLM and the Public Documents"
run "$dir/uninstall.exe" /S /AllUsers
for left in "$dir" "$menu_all/Kurvan.lnk" "$c/users/Public/Documents/Kurvan"; do
    [ ! -e "$left" ] || fail "the uninstaller for all users left $left"
done
[ -z "$(reg_value HKLM DisplayName)" ] || fail "the uninstaller left the entry in HKLM"
echo "ok: removed for all users"

# The zip's folder, unpacked below spaces and non-ASCII letters, starts and
# loads its platform plugin from there: wine's loader names each DLL it
# loads (wine writes each backslash of the path twice). Without the plugin
# Qt would stop with a message box, which runs on as well.
odd="$work/Messungen am PC/Größe αβγ"
mkdir -p "$odd"
unzip -q -d "$odd" "$work/run1/$new.zip"
loaded() {
    grep -F 'Loaded L"' "$work/start.log" | grep -F 'Messungen am PC' | grep -qF '\\platforms\\qwindows.dll"'
}
(cd "$odd/$new" && WINEDEBUG=-all,+loaddll exec wine ./kurvan.exe) >"$work/start.log" 2>&1 &
started=$!
waited=0
while [ $waited -lt 30 ] && kill -0 $started 2>/dev/null && ! loaded; do
    sleep 1
    waited=$((waited + 1))
done
ended=no
kill -0 $started 2>/dev/null || ended=yes
wineserver -k 2>/dev/null || true
status=0
wait $started || status=$?
[ $ended = no ] || [ $status = 0 ] || fail "kurvan.exe from the zip ended with status $status: $(tail -n 5 "$work/start.log")"
loaded || fail "kurvan.exe from the zip loaded no platforms\\qwindows.dll from its folder in ${waited} s: $(grep -c Loaded "$work/start.log") DLLs loaded"
echo "ok: the zip's kurvan.exe starts from $odd and loads its platform plugin there (${waited} s)"
echo "PASS check_windows_package.sh"
