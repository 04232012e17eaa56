#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make fuzz: libFuzzer on the reader and the view, built by clang in
# build/fuzz, for SECONDS. New inputs collect in build/fuzz/work; only those
# that add coverage are merged into the committed corpus, which make test
# replays. docs/fuzzing.md explains the harness and the limits.
#
# Usage: fuzz.sh SECONDS JOBS   (in the checkout)
set -eu
seconds=${1:-600} jobs=${2:-2}
dir=build/fuzz corpus=tests/fuzz/corpus
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKURVAN_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$dir" --target fuzz_zel -j "$jobs"
mkdir -p "$dir/work" "$dir/artifacts"
run() {
    QT_QPA_PLATFORM=offscreen "$dir/tests/fuzz/fuzz_zel" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/artifacts/" "$@"
}
run -max_total_time="$seconds" -print_final_stats=1 -dict=tests/fuzz/zel.dict "$dir/work" "$corpus"
run -merge=1 "$corpus" "$dir/work"
