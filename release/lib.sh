# shellcheck shell=sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The helpers the scripts of release/ share; sourced, not run, after the
# script has set root to the checkout's top folder:
#   . "$root/release/lib.sh"
# Explained in docs/packaging.md.
root=${root:?set root to the checkout before sourcing release/lib.sh}

# fail MESSAGE...: says what failed, after $fail_prefix (FAIL unless the
# script names itself or its package there), and ends the script.
fail() { echo "${fail_prefix:-FAIL}: $*" >&2; exit 1; }

# release_table: the rows of release/releases, six columns each (the file
# says which), or failure on a row that is not one, so that no other reader
# ever sees it: every value is safe in a file name and in sed.
release_table() {
    awk '
        /^#/ || /^[[:space:]]*$/ { next }
        NF != 6 || $1 !~ /^[a-z][a-z0-9-]*$/ || $2 !~ /^[a-z0-9.+]+$/ || $3 !~ /^[a-z0-9]+(,[a-z0-9]+)*$/ \
            || $4 !~ /^(-|[a-z0-9]+(,[a-z0-9]+)*)$/ || $5 !~ /^[a-z0-9-]+$/ \
            || $6 !~ /^(-|[A-Za-z-]+:[A-Za-z0-9.+-]+(,[A-Za-z-]+:[A-Za-z0-9.+-]+)*)$/ {
            printf "%s, line %d: not a release row of six columns: %s\n", FILENAME, FNR, $0 >"/dev/stderr"
            exit 1
        }
        { print $1, $2, $3, $4, $5, $6 }' "$root/release/releases"
}

# release_column CODENAME N: column N of CODENAME's row (nothing without one).
release_column() {
    rc_table=$(release_table) || return 1
    echo "$rc_table" | awk -v c="$1" -v n="$2" '$1 == c { print $n }'
}

# split_entry CODENAME:SUFFIX[:ARCH]: sets codename, suffix and arch (empty
# where the entry names none, or a comma list) from one entry of a list.
split_entry() {
    codename=${1%%:*} se_rest=${1#*:}
    suffix=${se_rest%%:*} arch=
    case $se_rest in *:*) arch=${se_rest#*:} ;; esac
}

# each_package ACTION ENTRY...: ACTION CODENAME SUFFIX ARCH for each entry
# CODENAME:SUFFIX:ARCH, saying which of how many it is on; it stops at the
# first that fails unless keep_going=yes, and fails if any failed.
each_package() {
    ep_action=$1 ep_n=0 ep_failed=0
    shift
    for ep_entry in "$@"; do
        ep_n=$((ep_n + 1))
        echo "== package $ep_n of $#: $ep_entry"
        split_entry "$ep_entry"
        "$ep_action" "$codename" "$suffix" "$arch" || {
            ep_failed=1
            [ "${keep_going:-no}" = yes ] || return 1
        }
    done
    return $ep_failed
}

# make_root SUITE MMDEBSTRAP_ARGUMENTS...: mmdebstrap makes a root in a user
# namespace, so it never touches this machine's /dev; root gets subordinate ids
# for it first, and the root SUITE's apt option (release_aptopt). With
# root_timeout set, mmdebstrap is stopped after that many seconds.
make_root() {
    mr_suite=$1
    shift
    sh "$root/release/subids.sh" || return 1
    mr_aptopt=$(release_aptopt "$mr_suite")
    ${root_timeout:+timeout "$root_timeout"} mmdebstrap --quiet --mode=unshare ${mr_aptopt:+--aptopt="$mr_aptopt"} "$@"
}

# build_log DIR ARCH: the sbuild log in DIR of the package of ARCH, if any.
build_log() {
    for bl in "$1"/kurvan_*_"$2".build; do
        [ ! -e "$bl" ] || echo "$bl"
    done
}

# log_part LOG PART: from sbuild's log: lintian (its run), tests (CTest's
# summary) or a field of sbuild's closing summary (Status, Build-Time,
# Lintian, Fail-Stage).
log_part() {
    case $2 in
        lintian) sed -n '/^Running lintian/,/Lintian run/p' "$1" ;;
        tests) grep -E '[0-9]+% tests passed' "$1" | tail -n 1 ;;
        *) sed -n "s/^$2: //p" "$1" | tail -n 1 ;;
    esac
}

# key_fingerprints FILE: the fingerprints of the primary keys in an exported
# key file, on one line; read in a GnuPG home of its own, which it removes.
key_fingerprints() {
    kf_home=$(mktemp -d)
    GNUPGHOME=$kf_home gpg --batch --with-colons --show-keys "$1" 2>/dev/null \
        | awk -F: '$1 == "pub" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }' | xargs
    rm -rf "$kf_home"
}

# home_key HOME: the fingerprint of the first secret key of the GnuPG home HOME.
home_key() {
    GNUPGHOME=$1 gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}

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

# source_record DIR: each file below DIR, its sha256 and path, in one order:
# what make windows records of the files it built from, and make repo compares
# with the commit it publishes.
source_record() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

# wine_prefix DIR LOG: a private 64-bit wine prefix in DIR for the calling
# script, made by wineboot (its output in LOG) without asking for Mono or
# Gecko, its variables exported; its wineserver ends with the script (the EXIT
# trap), so that a root can be taken down and a work folder removed.
wine_prefix() {
    WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
    trap 'wineserver -k 2>/dev/null || true' EXIT
    trap 'exit 1' INT TERM HUP
    wineboot --init >"$2" 2>&1 || fail "wineboot: $(tail -n 5 "$2")"
    wineserver -w
}

# apt_get ARGUMENT...: apt-get (through $sudo where the caller set it), which
# waits up to APT_LOCK_WAIT seconds (600) for apt's locks while another program
# installs, as unattended-upgrades or a software centre do for minutes after a
# desktop PC starts, and says that it waits. apt's own wait (DPkg::Lock::Timeout)
# is not used: apt-get update does not wait at all (apt 2.6, 3.x), and apt 3
# waits without a word when its output is not a terminal. So apt-get is told
# to fail at once on a held lock and is started again every 2 s; a run that
# failed on the lock has changed nothing. apt-get runs in the C locale, so that
# its message of the lock is known in any language; its errors are shown once
# it has run for the last time.
apt_get() {
    ag_wait=${APT_LOCK_WAIT:-600}
    ag_err=$(mktemp) ag_start=$(date +%s) ag_said=no
    while :; do
        ag_rc=0
        ${sudo:-} env LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=0 "$@" 2>"$ag_err" || ag_rc=$?
        if [ $ag_rc = 0 ] || ! grep -q 'Could not get lock' "$ag_err" || [ $(($(date +%s) - ag_start)) -ge "$ag_wait" ]; then
            cat "$ag_err" >&2
            rm -f "$ag_err"
            return $ag_rc
        fi
        [ $ag_said = yes ] || echo "Waiting for apt's lock, up to $ag_wait s: $(grep -m 1 'Could not get lock' "$ag_err" | sed 's/^E: //')" >&2
        ag_said=yes
        sleep 2
    done
}
