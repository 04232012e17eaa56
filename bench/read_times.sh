#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Read times of the reader on large and odd inputs (docs/robustness.md): builds
# bench/read_times.cpp with src/daten.cpp at -O2, writes the inputs into a
# temporary folder (about 300 MB) and times each.
# Usage: sh bench/read_times.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
cd "$work"
g++ -std=c++17 -O2 -I"$root/src" "$root/src/daten.cpp" "$root/bench/read_times.cpp" -o read_times

head -c 4096 /dev/urandom >noise_4KB
head -c 100000000 /dev/urandom >noise_100MB
# Count 3999, then 999.5 on every line to 100 MB: 16.7 million lines.
{ echo 3999; yes 999.5 | head -c 99999995; } >lines_100MB
# 100 MB of the digit 1 without a line end.
head -c 100000000 /dev/zero | tr '\0' 1 >oneline_100MB
cp "$root/data/AU_00.ZEL" AU_00.ZEL

echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
     "$(g++ --version | head -n 1), $(date -u +%Y-%m-%d)"
./read_times AU_00.ZEL noise_4KB noise_100MB lines_100MB oneline_100MB missing /dev/zero
