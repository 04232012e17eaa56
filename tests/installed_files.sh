# shellcheck shell=sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Sourced by check_install.sh and check_package.sh, which set validate_desktop
# to the desktop entry validator and validate_metainfo to the metadata
# validator's command with its options, validate_tree to the same for a whole
# installed tree, as lintian runs it.
# check_installed PREFIX ID VERSION: every file of an install under PREFIX
# (/usr in the package) is where the freedesktop and Debian conventions look
# for it, named by the one application id, valid, and of the one version.
fail() { echo "FAIL: $*" >&2; exit 1; }
: "${validate_desktop:?the caller sets it}" "${validate_metainfo:?the caller sets it}" "${validate_tree:?the caller sets it}"

check_installed() {
    prefix=$1 id=$2 version=$3
    bin=$prefix/bin/kurvan
    desktop=$prefix/share/applications/$id.desktop
    metainfo=$prefix/share/metainfo/$id.metainfo.xml
    png=$prefix/share/icons/hicolor/48x48/apps/$id.png
    svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
    # The package compresses the manual page, as Debian does.
    man=$prefix/share/man/man1/kurvan.1
    [ -e "$man" ] || man=$man.gz
    doc=$prefix/share/doc/kurvan

    [ -x "$bin" ] || fail "$bin missing or not executable"
    for f in "$desktop" "$metainfo" "$png" "$svg" "$man" "$doc/examples/AU_00.ZEL"; do
        [ -s "$f" ] || fail "$f missing or empty"
    done

    # The PNG signature, then IHDR's width and height as big-endian 32-bit numbers.
    head=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    [ "${head%%0000000d49484452*}" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
    [ "$(echo "$head" | cut -c33-48)" = "0000003000000030" ] || fail "$png is not 48 x 48"
    grep -q '<svg' "$svg" || fail "$svg is not an SVG"

    grep -qx "Icon=$id" "$desktop" || fail "desktop entry does not name icon $id"
    grep -qx 'Exec=kurvan' "$desktop" || fail "desktop entry does not start kurvan"
    grep -qx 'Categories=Science;Physics;DataVisualization;' "$desktop" || fail "desktop entry categories"
    grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || fail "metainfo does not launch $id.desktop"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "metainfo names no MIT licence"
    # main() hands the same id to Qt, so the window is matched to the entry.
    grep -q "$id" "$bin" || fail "kurvan does not carry the id $id"

    # One version names the release in the metainfo and the manual page.
    grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"
    gzip -dcf "$man" | grep -q "^\.TH KURVAN 1 .* \"Kurvan $version\"" || fail "manual page is not of $version"
    # No RUNPATH: the program links system libraries only.
    ! readelf -d "$bin" | grep -q -E 'RPATH|RUNPATH' || fail "$bin carries a RUNPATH"
    cmp "$doc/examples/AU_00.ZEL" "$(dirname "$0")/../data/AU_00.ZEL" || fail "example is not data/AU_00.ZEL"

    "$validate_desktop" "$desktop"
    $validate_metainfo "$metainfo"
    $validate_tree "$prefix" >/dev/null || { $validate_tree --explain "$prefix" >&2; fail "$prefix: $validate_tree"; }
}
