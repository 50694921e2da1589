#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CENTRIO.EXE's own exit status for a test that did not complete, on QEMU
# with the floppy's own DOS, read from the debug console's @@exit lines and
# the image afterwards. A write-protected floppy stops the test before the
# clock is touched (82), which the floppy's boot file sees with IF
# ERRORLEVEL, and the image stays as it was; Esc at the welcome screen is a
# quit (81) that begins no test and adds no log line; without RESET.COM the
# restart fails (83) and the log keeps a line that says so.
# Usage: tests/dos/status_test.sh DIR (build/dos). Exit 77 without QEMU.
set -euo pipefail
binaries=$(cd "${1:?usage: $0 DIR}" && pwd)
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v qemu-system-i386 > /dev/null || { echo "qemu-system-i386 is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The statuses CENTRIO.EXE's runs ended with, in order. boot.sh's own exit
# status is not looked at: it says how the boot ended, not the program.
statuses() { LC_ALL=C awk '/^@@run A:\\CENTRIO/ { on = 1; next } on && /^@@exit/ { printf "%s ", $2; on = 0 }' "$1"; }
boot() {  # image, keys, then boot.sh's other options
  local image=$1 keys=$2
  shift 2
  bash "$root/scripts/boot.sh" "$image" --on qemu --start "1999-11-20 10:00:00" --keys "$keys" --log "${image%.img}.log" \
    --time-limit 60 "$@" > /dev/null 2>&1 || true
}

bash "$root/scripts/floppy.sh" --binaries "$binaries" --out protected.img > /dev/null
mtype -i protected.img ::/AUTOEXEC.BAT > AUTOEXEC.BAT
# Right after the block, before the year shift's own line sets the errorlevel.
sed -i 's/^\(REM ----- End of Centurio -----\r\)$/\1\nIF ERRORLEVEL 80 ECHO The test did not complete.\r/' AUTOEXEC.BAT
grep -q '^IF ERRORLEVEL 80' AUTOEXEC.BAT || fail "no end of the block in the boot file"
mcopy -o -i protected.img AUTOEXEC.BAT ::/
cp protected.img before.img
boot protected.img enter --write-protect
[ "$(statuses protected.log)" = "82 " ] || fail "on a write-protected floppy CENTRIO.EXE ended with: $(statuses protected.log)"
grep -a -q "^@@|Can't access file A:.OLDTIME.DAT" protected.log || fail "no report of the saved time that could not be written"
grep -a -q '^@@|The test did not complete\.' protected.log || fail "the boot file's IF ERRORLEVEL 80 did not see the stop"
cmp -s protected.img before.img || fail "the write-protected image was written"

bash "$root/scripts/floppy.sh" --binaries "$binaries" --out quit.img > /dev/null
boot quit.img esc
[ "$(statuses quit.log)" = "81 " ] || fail "after Esc CENTRIO.EXE ended with: $(statuses quit.log)"
! mtype -i quit.img ::/CENTURIO.LOG > /dev/null 2>&1 || fail "Esc left a log line: $(mtype -i quit.img ::/CENTURIO.LOG)"

bash "$root/scripts/floppy.sh" --binaries "$binaries" --out noreset.img > /dev/null
mdel -i noreset.img ::/RESET.COM
boot noreset.img enter
[ "$(statuses noreset.log)" = "83 " ] || fail "without RESET.COM CENTRIO.EXE ended with: $(statuses noreset.log)"
log=$(mtype -i noreset.img ::/CENTURIO.LOG 2> /dev/null | tr -d '\r' || true)
# The real time of the start, though the clock was left on the test's date.
[[ "$log" =~ ^1999-11-20\ 10:00:[0-9]{2}\ \ BIOS\ .*\ \ PP-----\ \ status\ 83\ \ restart\ failed$ ]] ||
  fail "the log after the failed restart: '$log'"

[ "$failures" -eq 0 ]
