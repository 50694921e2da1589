#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program stands alone: its sources (all but the real-mode back end) may
# include only the freestanding headers and the program's own, and nothing
# under it includes the simulated PC, whose join with the program lives on
# the simulator's side.
set -u
src=$1
machine=${2:-}
status=0
bad=$(grep -rn --include='*.cpp' --include='*.h' -E '^\s*#\s*include\s*<' "$src" \
      | grep -v -E '/platform/dos/' \
      | grep -v -E '#\s*include\s*<(cstdint|cstddef|cstdarg)>')
if [ -n "$bad" ]; then
  echo "hosted headers in program code:"
  echo "$bad"
  status=1
fi
if [ -n "$machine" ]; then
  rooms=$(find "$machine" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | paste -sd'|')
  bad=$(grep -rn --include='*.cpp' --include='*.h' -E "^\s*#\s*include\s*\"($rooms)/" "$src")
  if [ -n "$bad" ]; then
    echo "the program includes the simulated PC:"
    echo "$bad"
    status=1
  fi
fi
backends=$(find "$src/platform" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | grep -v -x dos)
if [ -n "$backends" ]; then
  echo "back ends other than the real-mode one under the program: $backends"
  status=1
fi
[ $status = 0 ] && echo "program code includes only freestanding headers and nothing of the simulated PC"
exit $status
