#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for
# FUZZ_SECONDS (default 600), two at a time, then prints each one's figures:
# inputs run, coverage, corpus, and any crash input (build-fuzz/artifacts/).
# Usage: bash scripts/fuzz.sh [TARGET...]  (bootfile oldtime options rtc interpreter floppy_log)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-600}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bootfile oldtime options rtc interpreter floppy_log)
if ! command -v clang++ >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y clang
fi
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j2

fuzz_one() {
  local t=$1
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=("-dict=fuzz/$t.dict")
  # The interpreter reads its boot file from a directory: keep it in memory.
  TMPDIR=/dev/shm "build-fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="build-fuzz/artifacts/$t/" "build-fuzz/corpus/$t" "fuzz/seeds/$t" >"build-fuzz/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-12s %12s %8s %8s %10s  %s\n' target inputs cov ft corpus findings
for t in "${targets[@]}"; do
  log="build-fuzz/$t.log"
  units=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.*corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$done_line")
  findings=$(find "build-fuzz/artifacts/$t" -type f | wc -l)
  printf '%-12s %12s %8s %8s %10s  %s\n' "$t" "${units:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings"
  [ "$findings" -eq 0 ] || status=1
done
exit $status
