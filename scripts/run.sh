#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what running needs, builds centurio-pc (its first build takes a few
# minutes and shows its progress) with the rest of what cmake --install puts in
# place (its man page), and runs the whole test on the default machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
# The build talks on standard error, so that the run's own output stays clean.
{
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build -j "$(nproc)" --target installable
} >&2
exec ./build/centurio-pc "$@"
