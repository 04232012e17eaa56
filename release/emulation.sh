#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Makes this machine run programs of other architectures, as the package
# builds and tests of arm64 and armhf need: qemu-user with the binfmt handlers
# that Debian's qemu-user-binfmt package ships, registered in the kernel.
#
# Qt 6 starts processes with clone3(CLONE_PIDFD), which qemu before 8.0
# rejects; Debian 12's own qemu is 7.2, so there the package comes from
# bookworm-backports. SUITE names where it comes from (release/releases names
# it per release). What this changes on the machine (docs/packaging.md):
#   - with a SUITE the machine has no source for, a deb822 source for it in
#     /etc/apt/sources.list.d/kurvan-qemu.sources (signed by Debian's archive
#     key) and /etc/apt/preferences.d/kurvan-qemu.pref, which pins SUITE to
#     priority 100 so that only what is asked for with -t SUITE comes from
#     it; apt's package lists refreshed;
#   - the packages qemu-user and qemu-user-binfmt from SUITE (and what apt
#     brings with them);
#   - binfmt_misc mounted on /proc/sys/fs/binfmt_misc if it is not, and the
#     package's standard handler of each architecture asked for registered in
#     the kernel, for the whole machine until it restarts (systemd registers
#     them again at boot where it runs).
# Architectures the machine runs already, such as i386 on amd64, need nothing.
#
# What a run changed is recorded under /var/lib/kurvan-emulation: the
# packages with their versions before and after, and the definition of each
# binfmt handler before it was replaced or added. A run that fails takes back
# what it changed itself (packages, handlers, the apt source and pin, the mount);
# "emulation.sh --take-back" takes back what all runs recorded.
#
# Why not update-binfmts (binfmt-support): qemu-user-binfmt 8.0 and later
# (bookworm-backports, trixie) ship only systemd's /usr/lib/binfmt.d files,
# nothing in /usr/share/binfmts for --import, and update-binfmts knows only
# the formats in its own database, not a handler registered by other means.
#
# Usage: emulation.sh SUITE HOST_CODENAME ARCH...   (e.g. bookworm-backports bookworm arm64 armhf)
#        emulation.sh --take-back
# An empty SUITE (a host release the Makefile knows no suite for) stops the
# script before it changes anything, wherever qemu-user has to be installed.
# See docs/packaging.md, "Emulation".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
warned=no
warn() { echo "emulation: WARNING: $*" >&2; warned=yes; }
[ "$(id -u)" = 0 ] || fail "run as root: registering binfmt handlers changes the kernel's settings"

state=/var/lib/kurvan-emulation
run=$state/run
binfmt=/proc/sys/fs/binfmt_misc
source=/etc/apt/sources.list.d/kurvan-qemu.sources
pin=/etc/apt/preferences.d/kurvan-qemu.pref

# qemu's name of a Debian architecture.
qemu_name() {
    case $1 in
        arm64) echo aarch64 ;;
        armhf | armel) echo arm ;;
        ppc64el) echo ppc64le ;;
        *) echo "$1" ;;
    esac
}

# The first version of qemu that starts Qt's processes.
good_qemu() {
    v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
    dpkg --compare-versions "$v" ge 1:8.0
}

# The installed version of a package, or - where it is not installed.
installed_version() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$1" 2>/dev/null |
        awk '$1 ~ /^.[^nc]/ { v = $2 } END { print (v == "" ? "-" : v) }'
}

# Every installed package with its version, one "package version" a line.
dpkg_state() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
        awk '$1 ~ /^.[^nc]/ { print $2, $3 }' | sort
}

# DIR/packages: "package before after" for each package that changed since
# DIR/dpkg-before (- for not installed).
record_packages() {
    dpkg_state >"$1/dpkg-after"
    awk 'NR == FNR { before[$1] = $2; next }
        { now[$1] = 1; b = ($1 in before) ? before[$1] : "-"; if (b != $2) print $1, b, $2 }
        END { for (p in before) if (!(p in now)) print p, before[p], "-" }' \
        "$1/dpkg-before" "$1/dpkg-after" >"$1/packages"
    rm "$1/dpkg-before" "$1/dpkg-after"
}

