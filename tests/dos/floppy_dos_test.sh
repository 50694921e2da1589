#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The floppy's own DOS on QEMU beyond the test's own path: a boot file using
# CALL, IF ERRORLEVEL, IF [NOT] EXIST, GOTO and labels, a program's exit
# status, a file created and read back, programs sized as their headers ask
# and a .COM at the size limit and past it; then a disk with no boot file,
# where DOS asks for the date (a wrong one asked again) and the time and its
# prompt takes DIR, TYPE, DATE and an unknown command; then a write-protected
# disk, where DOS's own critical error and Ctrl-C handlers and CENTRIO.EXE's
# own meet.
# Usage: tests/dos/floppy_dos_test.sh DIR (build/dos). Exit 77 without QEMU.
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
# The log's text lines (not the screen rows) in order, as one line each.
text() { grep -a -v -E '^@@[|#]' "$1" | tr -d '\r'; }

# A little-endian word, as printf's escapes.
word() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8)); }
# NAME MIN MAX [LAST]: an MZ program of one page asking for MIN and MAX
# paragraphs more, LAST bytes of it in the file (288 unless given; 512 is
# the whole page, as 0 would be). It ends with 255 when loaded high (its
# code segment past the PSP's 16 paragraphs), else with the size of its
# block in paragraphs (the low byte): mov ax,cs; mov bx,ds; sub ax,bx;
# cmp ax,10h; mov al,0FFh; jne end; mov al,[2]; sub al,bl; end: mov ah,4Ch;
# int 21h.
mz() {
  local last=${4:-288}
  { printf "MZ$(word "$last")$(word 1)$(word 0)$(word 2)$(word "$2")$(word "$3")$(word 0)$(word 256)$(word 0)$(word 0)$(word 0)$(word 28)$(word 0)\0\0\0\0"
    { printf '\x8c\xc8\x8c\xdb\x29\xd8\x3d\x10\x00\xb0\xff\x75\x05\xa0\x02\x00\x28\xd8\xb4\x4c\xcd\x21'; head -c 512 /dev/zero; } \
      | head -c $((last - 32))
  } > "$1"
}
# NAME SIZE: a .COM of SIZE bytes that ends with 7.
com() { { printf '\xb8\x07\x4c\xcd\x21'; head -c "$2" /dev/zero; } | head -c "$2" > "$1"; }
mz HIGH.EXE 0 0
mz NEED.EXE 16 0
mz PAGE.EXE 16 0 512
com BIG.COM 65278
com HUGE.COM 65279

bash "$root/scripts/floppy.sh" --binaries "$binaries" --out batch.img > /dev/null
printf '@ECHO OFF\r\nECHO one\r\nCALL SUB\r\nCLOCKS C:\\X.TXT\r\nIF NOT ERRORLEVEL 1 GOTO bad\r\nIF ERRORLEVEL 2 GOTO bad\r\nCLOCKS OUT.TXT\r\nIF ERRORLEVEL 1 GOTO bad\r\nIF NOT EXIST OUT.TXT GOTO bad\r\nIF EXIST NOFILE.TXT GOTO bad\r\nTYPE OUT.TXT\r\nGOTO good\r\n:bad\r\nECHO wrong\r\n:good\r\nECHO done\r\nHIGH\r\nNEED\r\nPAGE\r\nBIG\r\nHUGE\r\n' > AUTOEXEC.BAT
printf 'ECHO in sub\r\n' > SUB.BAT
mcopy -o -i batch.img AUTOEXEC.BAT SUB.BAT "$binaries/CLOCKS.COM" HIGH.EXE NEED.EXE PAGE.EXE BIG.COM HUGE.COM ::/
# No test runs here: boot.sh says so with its own status once the boot file
# has ended at the prompt.
status=0
bash "$root/scripts/boot.sh" batch.img --on qemu --start "1999-11-20 10:00:00" --log batch.log --time-limit 60 > /dev/null 2>&1 \
  || status=$?
[ "$status" = 95 ] || fail "the batch run ended with $status, not 95 (at the prompt, no test run)"
lines=$(text batch.log | grep -a -E '^(one|in sub|wrong|done|DOS  |CMOS )' | cut -c1-16 | tr '\n' '|')
[ "$lines" = "one|in sub|DOS  1999-11-20 |CMOS 1999-11-20 |done|" ] || fail "the boot file ran as: $lines"
statuses=$(grep -a '^@@exit' batch.log | tr '\n' ' ')
# HIGH.EXE at the top of all memory; NEED.EXE in its PSP, image and MIN
# only (16 + 16 + 16), PAGE.EXE the same with its whole page (16 + 30 + 16).
[ "$statuses" = "@@exit 1 @@exit 0 @@exit 255 @@exit 48 @@exit 62 @@exit 7 " ] || fail "exit statuses: $statuses"
[ "$(text batch.log | grep -a -c '^Program too big to fit in memory')" = 1 ] || fail "HUGE.COM was not refused as too big"
mcopy -i batch.img ::/OUT.TXT out.txt || fail "OUT.TXT was not written"
grep -q '^CMOS 1999-11-20' out.txt || fail "OUT.TXT holds: $(cat out.txt 2>/dev/null)"
mdir -i batch.img ::/OUT.TXT | grep -Eq '^OUT +TXT +[0-9]+ 1999-11-20 +10:0[0-9]' \
  || fail "OUT.TXT is not dated by the DOS clock: $(mdir -i batch.img ::/OUT.TXT | grep OUT)"

