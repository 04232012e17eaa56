#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Runs inside a fresh root of one release, as a lab PC does, for
# release/repo_check.sh. /root/pc holds what the README says a PC gets: the
# keyring package kurvan-archive-keyring.deb and kurvan-CODENAME.sources.
#
# Usage: repo_check_pc.sh refuse CODENAME URL NETNS   apt refuses each bad repository below URL
#        repo_check_pc.sh install CODENAME VERSION    the README's set-up installs VERSION, which starts
#        repo_check_pc.sh upgrade CODENAME VERSION    apt upgrade brings VERSION, which starts
#        repo_check_pc.sh unattended-setup CODENAME   the README's line for unattended-upgrades
#        repo_check_pc.sh unattended CODENAME VERSION KEYRING
#                                                     apt-get update and unattended-upgrade alone, as
#                                                     apt's daily job runs them, bring VERSION and the
#                                                     keyring package KEYRING; apt update stays clean
#        repo_check_pc.sh release-upgrade CODENAME NEXT VERSION
#                                                     the PC moves to the release NEXT as Debian's
#                                                     release notes say, and ends with VERSION, which starts
# See docs/lab.md.
set -eu
step=$1 codename=$2
# The library lies beside this script, in the tree and in the root alike.
root=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release/lib.sh
. "$root/lib.sh"
fail_prefix="FAIL ($codename, in the root)"
cd /root/pc
export DEBIAN_FRONTEND=noninteractive
show() { printf '\n# %s\n' "$*"; }

# The program starts and keeps running until timeout ends it (status 124), with
# Qt's offscreen platform since the root has no display.
starts() {
    rc=0
    (cd /tmp && QT_QPA_PLATFORM=offscreen timeout 5 kurvan) || rc=$?
    [ $rc = 124 ] || fail "kurvan ended with status $rc within 5 s instead of running on"
    echo "kurvan $(dpkg-query -W -f='${Version}' kurvan) ran for 5 s until timeout ended it (status 124)"
}
has_version() {
    got=$(dpkg-query -W -f='${Version}' kurvan 2>/dev/null) || fail "kurvan is not installed"
    [ "$got" = "$1" ] || fail "kurvan $got installed, not $1"
}

case $step in
refuse)
    url=$3
    # The root shares the network with the machine, which serves the repositories on 127.0.0.1.
    [ "$(readlink /proc/self/ns/net)" = "$4" ] || fail "the root has a network namespace of its own"
    show "the keyring package as the README says; kurvan.sources pointed at each bad repository in turn"
    # shellcheck disable=SC2024 # the root's own root writes the log
    sudo apt install -y ./kurvan-archive-keyring.deb >keyring.log 2>&1 \
        || { cat keyring.log >&2; fail "the keyring package did not install"; }
    # NAME PATTERN: apt update fails with an error that matches PATTERN, and kurvan cannot be installed.
    # apt 3 (Debian 13) writes "Error:" and "Warning:" where apt 2 writes "E:" and "W:".
    refused() {
        sed "s#^URIs: .*#URIs: $url/$1#" "kurvan-$codename.sources" >/etc/apt/sources.list.d/kurvan.sources
        show "$1: sudo apt update"
        rc=0
        # shellcheck disable=SC2024 # the root's own root writes the log
        sudo apt update >"$1.log" 2>&1 || rc=$?
        grep -E '^(E|Error|W|Warning|Err):' "$1.log" || true
        no() { cat "$2" >&2; fail "$1: $3"; }
        [ $rc != 0 ] || no "$1" "$1.log" "apt update succeeded"
        grep -Eq '^(E|Error): ' "$1.log" || no "$1" "$1.log" "apt update gave no error"
        grep -Eq "$2" "$1.log" || no "$1" "$1.log" "apt update's output does not match '$2'"
        show "$1: sudo apt install kurvan"
        rc=0
        # shellcheck disable=SC2024 # the root's own root writes the log
        sudo apt install -y kurvan >"$1-install.log" 2>&1 || rc=$?
        grep -E '^(E|Error): ' "$1-install.log" || true
        [ $rc != 0 ] || no "$1" "$1-install.log" "apt install kurvan succeeded"
        grep -q 'Unable to locate package kurvan' "$1-install.log" || no "$1" "$1-install.log" "apt install failed otherwise"
        ! dpkg-query -W kurvan >/dev/null 2>&1 || fail "$1: kurvan got installed"
        sudo rm /etc/apt/sources.list.d/kurvan.sources
    }
    refused tampered 'Hash Sum mismatch'
    # gpgv (Debian 12) names the key NO_PUBKEY, sqv (Debian 13) "Missing key".
    refused otherkey 'NO_PUBKEY|Missing key'
    grep -q 'is not signed' otherkey.log || fail "otherkey: apt did not call the repository unsigned"
    refused unsigned 'is not signed|does not have a Release file'
    ;;
