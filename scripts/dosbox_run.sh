#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The genuine CENTRIO.EXE and RESET.COM through both parts of the test in
# DOSBox 0.74, headless, under a faked 1999 clock running ten times fast.
#
# What DOSBox 0.74 does, and so what the run expects:
# - It ignores writes to its clock chip and its clock chip reads the host
#   clock (century at 32h); its DOS date does not roll at midnight and it
#   ignores setting the time of day. So the first part finds both rollovers
#   failed and arms the boot file with results character "C".
# - Port 64h command FEh does nothing; the jump to FFFF:0000 makes DOSBox
#   print "Reboot requested, quitting now." and end. The restart is DOSBox
#   started again on the same disk, whose start-up runs A:\AUTOEXEC.BAT.
# - The second part then fails every test: exit status 31.
# - Input redirected on CALL does not reach the programs of the batch file, so
#   the second part's two Enter keys are put into the BIOS keyboard buffer.
#
# - KEYSNAP.COM, resident in both boots, dumps the screen at every key the
#   program reads (C:\ONEnnn.SCR, C:\TWOnnn.SCR); the second part's exit
#   status goes to C:\LEVEL.TXT and CLOCKS.COM writes the DOS clock and the
#   chip's it leaves to C:\CLOCKS.TXT, for tests/dos/dosbox_compare.sh.
#
# Usage: scripts/dosbox_run.sh [--binaries DIR] [--image] [--keep DIR] [--start TIME] [--machine TYPE]
#   --binaries DIR  AUTOEXEC.BAT, CENTRIO.EXE, RESET.COM and the tools
#                   SCRDUMP.COM, KEYS.COM, KEYSNAP.COM and CLOCKS.COM (default:
#                   install what is needed and build them in build/dos)
#   --image         drive A: is the floppy image of scripts/floppy.sh instead
#                   of a host folder; its files are copied out to be checked
#   --keep DIR      leave the disk (DIR/a), the harness drive (DIR/c) and the
#                   DOSBox logs in DIR (new or empty) instead of a temporary folder
#   --start TIME    the faked host time of the first boot, "YYYY-MM-DD HH:MM:SS"
#                   in UTC (default 1999-11-20 10:00:00); the second boot is
#                   started a minute after it
#   --machine TYPE  DOSBox's machine (default svga_s3, a VGA); hercules puts
#                   the test on a monochrome adapter
set -euo pipefail

binaries=""
keep=""
image=""
start="1999-11-20 10:00:00"
machine=svga_s3
while [ $# -gt 0 ]; do
  case "$1" in
    --binaries) binaries=$(realpath -m "$2"); shift 2 ;;
    --image) image=yes; shift ;;
    --keep) keep=$(realpath -m "$2"); shift 2 ;;
    --start) start=$2; shift 2 ;;
    --machine) machine=$2; shift 2 ;;
    *) echo "usage: $0 [--binaries DIR] [--image] [--keep DIR] [--start TIME] [--machine TYPE]" >&2; exit 64 ;;
  esac
done
cd "$(dirname "$0")/.."
source scripts/dosbox_conf.sh

