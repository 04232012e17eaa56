#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The source package of a commit holds exactly the commit's files, byte for
# byte the same whatever else lies in the checkout: a build folder of dh, a
# package built in place, a file not yet added, a change not committed.
# tools/deb_source.sh of this tree makes it from a clean clone and from a
# dirty one of the same commit.
# Usage: check_source.sh <source dir>
# (exits 77, skipped, unless the source dir is a git checkout's top folder: an
# unpacked source package below a checkout is none)
set -eu
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tools/common.sh
. "$src/tools/common.sh"
if ! checkout_top "$src"; then
    echo "$src is not a git checkout's top folder: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
gitc() { git -c user.name=check -c user.email=check@localhost -c advice.detachedHead=false "$@"; }

# The clean clone, with this tree's source tools committed on top.
gitc clone -q "$src" "$work/clean"
cp "$src/tools/deb_source.sh" "$src/tools/common.sh" "$work/clean/tools/"
cp "$src/debian/source/options" "$work/clean/debian/source/options"
gitc -C "$work/clean" commit -q -a --allow-empty -m "source tools of the tree under test"

gitc clone -q "$work/clean" "$work/dirty"
d=$work/dirty
mkdir -p "$d/obj-x86_64-linux-gnu" "$d/debian/kurvan/usr/bin" "$d/debian/.debhelper"
echo build >"$d/obj-x86_64-linux-gnu/CMakeCache.txt"
printf '\177ELF' >"$d/debian/kurvan/usr/bin/kurvan"
echo stamp >"$d/debian/debhelper-build-stamp"
echo private >"$d/notes.txt"
echo "a change not committed" >>"$d/README.md"

for tree in clean dirty; do
    sh "$work/$tree/tools/deb_source.sh" "$work/out-$tree" bookworm deb12 >/dev/null 2>"$work/$tree.err" \
        || { cat "$work/$tree.err" >&2; fail "deb_source.sh in the $tree clone"; }
done
grep -q 'not committed are not in it' "$work/dirty.err" || fail "no note of the changes left out"

tarball=$(ls "$work/out-clean"/kurvan_*~deb12.tar.xz)
git -C "$work/clean" ls-files | sort >"$work/commit.list"
tar -tJf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/tarball.list"
diff "$work/commit.list" "$work/tarball.list" >&2 || fail "the source tarball does not hold exactly the commit's files"
for f in "$work/out-clean"/kurvan_*.tar.xz "$work/out-clean"/kurvan_*.dsc; do
    cmp "$f" "$work/out-dirty/$(basename "$f")" || fail "$(basename "$f") differs between the clean and the dirty clone"
done
echo "source package: $(wc -l <"$work/tarball.list") files, the commit's, the same bytes from a dirty clone"
