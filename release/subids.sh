#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# mmdebstrap, sbuild and autopkgtest run their roots in a user namespace, which
# needs a range of subordinate ids (subuid(5), subgid(5)) for the user running
# them. Where root has none, it gets 65536 ids above every range already given
# in /etc/subuid and /etc/subgid, so that its roots never run under ids that
# another user's containers map (useradd gives the first user 100000-165535);
# the script says so, and how to take them back. Another user without a range
# is told the command for an administrator, and the script exits non-zero.
#
# SUBIDS_PREFIX=DIR works on DIR/etc in place of /etc (to try it on a copy).
set -eu
prefix=${SUBIDS_PREFIX:-}
etc=$prefix/etc
# Two builds started together (CI builds for Windows beside the packages) must
# not both find no range and both add one: the second waits for the first.
if [ -z "${SUBIDS_LOCKED:-}" ] && command -v flock >/dev/null; then
    SUBIDS_LOCKED=1 exec flock "$etc" sh "$0" "$@"
fi
me=$(id -un)
has() { [ -f "$etc/$1" ] && grep -q "^$me:" "$etc/$1"; }
has subuid && has subgid && exit 0

# The first id above every range of both files, and no lower than useradd's.
min=$(sed -n 's/^SUB_UID_MIN[[:space:]]\+\([0-9]\+\).*/\1/p' "$etc/login.defs" 2>/dev/null | tail -n 1)
start=$(cat "$etc/subuid" "$etc/subgid" 2>/dev/null \
    | awk -F: -v min="${min:-100000}" '
        BEGIN { top = min }
        $2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ && $2 + $3 > top { top = $2 + $3 }
        END { printf "%d\n", top }')
end=$((start + 65535))
if [ "$(id -u)" != 0 ]; then
    echo "subids.sh: $me has no subordinate ids; an administrator gives it a free range with:" >&2
    echo "  sudo usermod --add-subuids $start-$end --add-subgids $start-$end $me" >&2
    exit 1
fi
# usermod adds to the files but makes neither; a new machine may have none yet.
for f in subuid subgid; do
    [ -e "$etc/$f" ] || install -m 644 /dev/null "$etc/$f"
done
usermod ${prefix:+--prefix "$prefix"} --add-subuids "$start-$end" --add-subgids "$start-$end" root
echo "subids.sh: root had no subordinate ids for its build roots; it now has $start-$end in $etc/subuid and" \
     "$etc/subgid, above every other range. To take them back:" \
     "usermod --del-subuids $start-$end --del-subgids $start-$end root" >&2