install)
    show "the README's set-up, by an administrator whose umask is 077"
    umask 077
    echo '$ sudo apt install ./kurvan-archive-keyring.deb'
    sudo apt install -y ./kurvan-archive-keyring.deb
    echo "\$ sudo install -m 0644 kurvan-$codename.sources /etc/apt/sources.list.d/kurvan.sources"
    sudo install -m 0644 "kurvan-$codename.sources" /etc/apt/sources.list.d/kurvan.sources
    ls -l /usr/share/keyrings/kurvan-archive-keyring.asc /etc/apt/sources.list.d/kurvan.sources
    cat /etc/apt/sources.list.d/kurvan.sources
    echo '$ sudo apt update && sudo apt install -y kurvan'
    sudo apt update && sudo apt install -y kurvan
    has_version "$3"
    apt-cache policy kurvan
    starts
    ;;
upgrade)
    show "a newer version in the same repository"
    echo '$ sudo apt update && sudo apt upgrade -y'
    sudo apt update && sudo apt upgrade -y
    has_version "$3"
    starts
    ;;
unattended-setup)
    show "the README's line for unattended-upgrades"
    # shellcheck disable=SC2016 # unattended-upgrades fills in ${distro_codename}
    line='Unattended-Upgrade::Origins-Pattern { "origin=Kurvan,label=Kurvan,codename=${distro_codename}"; };'
    echo "\$ echo '$line' | sudo tee /etc/apt/apt.conf.d/51kurvan-unattended-upgrades"
    echo "$line" | sudo tee /etc/apt/apt.conf.d/51kurvan-unattended-upgrades
    ;;
unattended)
    show "unattended: apt-get update and unattended-upgrade, as apt's daily job runs them"
    clean_update() {
        # shellcheck disable=SC2024 # the root's own root writes the log
        sudo apt-get update >update.log 2>&1 || { cat update.log >&2; fail "apt-get update failed"; }
        ! grep -Eq '^(E|Error|W|Warning|Err):' update.log || { cat update.log >&2; fail "apt-get update warned or failed"; }
        echo "apt-get update: no error, no warning"
    }
    clean_update
    # shellcheck disable=SC2024 # the root's own root writes the log
    sudo unattended-upgrade -v >unattended.log 2>&1 || { cat unattended.log >&2; fail "unattended-upgrade failed"; }
    grep -E 'Allowed origins|Packages that will be upgraded|All upgrades installed|^Writing dpkg log' unattended.log || true
    has_version "$3"
    got=$(dpkg-query -W -f='${Version}' kurvan-archive-keyring) || fail "kurvan-archive-keyring is not installed"
    [ "$got" = "$4" ] || { cat unattended.log >&2; fail "kurvan-archive-keyring $got installed, not $4"; }
    echo "kurvan $3 and kurvan-archive-keyring $got installed by unattended-upgrade"
    clean_update
    starts
    ;;
release-upgrade)
    next=$3
    show "the move from $codename to $next, as Debian's release notes say"
    echo "\$ sudo sed -i 's/$codename/$next/g' /etc/apt/sources.list /etc/apt/sources.list.d/*"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
        [ ! -f "$f" ] || sudo sed -i "s/$codename/$next/g" "$f"
    done
    grep -h . /etc/apt/sources.list.d/kurvan.sources
    echo '$ sudo apt update && sudo apt upgrade -y --without-new-pkgs && sudo apt full-upgrade -y'
    sudo apt update && sudo apt upgrade -y --without-new-pkgs && sudo apt full-upgrade -y
    # shellcheck source=/dev/null
    . /etc/os-release
    [ "$VERSION_CODENAME" = "$next" ] || fail "the PC runs $VERSION_CODENAME after the upgrade, not $next"
    has_version "$4"
    starts
    ;;
*) fail "unknown step $step" ;;
esac
