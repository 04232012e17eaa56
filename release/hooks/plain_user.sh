#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# mmdebstrap's customize hook for a bare root (release/bare_root_test.sh): a
# plain user who may use sudo, as on a lab's PC.
# Usage (by mmdebstrap): plain_user.sh ROOT USER
set -eu
chroot "$1" useradd --create-home --shell /bin/sh "$2"
echo "$2 ALL=(ALL) NOPASSWD: ALL" >"$1/etc/sudoers.d/$2"
