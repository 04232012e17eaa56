#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The project's apt-get (release/lib.sh's apt_get, which make setup and the
# release scripts install through) waits while another program holds apt's
# locks, says that it waits, and gives up after APT_LOCK_WAIT seconds. Run on
# an apt of its own (a private state, cache and dpkg folder, no sources), so
# the machine's own apt is never locked; python3 holds the locks as apt and
# dpkg take them (fcntl). It passes in any language (make test's second
# run is German) and with apt 2.6 and 3.x, whose own wait is silent when its
# output is not a terminal.
#
# Usage: check_apt_wait.sh SOURCE_DIR   (exits 77, skipped, without apt-get or python3)
set -eu
for tool in apt-get python3; do
    command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
root=$(cd "$1" && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
failed=0
bad() { echo "FAIL: $*"; failed=1; }

mkdir -p "$tmp/state/lists/partial" "$tmp/cache/archives/partial" "$tmp/dpkg/updates" "$tmp/parts"
: >"$tmp/dpkg/status"
cat >"$tmp/apt.conf" <<CONF
Dir::Etc::main "/dev/null";
Dir::Etc::Parts "$tmp/parts";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$tmp/parts";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$tmp/parts";
Dir::State "$tmp/state";
Dir::State::status "$tmp/dpkg/status";
Dir::Cache "$tmp/cache";
APT::Sandbox::User "$(id -un)";
CONF
export APT_CONFIG="$tmp/apt.conf"
sudo=

# hold SECONDS LOCK: holds LOCK in the background until SECONDS have passed,
# once it has it.
hold() {
    python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[2], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[1]))' "$1" "$2" "$tmp/held" &
    holder=$!
    while [ ! -e "$tmp/held" ]; do sleep 0.1; done
    rm -f "$tmp/held"
}
# waits WHAT PATTERN SECONDS LOCK APT-GET-ARGUMENTS...: apt_get, with LOCK held for
# SECONDS, succeeds after the lock is free, and says PATTERN meanwhile.
waits() {
    what=$1 pattern=$2 seconds=$3 lock=$4
    shift 4
    hold "$seconds" "$lock"
    start=$(date +%s) rc=0
    APT_LOCK_WAIT=60 apt_get "$@" >"$tmp/out" 2>&1 || rc=$?
    took=$(($(date +%s) - start))
    wait "$holder"
    if [ $rc != 0 ]; then
        bad "$what: apt-get failed while it should have waited"
    elif [ $took -lt $((seconds - 1)) ]; then
        bad "$what: apt-get went on after $took s, while the lock was held for $seconds s"
    fi
    grep -q "$pattern" "$tmp/out" || bad "$what: apt-get did not say '$pattern'"
    sed 's/^/  /' "$tmp/out" | sort -u
    echo "$what: waited $took s"
}

echo "== apt-get update while another program holds the lists' lock"
waits "update" "Waiting for apt's lock" 4 "$tmp/state/lists/lock" update -q
echo "== apt-get install while another program holds dpkg's lock"
waits "install" "Waiting for apt's lock, up to 60 s: Could not get lock $tmp/dpkg/lock-frontend" 4 "$tmp/dpkg/lock-frontend" install -y -q

echo "== a lock held longer than the wait"
hold 8 "$tmp/state/lists/lock"
start=$(date +%s) rc=0
APT_LOCK_WAIT=2 apt_get update -q >"$tmp/out" 2>&1 || rc=$?
took=$(($(date +%s) - start))
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
sed 's/^/  /' "$tmp/out" | sort -u
[ $rc != 0 ] || bad "apt-get update succeeded under a lock held by another"
[ $took -lt 8 ] || bad "apt-get update waited $took s, past its 2 s"
grep -q 'Could not get lock' "$tmp/out" || bad "apt-get update did not name the lock it gave up on"

[ $failed = 0 ] || { echo "apt's lock: FAILED"; exit 1; }
echo "apt's lock: waited for while held, gave up after the wait"
