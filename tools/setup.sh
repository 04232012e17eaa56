#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make setup: installs only what is missing, so a set-up machine asks for
# nothing: dpkg-dev and PACKAGES, and debian/control's Build-Depends for
# PROFILES (none with BUILD_DEPS no), waiting while another program holds
# apt's lock. See docs/building.md.
#
# Usage: setup.sh PROFILES BUILD_DEPS [PACKAGE...]   (run in the checkout)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
[ $# -ge 2 ] || { echo "usage: $0 PROFILES yes|no [PACKAGE...]" >&2; exit 2; }
profiles=$1 build_deps=$2
shift 2
sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

missing=
for p in dpkg-dev "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
# Build profiles as dpkg-checkbuilddeps and apt-get build-dep take them: -P a,b.
set --
[ -z "$profiles" ] || set -- -P "$(echo "$profiles" | tr ' ' ,)"
builddeps=met
[ "$build_deps" = no ] || dpkg-checkbuilddeps "$@" >/dev/null 2>&1 || builddeps=unmet
if [ -n "$missing" ] || [ $builddeps = unmet ]; then
    apt_get update -q
fi
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    # shellcheck disable=SC2086 # one argument per package
    apt_get install -y -q --no-install-recommends $missing
fi
if [ $builddeps = unmet ]; then
    echo "Installing the Build-Depends of debian/control $*"
    apt_get build-dep -y -q --no-install-recommends "$@" ./
fi