bash "$root/scripts/floppy.sh" --binaries "$binaries" --out bare.img > /dev/null
mdel -i bare.img ::/AUTOEXEC.BAT
status=0
bash "$root/scripts/boot.sh" bare.img --on qemu --start "1999-11-20 10:00:00" --log bare.log --time-limit 60 \
  --keys 1,3,-,1,-,9,9,enter,2,/,2,9,/,2,0,0,0,enter,enter,x,y,z,enter,d,i,r,enter,t,y,p,e,space,r,e,s,e,t,.,c,o,m,enter,d,a,t,e,enter,enter \
  > /dev/null 2>&1 || status=$?
[ "$status" = 95 ] || fail "the prompt run ended with $status, not 95 (at the prompt, no test run)"
dates=$(text bare.log | grep -a -E '^(Current date is|Invalid date)' | tr '\n' '|')
[ "$dates" = "Current date is Sat 11-20-1999|Invalid date|Current date is Tue 02-29-2000|" ] || fail "the dates shown: $dates"
text bare.log | grep -q '^Enter new time: ' || fail "no time prompt"
text bare.log | grep -q '^Bad command or file name' || fail "an unknown command was taken"
text bare.log | grep -Eq '^CENTRIO  EXE +[0-9]{5}' || fail "DIR did not list CENTRIO.EXE"
[ "$(grep -a -c '^@@prompt' bare.log)" = 5 ] || fail "$(grep -a -c '^@@prompt' bare.log) prompts, not 5"

# CENTRIO.EXE cut short as a full disk leaves it, here by a byte (less than
# its header): DOS refuses it as damaged (EXEC error 11) and runs nothing of
# it; one byte more than its header says is a program it runs.
bash "$root/scripts/floppy.sh" --binaries "$binaries" --out cut.img > /dev/null
size=$(stat -c %s "$binaries/CENTRIO.EXE")
for cut in short long; do
  if [ "$cut" = short ]; then head -c $((size - 1)) "$binaries/CENTRIO.EXE" > CENTRIO.EXE
  else { cat "$binaries/CENTRIO.EXE"; printf '\0'; } > CENTRIO.EXE; fi
  mcopy -o -i cut.img CENTRIO.EXE ::/
  bash "$root/scripts/boot.sh" cut.img --on qemu --start "1999-11-20 10:00:00" --log "cut-$cut.log" --time-limit 60 \
    --keys esc > /dev/null 2>&1 || true
  runs=$(grep -a -c '^@@run A:.CENTRIO.EXE' "cut-$cut.log" || true)
  damaged=$(text "cut-$cut.log" | grep -a -c '^Damaged or invalid program file' || true)
  if [ "$cut" = short ]; then want="0 1"; else want="1 0"; fi
  [ "$runs $damaged" = "$want" ] || fail "CENTRIO.EXE $cut: $runs runs, $damaged damaged-file lines"
done

# A write-protected disk and programs with no handlers: DOS's own INT 24h
# asks, Retry tries again, Fail fails the call (83), Abort ends the program;
# Ctrl-C at a checked read ends it through DOS's own INT 23h, another key is
# read. CENTRIO.EXE's own handler fails its writes with no question asked,
# and it ends as a test that stopped (82).
bash "$root/scripts/floppy.sh" --binaries "$binaries" --out protected.img > /dev/null
printf '@ECHO OFF\r\nCRIT W\r\nCRIT W\r\nCRIT C\r\nCRIT C\r\nCENTRIO\r\n' > AUTOEXEC.BAT
mcopy -o -i protected.img AUTOEXEC.BAT "$binaries/CRIT.COM" ::/
cp protected.img before.img
status=0
bash "$root/scripts/boot.sh" protected.img --on qemu --write-protect --start "1999-11-20 10:00:00" --log protected.log \
  --time-limit 60 --keys r,f,a,ctrl-c,x,enter > /dev/null 2>&1 || status=$?
# At the prompt, with CENTRIO.EXE's status.
centrio_exit=$(LC_ALL=C awk '/^@@run A:\\CENTRIO/ { on = 1 } on && /^@@exit/ { print $2; exit }' protected.log | tr -d '\r')
[ -n "$centrio_exit" ] && [ "$status" = "$centrio_exit" ] || fail "the write-protected run ended with $status, CENTRIO.EXE with '$centrio_exit'"
# Each program's questions, answers and end on one line.
ends=$(text protected.log | grep -a -E '^(@@run|@@exit|Abort, Retry, Fail\?|Write protect error writing drive A$|[RFA]$|\^C)' \
  | sed -E 's/^@@run A:\\/|/; s/^Write protect.*/WP/; s/^Abort, Retry, Fail\?/?/' | tr '\n' ' ')
want="|CRIT.COM W WP ? R WP ? F @@exit 83 |CRIT.COM W WP ? A @@exit 0 abort |CRIT.COM C ^C @@exit 0 break |CRIT.COM C @@exit 120 |CENTRIO.EXE @@exit 82 "
[ "$ends" = "$want" ] || fail "on the write-protected disk: $ends"
centrio_rows=$(LC_ALL=C awk '/^@@run A:\\CENTRIO/ { on = 1 } on && /^@@\|/' protected.log)
grep -q "^@@|Can't access file A:.OLDTIME.DAT" <<< "$centrio_rows" || fail "CENTRIO.EXE did not report its failed write"
! grep -q 'Abort, Retry, Fail' <<< "$centrio_rows" || fail "DOS asked while CENTRIO.EXE had its own handler"
cmp -s protected.img before.img || fail "the write-protected image was written"
[ "$failures" -eq 0 ]
