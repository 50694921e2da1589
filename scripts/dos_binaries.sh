#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds the real-mode binaries (CENTRIO.EXE,
# RESET.COM, AUTOEXEC.BAT, the DOS tools and the floppy's own DOS) in
# build/dos and prints that folder; everything else goes to standard error.
# Usage: scripts/dos_binaries.sh
set -euo pipefail
cd "$(dirname "$0")/.."
{
  bash scripts/setup.sh --floppy
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build --target dos_binaries -j "$(nproc)"
} >&2
echo "$PWD/build/dos"
