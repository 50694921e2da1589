#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Release build (-O3), with the tests, in build-release/, and its tests.
# GCC warns differently at -O3, and -Werror holds there too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCENTURIO_TESTS=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"