# Puts back the packages of FILE ("package before after") where they are still
# at the version recorded after: removes those that were not installed,
# reinstalls the earlier version of the others where apt still has it.
take_back_packages() {
    file=$1
    set --
    while read -r pkg before after; do
        now=$(installed_version "$pkg")
        if [ "$now" != "$after" ]; then
            warn "$pkg is at $now, not at $after as this script left it: left alone"
        elif [ "$before" = - ]; then
            set -- "$@" "$pkg-"
        elif apt-cache show "$pkg=$before" 2>/dev/null | grep -q '^Version:'; then
            # (apt-cache show succeeds on a version it does not know, silently.)
            set -- "$@" "$pkg=$before"
        else
            warn "$pkg $before, installed before, is in no apt source any more: $pkg stays at $after"
        fi
    done <"$file"
    [ $# -gt 0 ] || return 0
    echo "emulation: taking back the packages: $*" >&2
    apt_get install -y -q --allow-downgrades --no-install-recommends "$@" >&2
}

# A handler's definition as the kernel shows it, or "none".
handler() {
    if [ -e "$binfmt/$1" ]; then cat "$binfmt/$1"; else echo none; fi
}

# The line that registers again the handler NAME whose definition FILE holds:
# the kernel shows magic and mask in hex, the register file takes \x escapes.
register_line() {
    awk -v name="$1" '
        function esc(h,  s, i) { for (i = 1; i < length(h); i += 2) s = s "\\x" substr(h, i, 2); return s }
        $1 == "interpreter" { interp = substr($0, 13) }
        $1 == "flags:" { flags = $2 }
        $1 == "offset" { offset = $2 }
        $1 == "magic" { magic = $2 }
        $1 == "mask" { mask = $2 }
        $1 == "extension" { ext = substr($2, 2) }
        END {
            if (ext != "") printf ":%s:E::%s::%s:%s\n", name, ext, interp, flags
            else printf ":%s:M:%s:%s:%s:%s:%s\n", name, offset, esc(magic), esc(mask), interp, flags
        }' "$2"
}

# Makes the handler NAME what FILE says it was: none, or that definition.
restore_handler() {
    if [ -e "$binfmt/$1" ]; then echo -1 >"$binfmt/$1" || return 1; fi
    [ "$(cat "$2")" != none ] || return 0
    register_line "$1" "$2" >"$binfmt/register" || return 1
    [ "$(head -n 1 "$2")" = enabled ] || echo 0 >"$binfmt/$1"
}

# A full snapshot of the handlers (DIR) names the handlers added since: none.
complete_snapshot() {
    for f in "$binfmt"/*; do
        n=${f##*/}
        case $n in register | status) continue ;; esac
        [ -e "$1/$n" ] || echo none >"$1/$n"
    done
}

# Puts back each handler of DIR that differs from its record, where it is as
# the script left it (NAME.after, when recorded).
restore_handlers() {
    ok=yes
    for f in "$1"/*; do
        case $f in *.after | "$1/*") continue ;; esac
        n=${f##*/} now=$(handler "${f##*/}")
        [ "$now" != "$(cat "$f")" ] || continue
        if [ -e "$f.after" ] && [ "$now" != "$(cat "$f.after")" ]; then
            warn "the handler $n changed since this script registered it: left alone"
        elif ! restore_handler "$n" "$f"; then
            warn "could not put back the handler $n; its definition is in $f"
            ok=no
        elif [ "$(cat "$f")" = none ]; then
            echo "emulation: the handler $n, which was not there before, is removed" >&2
        else
            echo "emulation: the handler $n is back as it was: $(tr '\n' ' ' <"$f")" >&2
        fi
    done
    [ $ok = yes ]
}

