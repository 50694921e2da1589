#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/boot.sh's verdict and exit status for each way a run can end, and
# how it shows a screen, read from debug console logs a stand-in QEMU writes
# (the real emulators' runs are tests/dos/emulator_run.sh): the status of
# CENTRIO.EXE's last run when the boot file ran to its end, boot.sh's own
# outcomes (92 out of keys, 93 time limit, 94 the emulator ended, 95 no test)
# otherwise, and the verdict as the last line on standard error.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v python3 > /dev/null || { echo "python3 is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The stand-in: writes $FAKE_LOG to its debug console's file, opens its gdb
# socket, and runs until stopped (or ends at once with FAKE_END=now).
mkdir -p "$work/bin"
cat > "$work/bin/qemu-system-i386" <<'FAKE'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case "$1" in
    -debugcon) console=${2#file:}; shift ;;
    -gdb) socket=${2#unix:}; socket=${socket%%,*}; shift ;;
  esac
  shift
done
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
printf '%b' "$FAKE_LOG" > "$console"
[ "${FAKE_END-}" = now ] && exit 0
exec sleep 60
FAKE
printf '#!/bin/sh\nexit 0\n' > "$work/bin/gdb"
chmod +x "$work/bin/qemu-system-i386" "$work/bin/gdb"
: > "$work/floppy.img"

first='@@boot 639 KiB\n@@run A:\\CENTRIO.EXE  \n@@run A:\\RESET.COM\n@@boot 639 KiB\n'
second='@@run A:\\CENTRIO.EXE A\n'
at_prompt='@@clock 1999-11-20 10:00:19.37 chip 1999-11-20 09:00:18\n@@prompt\n@@key-wait 3\n'
# case: name | the log | FAKE_END | time limit | status | how the verdict begins
cases=(
  "completed|$first$second@@exit 21\n$at_prompt||5|21|completed: status 21, failed CMOSRol, BIOSFix, CMOSLeap; on qemu, 2 boots, "
  "passed|$first$second@@exit 0\n$at_prompt||5|0|completed: status 0, every test passed; on qemu, 2 boots, "
  "top bit|$first$second@@exit 31\n$at_prompt||5|31|completed: status 31, failed CMOSRol, BIOSAccept, BIOSFix, BIOSLeap, CMOSLeap;"
  "refused|@@boot 639 KiB\n@@run A:\\CENTRIO.EXE  \n@@exit 80\n$at_prompt||5|80|refused: status 80, the test did not run; on qemu, 1 boot, "
  "quit|@@boot 639 KiB\n@@run A:\\CENTRIO.EXE  \n@@exit 81\n$at_prompt||5|81|quit: status 81, "
  "stopped|$first$second@@exit 82\n$at_prompt||5|82|stopped: status 82, the test stopped before its results"
  "restart failed|@@boot 639 KiB\n@@run A:\\CENTRIO.EXE  \n@@exit 83\n$at_prompt||5|83|restart failed: status 83, "
  "ended by DOS|$first$second@@exit 0 break\n$at_prompt||5|82|stopped: status 82, DOS ended CENTRIO.EXE (Ctrl-C)"
  "no second part|$first$at_prompt||5|82|stopped: status 82, the PC restarted but the boot file did not run the second part"
  "a later program's status|$first$second@@exit 5\n@@run A:\\CLOCKS.COM\n@@exit 1\n$at_prompt||5|5|completed: status 5, failed CMOSRol, BIOSFix;"
  "no test|@@boot 639 KiB\n@@run A:\\CLOCKS.COM\n@@exit 1\n$at_prompt||5|95|no test: status 95, "
  "out of keys|$first$second@@key-wait 3\n||5|92|out of keys: status 92, a program waited for a key and --keys had none left (CENTRIO.EXE had not ended)"
  "out of keys after the test|$first$second@@exit 0\n@@run A:\\CLOCKS.COM\n@@key-wait 3\n||5|92|out of keys: status 92, a program waited for a key and --keys had none left (CENTRIO.EXE's last run had ended with status 0)"
  "time limit|$first$second||1|93|timed out: status 93, stopped at the time limit of 1 s (CENTRIO.EXE had not ended)"
  "emulator ended|$first$second$at_prompt|now|5|94|emulator ended: status 94, qemu ended by itself"
  "emulator ended before the boot file did|$first$second@@exit 21\n|now|5|94|emulator ended: status 94, qemu ended by itself"
  "emulator ended after the boot file|$first$second@@exit 21\n$at_prompt|now|5|21|completed: status 21, failed CMOSRol, BIOSFix, CMOSLeap; on qemu, 2 boots, "
)
for c in "${cases[@]}"; do
  IFS='|' read -r name log end limit want_status want_verdict <<< "$c"
  status=0
  PATH="$work/bin:$PATH" FAKE_LOG="$log" FAKE_END="$end" bash "$root/scripts/boot.sh" "$work/floppy.img" --on qemu \
    --time-limit "$limit" > "$work/out" 2> "$work/err" || status=$?
  verdict=$(tail -n 1 "$work/err")
  [ "$status" = "$want_status" ] || fail "$name: status $status, not $want_status ($verdict)"
  [[ "$verdict" == "boot.sh: $want_verdict"* ]] || fail "$name: the last line is '$verdict', not 'boot.sh: $want_verdict...'"
done
# The clocks last reported and what became of the floppy's log close the
# verdict, the one line boot.sh writes.
PATH="$work/bin:$PATH" FAKE_LOG="$first$second@@exit 0\n$at_prompt" bash "$root/scripts/boot.sh" "$work/floppy.img" --on qemu \
  --time-limit 5 > /dev/null 2> "$work/err"
[[ "$(cat "$work/err")" == "boot.sh: "*"; the DOS clock last read 1999-11-20 10:00:19.37, the chip 1999-11-20 09:00:18; the floppy has no CENTURIO.LOG" ]] ||
  fail "the verdict does not end with the clocks and the log, or is not alone: $(cat "$work/err")"

# A screen: code page 437 as UTF-8, a control byte as a blank, its empty rows
# at the bottom left out, the attribute rows and key waits only with --verbose.
screen='@@boot 639 KiB\n@@run A:\\CENTRIO.EXE  \n@@screen\n@@|  Title\n@@#1F1F\n@@|\n@@#1F1F\n@@|  \xcd\xcd\xba\x1b[2J\xfe\n@@#1F1F\n@@|\n@@#1F1F\n@@|\n@@#1F1F\n@@exit 81\n'"$at_prompt"
PATH="$work/bin:$PATH" FAKE_LOG="$screen" bash "$root/scripts/boot.sh" "$work/floppy.img" --on qemu --time-limit 5 > "$work/out" 2> /dev/null
want=$(printf -- '--- screen 1 ---\n    Title\n\n    ══║ [2J■\n@@exit 81')
[[ "$(cat "$work/out")" == *"$want"* ]] || fail "the screen is shown as: $(cat "$work/out")"
! grep -a -q -E '^@@(#|key-)' "$work/out" || fail "attribute rows or key waits without --verbose: $(cat "$work/out")"
! grep -a -q $'\x1b' "$work/out" || fail "a control byte of the PC's reached the terminal"
PATH="$work/bin:$PATH" FAKE_LOG="$screen" bash "$root/scripts/boot.sh" "$work/floppy.img" --on qemu --time-limit 5 --verbose > "$work/out" 2> /dev/null
grep -a -q -x '@@#1F1F' "$work/out" || fail "no attribute rows with --verbose: $(cat "$work/out")"
grep -a -q -x '@@|  ══║ \[2J■' "$work/out" || fail "no screen row as UTF-8 with --verbose: $(cat "$work/out")"
grep -a -q -x '@@key-wait 3' "$work/out" || fail "no key waits with --verbose"

[ "$failures" -eq 0 ] && echo "boot.sh ends every kind of run with its verdict and status"
[ "$failures" -eq 0 ]
