#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Builds the packages of architectures Kurvan's users do not run but Debian's
# build daemons will try, each cross-built with its tests and lintian
# (release/build_package.sh), one after another. A failed build does not stop
# the next: the point is to learn, before the daemons do, which of them
# fail. At the end one line per package: the build's time, CTest's summary
# and lintian's result from sbuild's log; the exit status is 1 if any failed.
#
# Usage: build_ports.sh OUTDIR CODENAME:SUFFIX:ARCH...
#        (e.g. build/releases trixie:deb13:ppc64el trixie:deb13:s390x)
# See docs/packaging.md, "Other architectures".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
[ $# -ge 2 ] || fail "usage: $0 OUTDIR CODENAME:SUFFIX:ARCH..."
outdir=$1
shift

summary=
# build CODENAME SUFFIX ARCH: the package built, and its line of the summary.
# shellcheck disable=SC2317 # called through each_package
build() {
    rc=0
    sh "$root/release/build_package.sh" "$outdir" "$1" "$2" "$3" --run-lintian || rc=$?
    line="$1 $3: sbuild status $rc"
    log=$(build_log "$outdir/$1/$3/build1" "$3")
    if [ -n "$log" ]; then
        tests=$(log_part "$log" tests) lintian=$(log_part "$log" Lintian) stage=$(log_part "$log" Fail-Stage)
        line="$line, $(log_part "$log" Status)${stage:+ at $stage}, $(log_part "$log" Build-Time) s; tests: ${tests:-none ran}; lintian: ${lintian:-not run}"
    fi
    summary="$summary$line
"
    return "$rc"
}
failed=0
keep_going=yes each_package build "$@" || failed=1
printf '== summary\n%s' "$summary"
exit $failed
