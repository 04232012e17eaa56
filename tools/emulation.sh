#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Makes this machine run programs of other architectures, as the package
# builds and tests of arm64 and armhf need: qemu-user with the binfmt handlers
# that Debian's qemu-user-binfmt package ships, registered in the kernel.
#
# Qt 6 starts processes with clone3(CLONE_PIDFD), which qemu before 8.0
# rejects; Debian 12's own qemu is 7.2, so there the package comes from
# bookworm-backports. SUITE names where it comes from (the Makefile chooses it
# by release). What this changes on the machine (docs/packaging.md):
#   - with a SUITE the machine has no source for, a deb822 source for it in
#     /etc/apt/sources.list.d/kurvan-qemu.sources (signed by Debian's archive
#     key), and apt's package lists refreshed;
#   - the packages qemu-user and qemu-user-binfmt from SUITE;
#   - binfmt_misc mounted on /proc/sys/fs/binfmt_misc if it is not, and the
#     package's standard handler of each architecture asked for registered in
#     the kernel, for the whole machine until it restarts (systemd registers
#     them again at boot where it runs).
# Architectures the machine runs already, such as i386 on amd64, need nothing.
#
# A run that fails takes back the apt source it added (docs/packaging.md lists
# how to take back the rest).
#
# Usage: emulation.sh SUITE HOST_CODENAME ARCH...   (e.g. bookworm-backports bookworm arm64 armhf)
# An empty SUITE (a host release the Makefile knows no suite for) stops the
# script before it changes anything, wherever qemu-user has to be installed.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 SUITE HOST_CODENAME ARCH..." >&2; exit 2; }
suite=$1 host=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "run as root: registering binfmt handlers changes the kernel's settings"
command -v arch-test >/dev/null || fail "arch-test is missing (Debian package arch-test)"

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

needed=
for arch in "$@"; do
    arch-test -n "$arch" >/dev/null 2>&1 || needed="$needed $arch"
done
[ -n "$needed" ] || { echo "emulation: this machine runs $* natively"; exit 0; }

installed=no
source=/etc/apt/sources.list.d/kurvan-qemu.sources added=''
# A source added by this run goes again when the run fails, with its lists.
take_back() {
    [ -n "$added" ] || return 0
    echo "emulation: failed; taking back the apt source $source" >&2
    rm -f "$source"
    apt-get update -q >/dev/null 2>&1 || true
}
on_exit() {
    rc=$?
    [ "$rc" = 0 ] || take_back
    exit "$rc"
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP
if ! good_qemu || ! dpkg-query -W -f='${Status}' qemu-user-binfmt 2>/dev/null | grep -q 'ok installed'; then
    [ -n "$suite" ] || fail "no suite with a qemu-user of 8.0 or later is known for this machine's release" \
        "(${host:-unknown}); name one: make emulation QEMU_SUITE=<suite> (nothing was changed)"
    if ! apt-cache policy | grep -q "a=$suite\b\|n=$suite\b"; then
        echo "emulation: adding the apt source $suite"
        added=yes
        cat >"$source" <<EOF
Types: deb
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -t "$suite" qemu-user qemu-user-binfmt
    installed=yes
fi
good_qemu || fail "qemu-user $(dpkg-query -W -f='${Version}' qemu-user) is older than 8.0 and cannot start Qt's processes"

binfmt=/proc/sys/fs/binfmt_misc
[ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
for arch in $needed; do
    name=qemu-$(qemu_name "$arch")
    conf=/usr/lib/binfmt.d/$name.conf
    [ -e "$conf" ] || fail "$conf is missing: qemu-user-binfmt has no handler for $arch"
    interpreter=$(grep -v '^#' "$conf" | grep . | cut -d: -f7)
    # The kernel keeps the interpreter it opened at registration (flag F): a handler
    # of an older qemu, or of another path, is replaced by the package's.
    if [ -e "$binfmt/$name" ] && { [ $installed = yes ] || ! grep -qx "interpreter $interpreter" "$binfmt/$name"; }; then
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
