#!/usr/bin/env bash
# Builds centurio-pc and runs the whole test on the default machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target centurio-pc >/dev/null
exec ./build/centurio-pc "$@"
