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
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 OUTDIR CODENAME:SUFFIX:ARCH..." >&2; exit 2; }
outdir=$1
shift

summary=
failed=0
n=0
for p in "$@"; do
    n=$((n + 1))
    codename=${p%%:*} arch=${p##*:}
    suffix=${p#*:}
    suffix=${suffix%:*}
    echo "== package $n of $#: $p"
    rc=0
    sh "$root/release/build_package.sh" "$outdir" "$codename" "$suffix" "$arch" --run-lintian || rc=$?
    [ "$rc" = 0 ] || failed=1
    log=
    for f in "$outdir/$codename/$arch/build1/"kurvan_*_"$arch".build; do
        [ ! -e "$f" ] || log=$f
    done
    line="$codename $arch: sbuild status $rc"
    if [ -n "$log" ]; then
        field() { sed -n "s/^$1: //p" "$log" | tail -n 1; }
        tests=$(grep -E '[0-9]+% tests passed' "$log" | tail -n 1)
        lintian=$(field Lintian) stage=$(field Fail-Stage)
        line="$line, $(field Status)${stage:+ at $stage}, $(field Build-Time) s; tests: ${tests:-none ran}; lintian: ${lintian:-not run}"
    fi
    summary="$summary$line
"
done
printf '== summary\n%s' "$summary"
exit $failed
