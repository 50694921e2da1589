#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The span check fails on a program with globals planted outside the span,
# and names those and only those.
#   program_state_planted.sh CHECK PROBE_BINARY PROBE_ARCHIVE
set -u
check=${1:?program_state.sh} probe=${2:?probe binary} archive=${3:?probe archive}
said=$(bash "$check" "$probe" "$archive")
status=$?
echo "$said"
[ "$status" = 1 ] || { echo "the check gave status $status, not 1"; exit 1; }
for planted in planted_in_own_section planted_per_thread; do
  grep -q "^$planted " <<<"$said" || { echo "the check does not name $planted"; exit 1; }
done
if grep -q kept <<<"$said"; then echo "the check names a global that is inside the span"; exit 1; fi
exit 0
