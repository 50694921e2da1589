#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test from the floppy image, booted with the floppy's own DOS on a
# real emulator (scripts/boot.sh) from 20 November 1999 10:00:00, read from
# the DOS's debug console and the image afterwards: the results character
# the first part left, the second part's exit status, the boot file put
# back, no saved time left, and both clocks at the end. With CENTURIO_PC,
# the machine that stands for the emulator (qemu-seabios, bochs) must
# predict the same results character, status, screens (text and attributes
# at each key wait and at the end), files and dates of both clocks.
# With MEMORY_KIB (Bochs only) the BIOS reports that much conventional
# memory at each boot and the DOS must have taken it as its arena's top.
# With FLOPPY_FORMAT (1200 or 720, scripts/floppy.sh's --format) the image is
# a 5.25-inch 1.2 MB or a 3.5-inch 720 KB disk in a drive of its kind.
# On DOSBox the run is checked on its own, and with CENTURIO_PC held against
# dosbox-bios, the machine of the floppy's DOS on DOSBox's BIOS. v86 (in Node,
# from emulators/) is held against v86; its machine time follows the host's
# wall clock, so its clocks are held within a second or two. Those two
# machines boot the same image (--image), the floppy's own DOS and all it
# runs on the emulated 386, as the emulators do. A run whose
# emulator ended before the second part's results is tried once more, and
# says so.
# With --start, the run begins there instead (UTC), and is held only against
# the prediction: the program's runs, screens, files and both clocks at the
# end, so a start near the test's edges (a refusal, a midnight) may give
# whatever the emulator gives, as long as the machine predicts it.
# The prediction types each key after as much machine time as the emulator's
# typist took at that wait (the DOS logs the BIOS's tick count at each wait and
# as the key comes), so clocks that change while a key is awaited (Bochs's
# chip an hour back at its first update after the restore) match.
# Usage: tests/dos/emulator_run.sh DIR qemu|bochs|dosbox|v86 [CENTURIO_PC] [--start "YYYY-MM-DD HH:MM:SS"] [--keep DIR]
# Exit 77 (skipped) when the emulator is not installed (for v86: when node is
# not; without the npm packages after scripts/setup.sh it fails).
set -euo pipefail
usage="usage: $0 DIR qemu|bochs|dosbox|v86 [CENTURIO_PC] [--start \"YYYY-MM-DD HH:MM:SS\"] [--keep DIR]"
binaries=$(cd "${1:?$usage}" && pwd)
on=${2:?$usage}
shift 2
pc=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then pc=$1; shift; fi
keep=""
default_start="1999-11-20 10:00:00"
start=$default_start
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
    --start) start=${2:?--start needs a date and time}; shift 2 ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
done
date -u -d "$start" > /dev/null 2>&1 || { echo "$0: --start: not a date: $start" >&2; exit 64; }
[ "$start" = "$default_start" ] || [ -n "$pc" ] || { [ "$on" = dosbox ] && [ "$(date -u -d "$start" +%Y)" -ge 2000 ]; } ||
  { echo "$0: --start needs CENTURIO_PC to hold the run against" >&2; exit 64; }
root="$(cd "$(dirname "$0")/../.." && pwd)"
case "$on" in
  qemu) command -v qemu-system-i386 > /dev/null || { echo "qemu-system-i386 is not installed: skipped"; exit 77; } ;;
  bochs) command -v bochs > /dev/null && [ -f /usr/share/bochs/BIOS-bochs-latest ] || { echo "bochs is not installed: skipped"; exit 77; } ;;
  dosbox)
    for tool in dosbox faketime socat; do command -v $tool > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }; done ;;
  v86)
    command -v node > /dev/null || { echo "node is not installed: skipped"; exit 77; }
    [ -d "$root/emulators/node_modules/v86" ] || { echo "FAIL: v86 is not installed in emulators/ (scripts/setup.sh: npm ci)" >&2; exit 1; } ;;
  *) echo "$usage" >&2; exit 64 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The whole test from the usual start, checked on its own as well.
whole=$([ "$start" = "$default_start" ] && echo yes || echo no)

