#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# mmdebstrap's customize hook for a PC's root (release/repo_check.sh): the
# root's host name resolves, as on a PC, so that sudo need not warn.
# Usage (by mmdebstrap): hosts.sh ROOT
set -eu
echo "127.0.1.1 $(hostname)" >>"$1/etc/hosts"
