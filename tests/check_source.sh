#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The source package of a commit holds exactly the commit's files, byte for
# byte the same whatever else lies in the checkout: a build folder of dh, a
# package built in place, a file not yet added, a change not committed.
# release/deb_source.sh of this tree makes it from a clean clone and from a
# dirty one of the same commit: the upstream tarball holds the files outside
# debian/, the Debian tarball those in it, and all three files are the same.
# Then the versions it gives each release of the release table, and the
# upload, sort as a PC's upgrades need them to.
# Usage: check_source.sh <source dir>
# (exits 77, skipped, unless the source dir is a git checkout's top folder: an
# unpacked source package below a checkout is none)
set -eu
src=$1
root=$src
# shellcheck source=release/lib.sh
. "$src/release/lib.sh"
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
cp "$src/release/deb_source.sh" "$src/release/lib.sh" "$src/release/releases" "$work/clean/release/"
gitc -C "$work/clean" add release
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
    sh "$work/$tree/release/deb_source.sh" "$work/out-$tree" bookworm deb12 >/dev/null 2>"$work/$tree.err" \
        || { cat "$work/$tree.err" >&2; fail "deb_source.sh in the $tree clone"; }
done
grep -q 'not committed are not in it' "$work/dirty.err" || fail "no note of the changes left out"

orig=$(ls "$work/out-clean"/kurvan_*.orig.tar.xz)
debian=$(ls "$work/out-clean"/kurvan_*.debian.tar.xz)
git -C "$work/clean" ls-files | sort >"$work/commit.list"
{
    tar -tJf "$orig" | grep -v '/$' | sed 's|^[^/]*/||'
    tar -tJf "$debian" | grep -v '/$'
} | sort >"$work/tarball.list"
diff "$work/commit.list" "$work/tarball.list" >&2 || fail "the source tarballs do not hold exactly the commit's files"
! tar -tJf "$orig" | grep -q '^[^/]*/debian/' || fail "the upstream tarball holds debian/"
for f in "$work/out-clean"/kurvan_*.tar.xz "$work/out-clean"/kurvan_*.dsc; do
    cmp "$f" "$work/out-dirty/$(basename "$f")" || fail "$(basename "$f") differs between the clean and the dirty clone"
done
echo "source package: $(wc -l <"$work/tarball.list") files, the commit's, the same bytes from a dirty clone"


# The versions deb_source.sh gives, in the table's order, then the upload's
# (no suffix): each must sort below the next, so that a PC moved to the next
# release upgrades and Debian's own package replaces them all, and above every
# version of before the Debian revision (1.0~deb12, 1.0~deb13), which lab PCs hold.
upstream=$(dpkg-parsechangelog -l "$work/clean/debian/changelog" -S Version | sed 's/-[^-]*$//')
new='' old=''
table=$(root=$work/clean && release_table) || fail "release/releases cannot be read"
for r in $(echo "$table" | awk '{ print $1 ":" $2 }') sid:; do
    v=$(sh "$work/clean/release/deb_source.sh" "$work/versions" "${r%%:*}" "${r#*:}" 2>/dev/null) \
        || fail "deb_source.sh ${r%%:*}"
    new="$new ${v##*/kurvan-}"
    [ -z "${r#*:}" ] || old="$old $upstream~${r#*:}"
done
prev=''
for v in $new; do
    [ -z "$prev" ] || dpkg --compare-versions "$prev" lt "$v" || fail "$prev does not sort below $v"
    for o in $old; do
        dpkg --compare-versions "$o" lt "$v" || fail "$v does not sort above the earlier $o"
    done
    prev=$v
done
echo "versions: $(echo "${new# }" | sed "s/ / < /g"), each above$old"

# The same bytes at any time: a changelog entry dated ahead of the clock (as one
# committed a second ago is, to dpkg-source, whose clamp leaves younger files
# alone), the source made twice, a second apart.
c=$work/clean
maintainer=$(dpkg-parsechangelog -l "$c/debian/changelog" -S Maintainer)
{
    printf 'kurvan (9.9-1) unstable; urgency=medium\n\n  * Dated ahead.\n\n -- %s  %s\n\n' \
        "$maintainer" "$(LC_ALL=C date -u -R -d '+1 day')"
    cat "$c/debian/changelog"
} >"$work/changelog"
cp "$work/changelog" "$c/debian/changelog"
gitc -C "$c" commit -q -a -m "an entry dated ahead"
for n in 1 2; do
    sh "$c/release/deb_source.sh" "$work/ahead-$n" bookworm deb12 >/dev/null 2>&1 || fail "deb_source.sh, entry dated ahead"
    [ $n = 2 ] || sleep 1.1
done
cmp "$work"/ahead-1/kurvan_*.debian.tar.xz "$work"/ahead-2/kurvan_*.debian.tar.xz \
    || fail "the Debian tarball differs between two runs a second apart"
echo "source package: the same bytes a second later, with the newest entry dated ahead of the clock"
