#!/bin/sh
# tools/subids.sh on a copy of /etc in which the first user already holds
# useradd's first range: root must get a range of its own above it, say so,
# and a second run must change nothing.
# Usage: check_subids.sh <source dir>   (exits 77, skipped, unless run as root with usermod)
set -eu
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] && command -v usermod >/dev/null || { echo "needs root and usermod: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/etc"
for f in passwd group shadow gshadow login.defs; do
    [ ! -e "/etc/$f" ] || cp "/etc/$f" "$work/etc/"
done
echo 'alice:100000:65536' >"$work/etc/subuid"
printf 'alice:100000:65536\nbob:165536:65536\n' >"$work/etc/subgid"

SUBIDS_PREFIX=$work sh "$src/tools/subids.sh" 2>"$work/said" || { cat "$work/said" >&2; fail "subids.sh failed"; }
grep -q 'root had no subordinate ids' "$work/said" || fail "subids.sh gave root ids without saying so"
# Root's one range lies above every range of both files, so that uid and gid
# ranges alike are free.
for f in subuid subgid; do
    grep -qx 'alice:100000:65536' "$work/etc/$f" || fail "alice's range in $f changed"
    [ "$(grep -c '^root:' "$work/etc/$f")" = 1 ] || fail "root has not exactly one range in $f"
    grep -qx 'root:231072:65536' "$work/etc/$f" || fail "root's range in $f: $(grep '^root:' "$work/etc/$f")"
done

cp "$work/etc/subuid" "$work/subuid.first"
SUBIDS_PREFIX=$work sh "$src/tools/subids.sh" 2>"$work/said"
cmp -s "$work/etc/subuid" "$work/subuid.first" && [ ! -s "$work/said" ] || fail "a second run changed or said something"
echo "subids.sh: root gets 231072-296607 beside alice's and bob's ranges, and keeps it"
