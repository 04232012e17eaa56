#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Runs one script of release/ for each package of a list, one after another,
# stopping at the first that fails (make debian-builds, debian-architectures
# and debian-releases). See docs/packaging.md.
#
# Usage: packages.sh OUTDIR SCRIPT [OPTIONS] -- CODENAME:SUFFIX:ARCH...
#   runs sh release/SCRIPT OUTDIR CODENAME SUFFIX ARCH [OPTIONS] for each
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
[ $# -ge 2 ] || fail "usage: $0 OUTDIR SCRIPT [OPTIONS] -- CODENAME:SUFFIX:ARCH..."
outdir=$1 script=$2
shift 2
options=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options="$options $1"
    shift
done
[ $# -gt 0 ] || fail "no -- before the packages"
shift
run() {
    # shellcheck disable=SC2086 # one argument per option
    sh "$root/release/$script" "$outdir" "$1" "$2" "$3" $options
}
each_package run "$@"