[ -n "$binaries" ] || binaries=$(bash scripts/dos_binaries.sh)
for tool in dosbox faketime od awk timeout ${image:+mcopy}; do
  command -v "$tool" > /dev/null || { echo "dosbox run: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
for file in AUTOEXEC.BAT CENTRIO.EXE RESET.COM YEARSHFT.EXE SCRDUMP.COM KEYS.COM KEYSNAP.COM CLOCKS.COM; do
  [ -f "$binaries/$file" ] || { echo "dosbox run: no $binaries/$file" >&2; exit 1; }
done

if [ -n "$keep" ]; then
  if [ -e "$keep" ] && [ -n "$(ls -A "$keep")" ]; then echo "dosbox run: $keep is not empty" >&2; exit 64; fi
  mkdir -p "$keep"
  work="$keep"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
disk="$work/a"      # the test floppy, drive A: (or what the image holds)
harness="$work/c"   # keys, batch file, screen dumps: drive C:
mkdir -p "$disk" "$harness" "$work/home"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# The boot file of a fresh disk, trailing line end and all, with a line of
# the harness's own after the block: the errorlevel the second part left,
# before the year shift's last line leaves its own.
fresh=$(cat "$binaries/AUTOEXEC.BAT"; printf x)
fresh=${fresh%x}
after=$'@YEARSHFT AFTER\r\n'
[[ "$fresh" == *"$after" ]] || { echo "dosbox run: $binaries/AUTOEXEC.BAT does not end in the year shift's line" >&2; exit 1; }
fresh=${fresh%"$after"}$'CALL C:\\LEVEL.BAT\r\n'$after
armed=$'@YEARSHFT BEFORE\r\nREM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Continuing Centurio...\r\nCENTRIO C\r\nREM ----- End of Centurio -----\r\nCALL C:\\LEVEL.BAT\r\n@YEARSHFT AFTER\r\n'
printf '%s' "$fresh" > "$work/AUTOEXEC.BAT"
# As the second part leaves it before its leap-year set: the character also
# keeps the BIOS fix it found (failed, 0x24), for a second part that a power
# cut makes start again.
kept=${armed/CENTRIO C/CENTRIO g}
if [ -n "$image" ]; then
  bash scripts/floppy.sh --binaries "$binaries" --out "$work/centurio.img" > "$work/floppy.log"
  MTOOLS_SKIP_CHECK=1 mcopy -o -i "$work/centurio.img" "$work/AUTOEXEC.BAT" ::/AUTOEXEC.BAT
  mount_a="IMGMOUNT A \"$work/centurio.img\" -t floppy"
else
  cp "$work/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" "$binaries/YEARSHFT.EXE" "$disk/"
  mount_a="MOUNT A \"$disk\""
fi
# The files of drive A: as DOS left them, in $disk.
copy_out_disk() {
  [ -n "$image" ] || return 0
  rm -rf "$disk"
  mkdir -p "$disk"
  MTOOLS_SKIP_CHECK=1 mcopy -n -i "$work/centurio.img" '::/*' "$disk/"
}
cp "$binaries/SCRDUMP.COM" "$binaries/KEYS.COM" "$binaries/KEYSNAP.COM" "$binaries/CLOCKS.COM" "$harness/"
printf '\033' > "$harness/ESC.KEY"
printf '\r' > "$harness/ENTER.KEY"
# The first part as a user would start it by hand: once left at the welcome
# screen, once through to the restart.
printf '%s\r\n' '@ECHO OFF' \
  'CENTRIO < C:\ESC.KEY > C:\QUIT.OUT' \
  'IF ERRORLEVEL 81 IF NOT ERRORLEVEL 82 ECHO status 81> C:\QUIT.ST' \
  'C:\SCRDUMP C:\WELCOME.SCR' \
  'CENTRIO < C:\ENTER.KEY > C:\PART1.OUT' > "$harness/FIRST.BAT"
# The exit status: IF ERRORLEVEL n holds for every n up to it, so the first
# that holds counting down is the status. (The shell opens a redirection
# even when the IF fails, so each level writes under a label of its own.)
{
  for n in $(seq 255 -1 0); do printf 'IF ERRORLEVEL %d GOTO L%d\r\n' "$n" "$n"; done
  for n in $(seq 0 255); do printf ':L%d\r\nECHO status %d> C:\\LEVEL.TXT\r\nGOTO END\r\n' "$n" "$n"; done
  printf ':END\r\n'
} > "$harness/LEVEL.BAT"

# $1: conf file, $2: the [autoexec] lines after the drives are mounted. Only
# the devices the test needs (scripts/dosbox_conf.sh), and SDL's dummy drivers
# for picture and sound.
write_conf() {
  cat > "$1" <<EOF
[sdl]
output=surface
[dosbox]
machine=$machine
$(dosbox_conf_devices)
[autoexec]
@ECHO OFF
$mount_a
MOUNT C "$harness"
A:
$2
EXIT
EOF
}
write_conf "$work/boot1.conf" 'C:\KEYSNAP C:\ONE
CALL C:\FIRST.BAT'
write_conf "$work/boot2.conf" 'C:\KEYSNAP C:\TWO
C:\KEYS ^M^M
CALL A:\AUTOEXEC.BAT
C:\SCRDUMP C:\FINAL.SCR
C:\CLOCKS C:\CLOCKS.TXT'

start_epoch=$(TZ=UTC date -d "$start" +%s) || { echo "dosbox run: bad --start '$start'" >&2; exit 64; }
# $1: conf, $2: log, $3: faked start. Gives DOSBox's exit status.
run_dosbox() {
  HOME="$work/home" TZ=UTC SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 30 faketime -f "@$3 x10" dosbox -conf "$1" > "$2" 2>&1
}

# 25 lines of the dumped screen's characters, 0xCD shown as "=".
screen_text() {
  od -An -v -tu1 -w160 "$1" | awk '{ s = ""; for (i = 1; i <= NF; i += 2) s = s ($i == 205 ? "=" : ($i >= 32 && $i < 127 ? sprintf("%c", $i) : ".")); print s }'
}
# The attribute byte (two hex digits) at column $2, row $3, counted from 1.
screen_attr() {
  od -An -v -tx1 -j $(( ((($3 - 1) * 80 + $2 - 1) * 2) + 1 )) -N1 "$1" | tr -d ' \n'
}
# $1: screen file, $2: row, $3: text that must start at column $4.
expect_row() {
  local line
  line=$(screen_text "$1" | sed -n "$2p")
  if [ "${line:$(($4 - 1)):${#3}}" = "$3" ]; then pass "$(basename "$1") row $2: $3"; else fail "$(basename "$1") row $2 is '$line', expected '$3' at column $4"; fi
}
expect_file() {
  if [ -f "$1" ] && [ "$(cat "$1"; printf x)" = "$2x" ]; then pass "$3"; else fail "$3"; fi
}

began=$(date +%s.%N)
status=0
run_dosbox "$work/boot1.conf" "$work/boot1.log" "$start" || status=$?
middle=$(date +%s.%N)
copy_out_disk
[ "$status" -eq 0 ] || fail "first boot: DOSBox ended with status $status (124: it hung)"
if grep -q "Reboot requested" "$work/boot1.log"; then pass "RESET.COM restarted DOSBox"; else fail "RESET.COM did not restart DOSBox"; fi

if [ -f "$harness/WELCOME.SCR" ]; then
  expect_row "$harness/WELCOME.SCR" 1 "    Centurio  -  Year 2000 Compliance Test for PC/AT Computers    " 7
  expect_row "$harness/WELCOME.SCR" 2 "$(printf '=%.0s' $(seq 66))" 7
  expect_row "$harness/WELCOME.SCR" 16 "Press [Esc] to quit Centurio" 11
  # A monochrome adapter gets the program's monochrome looks: the bar reverse, text normal.
  if [ "$machine" = hercules ]; then banner=70 text=07; else banner=4f text=17; fi
  [ "$(screen_attr "$harness/WELCOME.SCR" 7 1)" = "$banner" ] && pass "banner attribute $banner" || fail "banner attribute $(screen_attr "$harness/WELCOME.SCR" 7 1)"
  [ "$(screen_attr "$harness/WELCOME.SCR" 1 5)" = "$text" ] && pass "text attribute $text" || fail "text attribute $(screen_attr "$harness/WELCOME.SCR" 1 5)"
else
  fail "no welcome screen dump"
fi
expect_file "$harness/QUIT.ST" $'status 81\r\n' "Esc at the welcome screen: exit status 81 (quit)"
expect_file "$harness/PART1.OUT" $'\r\n\r\nStarting Centurio...\r\n\r\n\r\nWaiting for system date to pass into year 2000...\r\n\r\nResetting PC...' \
  "first part's standard output, redirected"
expect_file "$disk/AUTOEXEC.BAT" "$armed" "boot file armed with results character C"
expect_file "$disk/AUTOEXEC.BAK" "$fresh" "backup of the starting boot file"
# The saved time, then the chip's reading after the rollover (10 bytes).
if [ "$(stat -c %s "$disk/OLDTIME.DAT" 2> /dev/null)" = 14 ]; then
  saved=$(od -An -td4 -N4 "$disk/OLDTIME.DAT" | tr -d ' ')
  if [ "$saved" -ge "$start_epoch" ] && [ "$saved" -le $((start_epoch + 120)) ]; then
    pass "OLDTIME.DAT holds the start time ($(TZ=UTC date -d "@$saved" '+%F %T'))"
  else
    fail "OLDTIME.DAT holds $saved, not a time just after $start"
  fi
else
  fail "no 14-byte OLDTIME.DAT after the first part"
fi

status=0
run_dosbox "$work/boot2.conf" "$work/boot2.log" "$(TZ=UTC date -d "$start 1 minute" '+%F %T')" || status=$?
ended=$(date +%s.%N)
copy_out_disk
[ "$status" -eq 0 ] || fail "second boot: DOSBox ended with status $status (124: it hung)"
if grep -q "Reboot requested" "$work/boot2.log"; then fail "the second part restarted the PC"; fi
expect_file "$harness/LEVEL.TXT" $'status 31\r\n' "IF ERRORLEVEL sees exit status 31"
expect_file "$disk/AUTOEXEC.BAT" "$fresh" "boot file's block put back"
expect_file "$disk/AUTOEXEC.BAK" "$kept" "backup of the boot file armed with the BIOS fix kept"
if [ -e "$disk/OLDTIME.DAT" ]; then fail "OLDTIME.DAT left on the disk"; else pass "OLDTIME.DAT removed"; fi
if [ -f "$harness/FINAL.SCR" ]; then
  # DOSBox keeps its own time of day: read back, the restore did not take.
  expect_row "$harness/FINAL.SCR" 2 "Your date and time could not be re-instated. Please set them." 1
  expect_row "$harness/FINAL.SCR" 4 "Remove the floppy disk from the drive and press [Ctrl], [Alt] & [Delete]" 1
  expect_row "$harness/FINAL.SCR" 5 "to restart your computer." 1
  [ "$(screen_attr "$harness/FINAL.SCR" 1 2)" = "07" ] && pass "closing text grey on black" || fail "closing attribute $(screen_attr "$harness/FINAL.SCR" 1 2)"
else
  fail "no final screen dump"
fi

awk -v a="$began" -v b="$middle" -v c="$ended" 'BEGIN { printf "first boot %.1f s, second boot %.1f s\n", b - a, c - b }'
if [ "$failures" -gt 0 ]; then
  echo "dosbox run: $failures check(s) failed; logs and disks in $work" >&2
  [ -n "$keep" ] || trap - EXIT
  exit 1
fi
echo "dosbox run: passed"
