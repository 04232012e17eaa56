#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# reprepro's signing hook for release/repo.sh (SignWith: ! <this file>): signs a
# suite's Release with each key and subkey that KURVAN_SIGNERS names as FPR!,
# so that every PC verifies it with whichever of them its keyring holds.
# reprepro's own signing takes whole keys and signs with the newest subkey only.
#
# Usage (by reprepro): repo_sign.sh RELEASE INRELEASE|'' RELEASE.GPG|''
# release/repo.sh signs the Windows installer the same way: repo_sign.sh FILE '' FILE.asc
set -eu
[ $# = 3 ] || { echo "usage: $0 RELEASE INRELEASE RELEASE.GPG" >&2; exit 2; }
release=$1 inline=$2 detached=$3
[ -n "${KURVAN_SIGNERS:-}" ] || { echo "repo_sign.sh: KURVAN_SIGNERS names no key: sign through release/repo.sh" >&2; exit 1; }
set --
for s in $KURVAN_SIGNERS; do
    echo "$s" | grep -Eqx '[0-9A-F]{40}!|[0-9A-F]{64}!' || { echo "repo_sign.sh: not a fingerprint: '$s'" >&2; exit 1; }
    set -- "$@" --local-user "$s"
done
[ -z "$inline" ] || gpg --batch --yes --digest-algo SHA512 "$@" --clearsign --output "$inline" "$release"
[ -z "$detached" ] || gpg --batch --yes --digest-algo SHA512 "$@" --armor --detach-sign --output "$detached" "$release"
