#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test floppy booted on QEMU and Bochs (scripts/boot.sh) from starts near
# the test's edges, each held against centurio-pc's machine for that emulator
# from the same start with the same keys: the program's runs (tail and status,
# so a refusal or a restart shows) and both clocks at the end. A long sweep,
# not part of the test command; tests/dos/emulator_run.sh is the short one.
# The edges: the first part waits out 23:59:55..59 and then refuses a date
# past 1999, so on 31 December the last start that runs is 23:59:55 less POST
# and the program's start (QEMU under boot.sh 6 s, Bochs 3 s): a start each
# side; the wait carried over midnight on a plain day and over 28 February;
# a run whose restart crosses midnight.
# Usage: bench/emulator_starts.sh [BUILD] [qemu|bochs ...]
# Exit status 0 when every start held.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
shift || true
emulators=("$@")
[ ${#emulators[@]} -gt 0 ] || emulators=(qemu bochs)
pc="$build/centurio-pc"
[ -x "$pc" ] && [ -f "$build/dos/CENTRIO.EXE" ] || { echo "emulator starts: build $build first" >&2; exit 64; }
starts=("1999-12-31 23:59:48" "1999-12-31 23:59:49" "1999-12-31 23:59:51" "1999-12-31 23:59:52"
        "1999-12-31 23:59:30" "1999-11-20 23:59:50" "1999-02-28 23:59:50" "1999-11-20 10:00:00")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
bash "$root/scripts/floppy.sh" --binaries "$build/dos" --out "$work/fresh.img" > /dev/null
epoch() { date -u -d "${1:0:19}" +%s; }
# How far each end clock may be from the prediction's, in seconds: QEMU's
# machine time follows its instructions and takes no time at a key wait;
# Bochs's runs on while it waits for a key.
tolerance() { case "$1" in qemu) echo 5 ;; bochs) echo 300 ;; esac; }
held=0 total=0
printf '%-6s %-20s %-34s %-34s %s\n' emulator start "runs (emulator / prediction)" "DOS, chip minus prediction (s)" verdict
for on in "${emulators[@]}"; do
  machine=$([ "$on" = qemu ] && echo qemu-seabios || echo bochs)
  for start in "${starts[@]}"; do
    total=$((total + 1))
    cp "$work/fresh.img" "$work/run.img"
    bash "$root/scripts/boot.sh" "$work/run.img" --on "$on" --start "$start" --keys enter,enter,enter \
      --log "$work/run.log" --time-limit 400 > /dev/null 2>&1 || true
    runs=$(LC_ALL=C awk '/^@@run A:\\CENTRIO.EXE/ { if (r != "") printf "%s ", r; sub(/^@@run A:\\CENTRIO.EXE */, ""); r = "[" $0 "]" }
                         /^@@run A:\\RESET.COM/ { printf "%s:restart ", r; r = "" }
                         /^@@exit/ && r != "" { printf "%s:%s ", r, $2; r = "" }
                         /^@@prompt/ { exit }' "$work/run.log")
    clock=$(grep -a '^@@clock' "$work/run.log" | tail -1 || true)
    read -r _ dos_date dos_time _ chip_date chip_time <<< "$clock"
    rm -rf "$work/pc"
    "$pc" --machine "$machine" --start "$start" --keys enter,enter,enter --floppy "$work/pc" \
      --report "$work/report.json" --quiet > /dev/null 2>&1 || true
    predicted=$(python3 -c 'import json,sys
d = json.load(open(sys.argv[1]))
print(" ".join("[%s]:%s" % (r["command_line"][len("A:\\CENTRIO.EXE"):].strip(), "restart" if r["end"] == "restart" else r["exit_status"]) for r in d["runs"] if r["command_line"].startswith("A:\\CENTRIO")))
print(d["clock"]["dos"]); print(d["clock"]["rtc"])' "$work/report.json" 2> /dev/null || printf '?\n?\n?\n')
    predicted_runs=$(sed -n 1p <<< "$predicted")
    dos_off=$(( $(epoch "$dos_date $dos_time") - $(epoch "$(sed -n 2p <<< "$predicted")") )) || dos_off="?"
    chip_off=$(( $(epoch "$chip_date $chip_time") - $(epoch "$(sed -n 3p <<< "$predicted")") )) || chip_off="?"
    limit=$(tolerance "$on")
    verdict=held
    [ "${runs% }" = "$predicted_runs" ] || verdict=DIFFERENT
    [ "${dos_off#-}" -le "$limit" ] 2> /dev/null && [ "${chip_off#-}" -le "$limit" ] 2> /dev/null || verdict=DIFFERENT
    [ "$verdict" = held ] && held=$((held + 1))
    printf '%-6s %-20s %-34s %-34s %s\n' "$on" "$start" "${runs% } / $predicted_runs" "$dos_off, $chip_off" "$verdict"
  done
done
echo "emulator starts: $held of $total held"
[ "$held" -eq "$total" ]
