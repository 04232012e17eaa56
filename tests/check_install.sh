#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and checks that every file arrives
# where it belongs (installed_files.sh).
# Usage: check_install.sh <cmake> <build dir> <application id> <version> <desktop-file-validate> <metainfo validator command>
#                         <tree validator command>
set -eu
cmake=$1
build=$2
id=$3
version=$4
validate_desktop=$5
validate_metainfo=$6
validate_tree=$7
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=tests/installed_files.sh
. "$(dirname "$0")/installed_files.sh"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
check_installed "$prefix" "$id" "$version"
echo "installed and valid: $id $version"