boot_run() {
  rm -f "$work/centurio.img"
  bash "$root/scripts/floppy.sh" --binaries "$binaries" ${FLOPPY_FORMAT:+--format "$FLOPPY_FORMAT"} --out "$work/centurio.img" > /dev/null
  cp "$work/centurio.img" "$work/fresh.img"
  began=$SECONDS
  status=0
  bash "$root/scripts/boot.sh" "$work/centurio.img" --on "$on" --start "$start" --keys enter,enter,enter \
    ${MEMORY_KIB:+--memory "$MEMORY_KIB"} --log "$work/debug.log" --time-limit $([ "$on" = dosbox ] && echo 200 || echo 120) > "$work/boot.out" 2> "$work/boot.err" || status=$?
  echo "$on: the whole test took $((SECONDS - began)) s of wall time"
}
boot_run
# The emulator ended by itself before the boot file had ended (boot.sh takes
# an end after it as the run's end): once more.
if [ "$status" = 94 ]; then
  echo "$on: the emulator ended before the boot file did ($(tail -n 1 "$work/boot.err")): tried once more"
  boot_run
fi
# boot.sh ends with the status of the program's last run and says so on its
# last line; the screens it prints are UTF-8 text without attribute rows.
last_exit=$(LC_ALL=C awk '{ sub(/\r$/, "") } /^@@run A:\\CENTRIO\.EXE/ { e = "none" } /^@@exit/ && e == "none" { e = $2 } END { print e }' "$work/debug.log")
[ "$status" = "$last_exit" ] || fail "boot.sh ended with $status, CENTRIO.EXE's last run with $last_exit: $(cat "$work/boot.err")"
verdict=$(tail -n 1 "$work/boot.err")
[[ "$verdict" == "boot.sh: "*": status $status"* ]] || fail "boot.sh's last line is not its verdict: $verdict"
grep -q '══' "$work/boot.out" || fail "boot.sh shows no screen's box drawing as UTF-8"
! grep -a -q -E '^@@#|M-' "$work/boot.out" || fail "boot.sh shows attribute rows or escaped bytes without --verbose"
[ -z "$keep" ] || { mkdir -p "$keep"; cp "$work/debug.log" "$work/centurio.img" "$keep/"; }

# Bochs enforces the 64 KiB end of a real-mode segment; the DOS reports the
# fault on its debug console.
! grep -a '^@@fault' "$work/debug.log" || fail "a program passed the end of a segment"

