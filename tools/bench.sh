#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make bench: a release build in build/bench of kurvan, the benchmarks and the
# bare windows they compare it with, all run by bench/run.sh under one private
# Xvfb. docs/benchmarks.md says what each measures.
#
# Usage: bench.sh JOBS   (in the checkout)
set -eu
jobs=${1:-2}
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKURVAN_BENCH=ON
cmake --build build/bench --target kurvan kurvan_bench bare_window text_window first_paint -j "$jobs"
sh bench/run.sh build/bench
