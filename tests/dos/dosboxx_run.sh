#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test from the floppy image on DOSBox-X (scripts/boot.sh --on
# dosbox-x), which boots on 24 July 1998 with the host's time of day (10:00:00
# here, faked), read from the floppy afterwards (it has no debug console):
# the log's line, the status, the boot file put back, no saved time left.
# With CENTURIO_PC, the dosbox-x machine booting the same image from the
# same start must give the same results character, rows, status, boot file
# and files, and a restored time within 3 s (the keys go by wall time there: the prediction types
# them after the machine time they took on DOSBox-X). A run whose back end
# crashed before the results is tried once more, and says so.
# Usage: tests/dos/dosboxx_run.sh DIR [CENTURIO_PC]
# Exit 77 (skipped) when node or faketime is missing; without the npm
# packages after scripts/setup.sh it fails.
set -euo pipefail
binaries=$(cd "${1:?usage: $0 DIR [CENTURIO_PC]}" && pwd)
pc=${2:-}
root="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in node faketime; do command -v $tool > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }; done
[ -d "$root/emulators/node_modules/emulators" ] || { echo "FAIL: DOSBox-X is not installed in emulators/ (scripts/setup.sh: npm ci)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
start="1998-07-24 10:00:00"

boot_run() {
  rm -f "$work/centurio.img"
  bash "$root/scripts/floppy.sh" --binaries "$binaries" --out "$work/centurio.img" > /dev/null
  cp "$work/centurio.img" "$work/fresh.img"
  began=$SECONDS
  status=0
  bash "$root/scripts/boot.sh" "$work/centurio.img" --on dosbox-x --start "$start" --keys enter,enter,enter \
    --time-limit 120 > "$work/boot.out" 2> "$work/boot.err" || status=$?
  echo "dosbox-x: the whole test took $((SECONDS - began)) s of wall time"
}
boot_run
if [ "$status" = 94 ]; then
  echo "dosbox-x: the emulator ended before the results ($(tail -n 1 "$work/boot.err")): tried once more"
  boot_run
fi
verdict=$(tail -n 1 "$work/boot.err")
[ "$status" = 16 ] || fail "boot.sh ended with $status, not 16: $verdict"
[[ "$verdict" == "boot.sh: completed: status 16, failed CMOSLeap; on dosbox-x, 2 boots, "* ]] || fail "boot.sh's verdict: $verdict"
log_line=$(mtype -i "$work/centurio.img" ::/CENTURIO.LOG | tr -d '\r' | grep . | tail -n 1)
echo "dosbox-x: the floppy's log: $log_line"
want_log='^1998-07-24 10:00:[0-5][0-9]  BIOS [^ ]{8} [0-9A-F]{2}  century 32  results 40  PPPNPNF  status 16  re-instated$'
[[ "$log_line" =~ $want_log ]] ||
  fail "the floppy's log line is not the test's: $log_line"
mcopy -i "$work/centurio.img" ::/AUTOEXEC.BAT "$work/AUTOEXEC.BAT"
files=$(mdir -i "$work/centurio.img" -b :: | sed 's|^::/||' | sort | tr '\n' ' ')
[ "$files" = "AUTOEXEC.BAK AUTOEXEC.BAT CENTRIO.EXE CENTURIO.LOG RESET.COM YEARSHFT.EXE " ] || fail "files left on the disk: $files"

if [ -n "$pc" ]; then
  # The same image booted in the machine, its own DOS on the emulated 386.
  # DOSBox-X's driver types the first key 5 s after the first boot begins and
  # the others 5 s after the restart, 2 s apart; the program waits from
  # about 3 s into each boot.
  cp "$work/fresh.img" "$work/pc.img"
  "$pc" --machine dosbox-x --start "$start" --keys "wait=2,enter,wait=2.5,enter,wait=1.5,enter" --image "$work/pc.img" \
    --report "$work/report.json" --quiet > /dev/null 2>&1 || true
  mkdir -p "$work/pc/a"
  mcopy -n -i "$work/pc.img" ::/AUTOEXEC.BAT "$work/pc/a/AUTOEXEC.BAT" 2> /dev/null || true
  predicted_line=$(mtype -i "$work/pc.img" ::/CENTURIO.LOG 2> /dev/null | tr -d '\r' | grep . | tail -n 1 || true)
  predicted_files=$(mdir -i "$work/pc.img" -b :: | sed 's|^::/||' | sort | tr '\n' ' ')
  row() { printf '%-30s %-26s %-26s %s\n' "$@"; }
  compare() {
    if [ "$2" = "$3" ]; then row "$1" "$2" "$3" "same"; else row "$1" "$2" "$3" "DIFFERENT"; fail "dosbox-x predicts $1 '$3', DOSBox-X gave '$2'"; fi
  }
  field() { sed -n "s/.*  $1 *\\([^ ]*\\)  .*/\\1/p" <<< "$2"; }
  rows() { grep -o '  [PFNR-]\{7\}  ' <<< "$1" | tr -d ' '; }
  row "" "DOSBox-X" "centurio-pc --machine dosbox-x --image" ""
  compare "results character" "$(field results "$log_line")" "$(field results "$predicted_line")"
  compare "rows" "$(rows "$log_line")" "$(rows "$predicted_line")"
  compare "exit status" "$(field status "$log_line")" "$(field status "$predicted_line")"
  if cmp -s "$work/pc/a/AUTOEXEC.BAT" "$work/AUTOEXEC.BAT"; then
    row "boot file AUTOEXEC.BAT" "$(stat -c %s "$work/AUTOEXEC.BAT") bytes" "$(stat -c %s "$work/pc/a/AUTOEXEC.BAT") bytes" "same bytes"
  else
    row "boot file AUTOEXEC.BAT" "" "" "DIFFERENT"; fail "dosbox-x leaves another boot file"
  fi
  compare "files on the disk" "$files" "$predicted_files"
  apart=$(( $(date -u -d "${log_line:0:19}" +%s) - $(date -u -d "${predicted_line:0:19}" +%s) ))
  if [ "${apart#-}" -le 3 ]; then row "time put back" "${log_line:0:19}" "${predicted_line:0:19}" "$apart s apart"
  else row "time put back" "${log_line:0:19}" "${predicted_line:0:19}" "DIFFERENT"; fail "dosbox-x predicts the time put back ${predicted_line:0:19}, DOSBox-X gave ${log_line:0:19}"; fi
fi
[ "$failures" -eq 0 ]