# Events of the run, in order.
grep -a -E '^@@(boot|run|exit|clock)' "$work/debug.log" > "$work/events" || true
boots=$(grep -c '^@@boot' "$work/events" || true)
[ "$whole" = no ] || [ "$boots" = 2 ] || fail "$boots boots, not 2 (the restart was not followed)"
memory=$(grep '^@@boot' "$work/events" | sed 's/^@@boot *//' | sort -u | tr '\n' ' ')
echo "$on: conventional memory at each boot: $memory"
[ -z "${MEMORY_KIB:-}" ] || [ "$memory" = "$MEMORY_KIB KiB " ] || fail "the DOS took $memory, not $MEMORY_KIB KiB"
second=$(grep -a '^@@run A:\\CENTRIO.EXE [^ ]' "$work/events" | tail -1 || true)
character=${second#@@run A:\\CENTRIO.EXE }
exit_status=$(sed -n '/^@@run A:\\CENTRIO.EXE [^ ]/,$p' "$work/events" | grep -m1 '^@@exit' | awk '{ print $2 }' || true)
clock=$(sed -n '/^@@run A:\\CENTRIO.EXE [^ ]/,$p' "$work/events" | grep -m1 '^@@clock' || true)
read -r _ dos_date dos_time _ chip_date chip_time <<< "$clock"

mcopy -i "$work/centurio.img" ::/AUTOEXEC.BAT "$work/AUTOEXEC.BAT"
printf '@YEARSHFT BEFORE\r\nREM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Starting Centurio...  \r\nCENTRIO  \r\nREM ----- End of Centurio -----\r\n@YEARSHFT AFTER\r\n' > "$work/expected.bat"
[ "$whole" = no ] || cmp -s "$work/AUTOEXEC.BAT" "$work/expected.bat" || fail "the boot file was not put back"
files=$(mdir -i "$work/centurio.img" -b :: | sed 's|^::/||' | sort | tr '\n' ' ')
[ "$whole" = no ] || [ "$files" = "AUTOEXEC.BAK AUTOEXEC.BAT CENTRIO.EXE CENTURIO.LOG RESET.COM YEARSHFT.EXE " ] || fail "files left on the disk: $files"
# The test's line on the floppy, as boot.sh prints it from the image.
log_line=$(sed -n '/^--- A:\\CENTURIO.LOG ---$/,$p' "$work/boot.out" | sed -n 2p)
echo "$on: the floppy's log: $log_line"

# A start past 1999 (any PC today): the floppy moves the date back for the
# test and forward again, so the PC ends on the start's day, DOS and chip
# alike, and the log names that day; nothing of the move is left on the disk.
# DOSBox's chip ignores writes, so the test refuses the moved date (the chip
# keeps the true one) and the date comes back all the same.
if [ "$(date -u -d "$start" +%Y)" -ge 2000 ]; then
  last_clock=$(grep -a '^@@clock' "$work/debug.log" | tail -1 || true)
  read -r _ end_dos_date _ _ end_chip_date _ <<< "$last_clock"
  [ "$end_dos_date" = "${start%% *}" ] || fail "DOS ends on $end_dos_date, not ${start%% *}"
  [ "$end_chip_date" = "${start%% *}" ] || fail "the chip ends on $end_chip_date, not ${start%% *}"
  grep -a -q 'it is moved back to' "$work/debug.log" || fail "no word that the date is moved back"
  grep -a -q 'The date is back in' "$work/debug.log" || fail "no word that the date is back"
  case "$files" in *YEARSHFT.DAT*) fail "the year shift's record left on the disk: $files" ;; esac
  if [ "$on" = dosbox ]; then
    [ -z "$character" ] || fail "a second part ran on a chip that ignores writes"
    grep -a -q 'unable to set the CMOS date' "$work/debug.log" || fail "no refusal of the chip"
    echo "$on: from $start the test refused the chip and the PC ends on DOS $end_dos_date, chip $end_chip_date"
    [ "$failures" -eq 0 ]
    exit
  fi
  [[ "$log_line" == "${start%% *} "* ]] || fail "the floppy's log line '$log_line' does not name ${start%% *}"
  [ -n "$character" ] || fail "no second part ran"
  case "$files" in *OLDTIME.DAT*) fail "a saved time left on the disk: $files" ;; esac
  echo "$on: from $start the PC ends on DOS $end_dos_date, chip $end_chip_date"
fi

