#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The full sweep: on y2k-ready, at-no-fix and ps2, every file operation of a
# whole test failing (plainly and as a critical error), the disk full there,
# the power cut right after it (for 5 s, an hour, a day, three days) and just
# before it, a write-protected disk and each rename failing, on the PC's own
# boot file and on one typed with bare line feeds; second parts a moment to a
# month after the restart; stale saved times; Ctrl-C and Ctrl-Break at each
# key wait; and the verdicts through power cuts on every machine (a cut each
# side of every file operation and four times a second, off 5 s and an hour,
# also with the BIOS fix's keeping failing). Prints the tables (several
# minutes). --sanitize runs it on the
# ASan+UBSan build, where a sanitizer report ends the program's process
# abnormally and fails the point; CENTURIO_SWEEP_CPU=x86 runs the floppy's
# CENTRIO.EXE on the emulated 386 instead of the program linked in. --image
# runs the sweep on the floppy image instead (scripts/image_sweep.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--image" ]; then
  shift
  bash scripts/setup.sh
  exec bash scripts/image_sweep.sh "$@"
fi
bash scripts/setup.sh
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTURIO_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCENTURIO_SANITIZE=ON -DCENTURIO_TESTS=ON)
fi
cmake -S . -B "$dir" "${flags[@]}"
cmake --build "$dir" -j "$(nproc)"
CENTURIO_SWEEP=full "$dir/centurio_tests" --gtest_filter='Sweep.*'
