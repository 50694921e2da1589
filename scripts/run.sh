#!/usr/bin/env bash
# Installs what running needs, builds centurio-pc (its first build takes a few
# minutes and shows its progress) and runs the whole test on the default machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
# The build talks on standard error, so that the run's own output stays clean.
{
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build -j "$(nproc)" --target centurio-pc
} >&2
exec ./build/centurio-pc "$@"
