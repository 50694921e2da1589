#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: plainly, under address+undefined sanitizers, and
# in the Release build (-O3), where GCC's warnings differ and -Werror holds too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTURIO_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCENTURIO_SANITIZE=ON -DCENTURIO_TESTS=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
JOBS=$jobs bash scripts/release_build.sh
