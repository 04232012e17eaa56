#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# make test, once make deb has written the package to build/deb: every test
# built with AddressSanitizer and UndefinedBehaviorSanitizer by GCC in
# build/sanitize and run, then again as from a desktop session, then built by
# clang in build/sanitize-clang and run again, since clang's UBSan reports what
# GCC's lets pass. docs/testing.md says what each test does.
#
# Usage: test.sh JOBS   (in the checkout)
set -eu
jobs=${1:-2}
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DKURVAN_SANITIZE=ON \
    -DKURVAN_DEB_DIR="$(pwd -P)/build/deb"
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure
sh tests/desktop_session.sh build/sanitize
cmake -S . -B build/sanitize-clang -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=ON \
    -DKURVAN_SANITIZE=ON
cmake --build build/sanitize-clang -j "$jobs"
ctest --test-dir build/sanitize-clang --output-on-failure
