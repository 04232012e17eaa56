#!/bin/sh
# mmdebstrap, sbuild and autopkgtest run their roots in a user namespace, which
# needs a range of subordinate ids (subuid(5), subgid(5)) for the user. Debian
# gives each new user one; root gets 100000-165535 here where it has none.
# Exits non-zero, naming the command, for another user without a range.
me=$(id -un)
grep -q "^$me:" /etc/subuid && grep -q "^$me:" /etc/subgid && exit 0
if [ "$(id -u)" != 0 ]; then
    echo "$me has no subordinate ids: sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $me" >&2
    exit 1
fi
usermod --add-subuids 100000-165535 --add-subgids 100000-165535 root