# DOSBox's BIOS lets its tick count run past a day's ticks with no midnight
# flag: the DOS's date must still roll through the test's midnights (the
# BIOS date rollover and leap year pass), where it once stopped at the day's
# last tick and the first part waited for ever. Its clock chip ignores
# writes and reads the host's clock (faked), so the chip's tests fail and the
# chip ends on the true time. After the restart the DOS takes the chip's
# time, the real time, which the program keeps and says so: DOS ends within
# the restore's whole seconds of the chip, and no line sends the user to
# set either clock.
if [ "$on" = dosbox ]; then
  [ "$character" = A ] || fail "results character '$character', not 'A'"
  [ "$exit_status" = 21 ] || fail "exit status '$exit_status', not 21"
  [[ "$verdict" == "boot.sh: completed: status 21, failed CMOSRol, BIOSFix, CMOSLeap; on dosbox, 2 boots, "* ]] || fail "boot.sh's verdict: $verdict"
  grep -a -q '^@@|  *BIOS Date Rollover: Pass' "$work/debug.log" || fail "the DOS date did not roll into 2000"
  grep -a -q '^@@|After the restart the clock showed the real time: it has been kept\.' "$work/debug.log" ||
    fail "the closing screen does not say the real time was kept"
  ! grep -a -q -E '^@@\|(The clock chip|DOS.s date and time are|The time the restart took)' "$work/debug.log" ||
    fail "the closing screen sends the user to set a clock: $(grep -a -E '^@@\|(The clock chip|DOS.s date|The time the restart)' "$work/debug.log" | head -1)"
  [ "$dos_date" = 1999-11-20 ] || fail "DOS date $dos_date after the restore, not 1999-11-20"
  [ "$chip_date" = 1999-11-20 ] || fail "chip date $chip_date after the restore, not 1999-11-20"
  if [[ "$chip_time" =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2} ]]; then
    chip_seconds=$(( 10#${chip_time:0:2} * 3600 + 10#${chip_time:3:2} * 60 + 10#${chip_time:6:2} ))
    [ "$chip_seconds" -ge 36000 ] && [ "$chip_seconds" -le 36300 ] || fail "chip time $chip_time, not the start's and the run's minutes"
    dos_seconds=$(( 10#${dos_time:0:2} * 3600 + 10#${dos_time:3:2} * 60 + 10#${dos_time:6:2} ))
    [ "$dos_seconds" -ge $((chip_seconds - 3)) ] && [ "$dos_seconds" -le "$chip_seconds" ] ||
      fail "DOS ends at $dos_time, not within 3 s behind the chip's $chip_time"
  else
    fail "no clock after the restore"
  fi
  echo "$on: results character '$character', exit status $exit_status, DOS $dos_date $dos_time, chip $chip_date $chip_time"
  [ -n "$pc" ] || { [ "$failures" -eq 0 ]; exit; }
fi

if [ "$whole" = yes ] && [ "$on" != dosbox ]; then
# What each emulator gives, as measured: QEMU with SeaBIOS passes everything;
# Bochs's chip comes out an hour early after a time is set (rows 8, 12 and 18
# fail).
case "$on" in
  qemu) want_character='@'; want_status=0 ;;
  bochs|v86) want_character='A'; want_status=21 ;;
esac
[ "$character" = "$want_character" ] || fail "results character '$character', not '$want_character'"
want_log="BIOS [^ ]{8} [0-9A-F]{2}  century 32  results $(printf %02X "'$want_character")  [PFN]{7}  status $(printf %2d "$want_status")  re-instated"
[[ "$log_line" =~ ^${start%% *}\ [0-9:]{8}\ \ $want_log$ ]] || fail "the floppy's log line '$log_line' is not the test's (${start%% *} ... $want_log)"
[ "$exit_status" = "$want_status" ] || fail "exit status '$exit_status', not $want_status"
want_names=$([ "$on" = qemu ] && echo "every test passed" || echo "failed CMOSRol, BIOSFix, CMOSLeap")
[[ "$verdict" == "boot.sh: completed: status $want_status, $want_names; on $on, 2 boots, "*"; the floppy's log: $log_line" ]] ||
  fail "boot.sh's verdict: $verdict"

# Both clocks at the end against the true time: seconds after the start each
# may read, lowest and highest. The true time is the start plus the run's
# machine time: under two minutes on QEMU, where a clock right to the second
# reads 0..120; up to five on Bochs, whose clock runs on at its own pace while
# it waits for a key (as long as the host takes to type it). QEMU: both
# right (SeaBIOS writes the century of the restored date only into its copy;
# the program puts the chip's century back itself). Bochs: the chip reads an
# hour early after the first part's set, so the restart's time cannot be
# counted and DOS ends behind by it, under two minutes; the chip reads the
# restored time an hour early too.
# v86: its chip shows the host's clock and ignores writes, so DOS takes the
# real time after the restart and both end right.
#          emulator  DOS low     DOS high    chip low     chip high
end_bands="qemu      0           120         0            120
           bochs     -120        300         -3720        -3300
           v86       0           120         0            120"
read -r _ dos_low dos_high chip_low chip_high <<< "$(grep -E "^ *$on " <<< "$end_bands")"
after_start() { echo $(( $(date -u -d "$1 ${2%.*}" +%s) - $(date -u -d "$start" +%s) )); }
if [ -n "$dos_time" ] && [ -n "$chip_time" ]; then
  dos_after=$(after_start "$dos_date" "$dos_time")
  chip_after=$(after_start "$chip_date" "$chip_time")
  [ "$dos_after" -ge "$dos_low" ] && [ "$dos_after" -le "$dos_high" ] ||
    fail "DOS ends at $dos_date $dos_time, $dos_after s after the start, not $dos_low..$dos_high"
  [ "$chip_after" -ge "$chip_low" ] && [ "$chip_after" -le "$chip_high" ] ||
    fail "the chip ends at $chip_date $chip_time, $chip_after s after the start, not $chip_low..$chip_high"
else
  fail "no clocks after the restore"
fi
echo "$on: results character '$character', exit status $exit_status, DOS $dos_date $dos_time, chip $chip_date $chip_time"
fi

# The machine that stands for the emulator predicts the same, screen by
# screen: the DOS dumps the text screen at each key wait and as a program
# ends; centurio-pc snapshots it at each key wait and as its run ends. The
# dumps until the boot file has ended (the prompt) are the run's.
case "$on" in qemu) machine=qemu-seabios ;; dosbox) machine=dosbox-bios ;; *) machine=$on ;; esac
if [ -n "$pc" ]; then
  mkdir -p "$work/pc/a" "$work/pc/screens" "$work/dumps"
  # Each key after the machine time the emulator's typist took at its wait:
  # the ticks from "@@key-wait" to "@@key-taken" and the timer's clocks into
  # each tick (65536 a tick), over a midnight the BIOS wrapped (a day is
  # 1573040 ticks, 18.2065 a second). v86's timer may read a count further
  # into the tick at the wait than as the key comes within that same tick:
  # a key taken at once, not one a day later.
  keys=$(LC_ALL=C awk '
    /^@@key-wait / { waited = $2 + $3 / 65536; wait_tick = $2; next }
    /^@@key-taken / && waited != "" {
      ticks = $2 + $3 / 65536 - waited
      if (ticks < 0) ticks = $2 < wait_tick ? ticks + 1573040 : 0
      printf "%swait=%.3f,enter", sep, ticks * 65536 / 1193180; sep = ","; waited = "" }
  ' "$work/debug.log")
  [ -n "$keys" ] || keys=enter,enter,enter
  echo "$on: keys as the emulator took them: $keys"
  # v86 and DOSBox's BIOS boot the same image in the machine (--image), the
  # floppy's own DOS on the emulated 386, not the simulated DOS over a folder.
  case "$on" in v86|dosbox) from_image=yes ;; *) from_image=no ;; esac
  if [ "$from_image" = yes ]; then
    cp "$work/fresh.img" "$work/pc/centurio.img"
    "$pc" --machine "$machine" --start "$start" --keys "$keys" --image "$work/pc/centurio.img" \
      --screens "$work/pc/screens" --report "$work/report.json" --quiet > /dev/null 2>&1 || true
    mcopy -n -i "$work/pc/centurio.img" ::/AUTOEXEC.BAT "$work/pc/a/AUTOEXEC.BAT" 2> /dev/null || true
    predicted_files=$(mdir -i "$work/pc/centurio.img" -b :: | sed 's|^::/||' | sort | tr '\n' ' ')
  else
    "$pc" --machine "$machine" --start "$start" --keys "$keys" --floppy "$work/pc/a" \
      --screens "$work/pc/screens" --report "$work/report.json" --quiet > /dev/null 2>&1 || true
    predicted_files=$(cd "$work/pc/a" && ls | sort | tr '\n' ' ')
  fi
  [ -z "$keep" ] || cp -r "$work/pc" "$keep/"
  predicted_character=$(grep -o '"character": *"[^"]*"' "$work/report.json" | head -1 | sed 's/.*"\(.*\)"$/\1/' || true)
  predicted_status=$(grep -o '"exit_status": *[0-9]*' "$work/report.json" | head -1 | grep -o '[0-9]*$' || true)

  row() { printf '%-30s %-26s %-26s %s\n' "$@"; }
  compare() {  # what, the emulator's, the prediction's
    if [ "$2" = "$3" ]; then row "$1" "$2" "$3" "same"; else row "$1" "$2" "$3" "DIFFERENT"; fail "$machine predicts $1 '$3', $on gave '$2'"; fi
  }
  # The dumps as rows of hex: the text as the DOS writes it (control
  # characters as blanks, trailing blanks cut), the attributes as they are.
  # Dumps in a row with no key wait between (each program's end: the
  # year shift's around the test's) are one end: the PC's last screen.
  # The machine booting the image snapshots its last screen as the boot
  # file has ended, its prompt shown: the dump at the prompt ends it there.
  LC_ALL=C awk -v dir="$work/dumps" -v to_prompt="$from_image" '
    /^@@prompt/ { if (to_prompt != "yes") exit; prompted = 1; next }
    prompted && /^@@key-wait/ { exit }
    /^@@screen/ {
      if (n && kind[n] == "end") { close(sprintf("%s/%03d.txt", dir, n)); close(sprintf("%s/%03d.attr", dir, n)) }
      else n++
      kind[n] = "end"; next }
    /^@@key-wait/ && n { kind[n] = "key wait" }
    /^@@\|/ && n { print substr($0, 4) > sprintf("%s/%03d.txt", dir, n) }
    /^@@#/ && n { print substr($0, 4) > sprintf("%s/%03d.attr", dir, n) }
    END { for (i = 1; i <= n; i++) print kind[i] > sprintf("%s/%03d.kind", dir, i) }
  ' "$work/debug.log"
  hex_rows() { local line; while IFS= read -r line; do printf '%s' "$line" | od -An -v -tx1 | tr -d ' \n'; echo; done; }
  shot_rows() {  # CP437 from the snapshot's UTF-8, cut as the DOS cuts
    local line
    while IFS= read -r line; do
      printf '%s' "$line" | iconv -f UTF-8 -t CP437 | od -An -v -tx1 | tr -d ' \n' \
        | sed -E 's/(..)/\1 /g; s/\b(0[0-9a-f]|1[0-9a-f])\b/20/g; s/( 20)+ *$//; s/^20 *$//; s/ //g'
      echo
    done
  }
  row "" "$on" "centurio-pc --machine $machine$([ "$from_image" = no ] || echo " --image")" ""
  # The program's runs, each with its tail and how it ended, so a refusal or
  # a restart shows.
  runs=$(LC_ALL=C awk '/^@@run A:\\CENTRIO.EXE/ { if (r != "") printf "%s ", r; sub(/^@@run A:\\CENTRIO.EXE */, ""); r = "[" $0 "]" }
                       /^@@run A:\\RESET.COM/ { printf "%s:restart ", r; r = "" }
                       /^@@exit/ && r != "" { printf "%s:%s ", r, $2; r = "" }
                       /^@@prompt/ { exit }' "$work/debug.log")
  predicted_runs=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print(" ".join("[%s]:%s" % (r["command_line"][len("A:\\CENTRIO.EXE"):].strip(), "restart" if r["end"] == "restart" else r["exit_status"])
               for r in d["runs"] if r["command_line"].startswith("A:\\CENTRIO")))' "$work/report.json" 2> /dev/null || echo "?")
  compare "the program's runs" "${runs% }" "$predicted_runs"
  if [ "$whole" = yes ]; then
  compare "results character" "$character" "$predicted_character"
  compare "exit status" "$exit_status" "$predicted_status"
  dumps=$(find "$work/dumps" -name '*.txt' | wc -l)
  shots=$(find "$work/pc/screens" -name '*.txt' | wc -l)
  for i in $(seq 1 $(( dumps > shots ? dumps : shots ))); do
    n=$(printf '%03d' "$i")
    what="screen $i ($(cat "$work/dumps/$n.kind" 2> /dev/null || echo "none"))"
    if [ ! -f "$work/dumps/$n.txt" ] || [ ! -f "$work/pc/screens/$n.txt" ]; then
      compare "$what" "$([ -f "$work/dumps/$n.txt" ] && echo dump $i || echo none)" "$([ -f "$work/pc/screens/$n.txt" ] && echo snapshot $i || echo none)"
      continue
    fi
    chars=same attrs=same
    [ "$(LC_ALL=C hex_rows < "$work/dumps/$n.txt")" = "$(shot_rows < "$work/pc/screens/$n.txt")" ] || chars=different
    cmp -s "$work/dumps/$n.attr" "$work/pc/screens/$n.attr" || attrs=different
    if [ $chars = same ] && [ $attrs = same ]; then
      row "$what" "dump $i" "snapshot $i" "same text and attributes"
    else
      row "$what" "dump $i" "snapshot $i" "DIFFERENT: text $chars, attributes $attrs"
      fail "$machine predicts another $what"
    fi
  done
  if cmp -s "$work/pc/a/AUTOEXEC.BAT" "$work/AUTOEXEC.BAT"; then
    row "boot file AUTOEXEC.BAT" "$(stat -c %s "$work/AUTOEXEC.BAT") bytes" "$(stat -c %s "$work/pc/a/AUTOEXEC.BAT") bytes" "same bytes"
  else
    row "boot file AUTOEXEC.BAT" "" "" "DIFFERENT"; fail "$machine leaves another boot file"
  fi
  fi
  compare "files on the disk" "$files" "$predicted_files"
  # Both clocks as the last program ended, against the prediction's as its
  # run ended (the boot file's last lines after it: hundredths on each).
  # The machines take their emulators' POST, instructions, video BIOS calls,
  # program starts, file operations and the DOS's screen copies as measured
  # by the emulators' own clocks (scripts/measure_emulators.sh), and each key
  # comes after the typist's wait to the timer's clock: DOS's clock ends
  # within half a second of the emulator's, and the chip, which shows whole
  # seconds, within one.
  last_clock=$(grep -a '^@@clock' "$work/debug.log" | tail -1 || true)
  read -r _ end_dos_date end_dos_time _ end_chip_date end_chip_time <<< "$last_clock"
  predicted_end_dos=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["clock"]["dos"])' "$work/report.json" 2> /dev/null || echo "?")
  predicted_end_rtc=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["clock"]["rtc"])' "$work/report.json" 2> /dev/null || echo "?")
  dos_tolerance=0.5
  chip_tolerance=1
  # v86's machine time is the host's wall clock and DOSBox's is faked from
  # it: their POST and restart take what the host gives them.
  [ "$on" != v86 ] && [ "$on" != dosbox ] || { dos_tolerance=4; chip_tolerance=4; }
  # From a date past 1999 the year shift writes the chip's date once more
  # after the test, and QEMU's chip then shows QEMU's own time (the true
  # one, 3 s ahead of the restored time here), which the machine does not
  # model: the chip is held within 3 s there, and DOS, whose year shift
  # waits on that chip, ends 0.50 s apart on every run.
  if [ "$(date -u -d "$start" +%Y)" -ge 2000 ] && [ "$on" = qemu ]; then chip_tolerance=3; dos_tolerance=0.6; fi
  # On Bochs the year shift's own writes and read-backs of the chip, whose
  # updates the machine takes 0.45 s after each write, leave DOS from 0.62 s
  # before the prediction to 0.20 s after it over thirteen runs from 2027
  # (the chip a second apart where it is over 0.4 s).
  if [ "$(date -u -d "$start" +%Y)" -ge 2000 ] && [ "$on" = bochs ]; then dos_tolerance=0.7; fi
  # Since the first part keeps the chip's reading beside the saved time, the
  # restore on Bochs puts DOS on the second either side in about one run in
  # three (0.96 s apart, the chip the same second), where the rest end 0.02
  # to 0.08 s apart: DOS is held within a second and a tenth there.
  if [ "$on" = bochs ] && awk -v t="$dos_tolerance" 'BEGIN { exit !(t < 1.1) }'; then dos_tolerance=1.1; fi
  compare_clock() {  # what, the emulator's, the prediction's, tolerance in seconds
    local real predicted apart
    real=$(date -u -d "$2" +%s.%N 2> /dev/null || true)
    predicted=$(date -u -d "$3" +%s.%N 2> /dev/null || true)
    apart=$([ -n "$real" ] && [ -n "$predicted" ] && awk -v a="$real" -v b="$predicted" 'BEGIN { printf "%.2f", a - b }' || true)
    if [ -n "$apart" ] && awk -v d="$apart" -v t="$4" 'BEGIN { exit !(d <= t + 0.001 && -d <= t + 0.001) }'; then
      row "$1" "$2" "$3" "${apart} s apart"
    else
      row "$1" "$2" "$3" "DIFFERENT"; fail "$machine predicts $1 '$3', $on gave '$2' (more than $4 s apart)"
    fi
  }
  # v86 booting the image beside the machine booting it: DOS ended 0.71 to
  # 0.88 s before the prediction over seven runs, two of them beside two busy
  # cores; the chip, in whole seconds from the host's clock with its own
  # second's phase, 0 to 1 s before.
  [ "$on" != v86 ] || { dos_tolerance=1.2; chip_tolerance=2; }
  compare_clock "DOS clock at the end" "$end_dos_date $end_dos_time" "$predicted_end_dos" "$dos_tolerance"
  compare_clock "chip at the end" "$end_chip_date $end_chip_time" "$predicted_end_rtc" "$chip_tolerance"
fi
[ "$failures" -eq 0 ]