# take_back DIR SOURCE: takes back what DIR records, in the order that lets
# each step work: the packages (their old versions may come from the source),
# the handlers (flag F opens the interpreter that is installed now), then the
# apt source and pin where DIR says they were added, or SOURCE is "all".
take_back() {
    tb=0
    [ ! -e "$1/dpkg-before" ] || record_packages "$1"
    if [ -s "$1/packages" ] && ! take_back_packages "$1/packages"; then
        warn "apt could not take back the packages of $1/packages"
        tb=1
    fi
    if [ -d "$1/binfmt.all" ] || [ -d "$1/binfmt" ]; then
        [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt || tb=1
        [ ! -d "$1/binfmt.all" ] || complete_snapshot "$1/binfmt.all"
        for d in "$1/binfmt.all" "$1/binfmt"; do
            [ ! -d "$d" ] || restore_handlers "$d" || tb=1
        done
    fi
    if [ -e "$1/source" ] || { [ "$2" = all ] && { [ -e "$source" ] || [ -e "$pin" ]; }; }; then
        echo "emulation: taking back the apt source $source and pin $pin" >&2
        rm -f "$source" "$pin"
        apt_get update -q >/dev/null 2>&1 || warn "apt-get update failed; run it again"
    fi
    return $tb
}

if [ "$*" = --take-back ]; then
    [ -d "$state" ] || [ -e "$source" ] || [ -e "$pin" ] || { echo "emulation: nothing recorded to take back"; exit 0; }
    result=0
    if [ -d "$run" ]; then take_back "$run" own || result=1; fi
    take_back "$state" all || result=1
    [ $result = 0 ] || fail "not everything was taken back; the record stays in $state"
    rm -rf "$state"
    if [ $warned = yes ]; then echo "emulation: taken back, but for what the warnings say"; else echo "emulation: taken back"; fi
    exit 0
fi

[ $# -ge 3 ] || { echo "usage: $0 SUITE HOST_CODENAME ARCH... | $0 --take-back" >&2; exit 2; }
suite=$1 host=$2
shift 2
command -v arch-test >/dev/null || fail "arch-test is missing (Debian package arch-test)"

needed=
for arch in "$@"; do
    arch-test -n "$arch" >/dev/null 2>&1 || needed="$needed $arch"
done
[ -n "$needed" ] || { echo "emulation: this machine runs $* natively"; exit 0; }

install=no
if ! good_qemu || ! dpkg-query -W -f='${Status}' qemu-user-binfmt 2>/dev/null | grep -q 'ok installed'; then
    [ -n "$suite" ] || fail "no suite with a qemu-user of 8.0 or later is known for this machine's release" \
        "(${host:-unknown}); name one: make emulation QEMU_SUITE=<suite> (nothing was changed)"
    install=yes
fi
[ ! -e "$run" ] || fail "an earlier run stopped before it could take back what it changed;" \
    "$0 --take-back takes back what is recorded in $state (nothing was changed)"

# From here on a failure takes back this run's changes, recorded in $run.
mkdir -p "$run/binfmt.all"
mounted=no
on_exit() {
    rc=$?
    if [ "$rc" != 0 ]; then
        echo "emulation: failed; taking back what this run changed" >&2
        if take_back "$run" own; then
            rm -rf "$run"
            [ "$mounted" = no ] || umount $binfmt || warn "could not unmount $binfmt"
        else
            warn "$0 --take-back tries again"
        fi
    fi
    exit "$rc"
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP

if [ ! -e $binfmt/register ]; then
    mount -t binfmt_misc binfmt_misc $binfmt
    mounted=yes
fi
# Every handler as it was: installing the package may change them too (where
# systemd runs, its trigger registers all of /usr/lib/binfmt.d again).
for f in "$binfmt"/*; do
    case ${f##*/} in register | status) continue ;; esac
    cat "$f" >"$run/binfmt.all/${f##*/}"
done

if [ $install = yes ] && ! apt-cache policy | grep -q "a=$suite\b\|n=$suite\b"; then
    [ ! -e "$source" ] || [ "$(sed -n 's/^Suites: //p' "$source")" = "$suite" ] ||
        fail "$source names another suite; $0 --take-back takes it back"
    echo "emulation: adding the apt source $suite, pinned to priority 100"
    touch "$run/source"
    cat >"$source" <<EOF
Types: deb
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
fi
pinned=no
if [ -e "$source" ] && [ ! -e "$pin" ]; then
    # Without it, a suite that is not a backports one (trixie on Debian 12)
    # would upgrade the whole machine at its next apt upgrade.
    [ -e "$run/source" ] || echo "emulation: pinning $source, which an earlier version of this script added, to priority 100"
    s=$(sed -n 's/^Suites: //p' "$source")
    cat >"$pin" <<EOF
Explanation: release/emulation.sh of Kurvan: only what -t $s asks for comes from $s
Package: *
Pin: release n=$s
Pin-Priority: 100

Explanation: the same, for a suite named by its archive name
Package: *
Pin: release a=$s
Pin-Priority: 100
EOF
    pinned=yes
fi

if [ $install = yes ]; then
    apt_get update -q
    dpkg_state >"$run/dpkg-before"
    apt_get install -y -q --no-install-recommends -t "$suite" qemu-user qemu-user-binfmt
    record_packages "$run"
    if [ -s "$run/packages" ]; then
        echo "emulation: packages changed (package, before, after):"
        sed 's/^/    /' "$run/packages"
    fi
fi
good_qemu || fail "qemu-user $(dpkg-query -W -f='${Version}' qemu-user) is older than 8.0 and cannot start Qt's processes"

for arch in $needed; do
    name=qemu-$(qemu_name "$arch")
    conf=/usr/lib/binfmt.d/$name.conf
    [ -e "$conf" ] || fail "$conf is missing: qemu-user-binfmt has no handler for $arch"
    interpreter=$(grep -v '^#' "$conf" | grep . | cut -d: -f7)
    # The kernel keeps the interpreter it opened at registration (flag F): a handler
    # of an older qemu, or of another path, is replaced by the package's; its
    # definition is in $run, and in $state once the run succeeds.
    if [ -e "$binfmt/$name" ] && { [ $install = yes ] || ! grep -qx "interpreter $interpreter" "$binfmt/$name"; }; then
        echo "emulation: replacing the handler $name ($(sed -n 's/^interpreter //p' "$binfmt/$name"))"
        echo -1 >"$binfmt/$name"
    fi
    if [ ! -e "$binfmt/$name" ]; then
        echo "emulation: registering $conf"
        # The line is the package's own; the kernel reads one handler per write.
        grep -v '^#' "$conf" | grep . >$binfmt/register
    fi
    arch-test "$arch" >/dev/null || fail "$arch programs still do not run"
    echo "emulation: $arch through $(sed -n 's/^interpreter //p' "$binfmt/$name")"
done

# The run's record joins the machine's: the earliest definition of a handler
# and the earliest version of a package are what --take-back goes back to.
mkdir -p "$state/binfmt"
complete_snapshot "$run/binfmt.all"
handlers=
for f in "$run/binfmt.all"/*; do
    n=${f##*/}
    now=$(handler "$n")
    [ "$now" != "$(cat "$f")" ] || continue
    handlers="$handlers $n"
    [ -e "$state/binfmt/$n" ] || cp "$f" "$state/binfmt/$n"
    echo "$now" >"$state/binfmt/$n.after"
done
touch "$state/packages"
if [ -s "$run/packages" ]; then
    awk '{ if (!($1 in before)) { before[$1] = $2; order[++n] = $1 } after[$1] = $3 }
        END { for (i = 1; i <= n; i++) { p = order[i]; if (before[p] != after[p]) print p, before[p], after[p] } }' \
        "$state/packages" "$run/packages" >"$state/packages.new"
    mv "$state/packages.new" "$state/packages"
fi
[ ! -e "$run/source" ] || touch "$state/source"
changed=no
[ -z "$handlers" ] || { changed=yes; echo "emulation: handlers changed:$handlers"; }
if [ -s "$run/packages" ] || [ $pinned = yes ] || [ $mounted = yes ]; then changed=yes; fi
rm -rf "$run"
[ $changed = yes ] || echo "emulation: nothing changed; the machine was set up already"
echo "emulation: $0 --take-back takes back what is recorded in $state"
