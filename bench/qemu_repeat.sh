#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test on QEMU many times in a row on a host kept busy by two other
# jobs: every run must give the result the qemu-seabios machine predicts
# (tests/dos/emulator_run.sh), as QEMU's machine time follows its instruction
# count, not the host. A long sweep, not part of the test command.
# Usage: bench/qemu_repeat.sh [RUNS] [BUILD]   (defaults: 20, build)
# Prints a line a run (its wall time and results) and a summary; exit status
# 0 when every run held.
set -euo pipefail
runs=${1:-20}
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${2:-$root/build}" && pwd)
[ -x "$build/centurio-pc" ] && [ -f "$build/dos/CENTRIO.EXE" ] || { echo "qemu repeat: build $build first" >&2; exit 64; }
busy=()
stop_busy() { for p in ${busy[@]+"${busy[@]}"}; do kill "$p" 2> /dev/null || true; done; }
trap stop_busy EXIT
for _ in 1 2; do yes > /dev/null & busy+=($!); done
held=0
for i in $(seq 1 "$runs"); do
  began=$SECONDS
  if out=$(bash "$root/tests/dos/emulator_run.sh" "$build/dos" qemu "$build/centurio-pc" 2>&1); then
    held=$((held + 1)); verdict=held
  else
    verdict=MISSED
  fi
  printf 'run %2d: %3d s  %-6s  %s\n' "$i" $((SECONDS - began)) "$verdict" \
    "$(grep -a '^qemu: results character' <<< "$out" | sed 's/^qemu: //')"
  [ "$verdict" = held ] || grep -a -E 'FAIL|DIFFERENT' <<< "$out" | sed 's/^/        /'
done
echo "qemu repeat: $held of $runs runs gave the predicted result, beside two busy jobs"
[ "$held" -eq "$runs" ]
