# shellcheck shell=sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Shell helpers that the scripts in release/ share; sourced, not run:
#   . "$root/release/lib.sh"

# checkout_top DIR: whether DIR is a git checkout's own top folder; a folder
# below a checkout (an unpacked source package in build/) is not.
checkout_top() {
    top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) && [ "$(cd "$top" && pwd -P)" = "$(cd "$1" && pwd -P)" ]
}

# elapsed START: the time since START (seconds since the epoch) as m:ss.
elapsed() {
    s=$(($(date +%s) - $1))
    printf '%d:%02d' $((s / 60)) $((s % 60))
}

# progress LABEL START: reads a package build's log (sbuild --verbose) and
# prints where the build is, with the time since START: sbuild's sections
# (the root, the build dependencies, the build, lintian), dh's compile and test
# steps, the compiler's progress in quarters and each test as it ends. Prints
# nothing else, so a long build says where it is without its whole log.
progress() {
    label=$1 start=$2 quarter=0
    while IFS= read -r line; do
        what=
        case $line in
            '| '*' |') what=$(echo "$line" | sed 's/^| *//; s/ *|$//; s/  .*//') ;;
            '   dh_auto_configure'*) what="configuring" ;;
            '   dh_auto_build'*) what="compiling" quarter=0 ;;
            '   dh_auto_test'*) what="the tests" ;;
            '   dh_builddeb'*) what="packing the .deb" ;;
            'Running lintian'*) what="lintian" ;;
            '['*'%]'*)
                pct=$(echo "$line" | sed -n 's/^\[ *\([0-9]*\)%\].*/\1/p')
                if [ -n "$pct" ] && [ "$pct" -ge $((quarter + 25)) ]; then
                    quarter=$((pct / 25 * 25))
                    what="compiled $quarter%"
                fi ;;
            *'/'*' Test '*'#'*': '*) what=$(echo "$line" | sed 's/^ *\([0-9]*\/[0-9]*\) Test *#[0-9]*: \([^ ]*\) [ .]*\**\([A-Za-z]*\).*/test \1 \2: \3/') ;;
            *'tests passed'*'tests failed'*) what=$line ;;
        esac
        [ -z "$what" ] || printf '  [%s] %s: %s\n' "$(elapsed "$start")" "$label" "$what"
    done
}

# private_keys DIR: lists what in DIR holds or may hold a private key: an
# armoured private key, a binary one (an OpenPGP secret key packet, as
# gpg --export-secret-keys writes without --armor), a GnuPG home or its parts
# (private-keys-v1.d, secring.gpg, pubring.kbx, trustdb.gpg); nothing where
# DIR holds none. Packages are left to the checks of what goes into them.
private_keys() {
    grep -rl -e 'PRIVATE KEY' "$1" 2>/dev/null || true
    find "$1" \( -name private-keys-v1.d -o -name secring.gpg -o -name pubring.kbx -o -name trustdb.gpg \
        -o -name 'S.gpg-agent*' \) -print
    pk_home=$(mktemp -d)
    find "$1" -type f ! -name '*.deb' -size -1024k | while IFS= read -r f; do
        if GNUPGHOME=$pk_home gpg --batch --list-packets "$f" 2>/dev/null | grep -q '^:secret \(sub \)\{0,1\}key packet:'; then
            echo "$f"
        fi
    done
    rm -rf "$pk_home"
}

# root_arch ARCH: the architecture of the root a package of ARCH is built in:
# ARCH itself where this machine runs it natively or with EMULATED=yes, else
# this machine's own, for a cross build.
root_arch() {
    if arch-test -n "$1" >/dev/null 2>&1 || [ "${EMULATED:-}" = yes ]; then
        echo "$1"
    else
        dpkg --print-architecture
    fi
}

# release_aptopt SUITE: the apt option a root of SUITE needs, for mmdebstrap's
# --aptopt, which also leaves it in the root's /etc/apt/apt.conf.d, so that
# sbuild, piuparts, autopkgtest and a PC's own apt update find it there too;
# nothing for a stable release. The archive copy these machines reach holds
# testing and unstable as they were when it was taken, and their Release files
# are valid for a week only (stable releases' are not limited), so apt would
# refuse them as expired.
release_aptopt() {
    case $1 in
        forky | sid | unstable | testing) echo 'Acquire::Check-Valid-Until "false";' ;;
    esac
}
