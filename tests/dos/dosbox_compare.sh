#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds `centurio-pc --machine dosbox` against DOSBox 0.74 itself: the DOSBox
# run of scripts/dosbox_run.sh and the simulated PC, from the same start, must
# end alike: the same results character, the same screen (text and
# attributes) at every key the program waits for (the results grid among
# them) and at the end, the same exit status, the same boot file and backup
# with no saved time left, and the same wrong DOS clock after the restore.
# DOSBox's chip shows its host's time, and so the true time, on both sides:
# the DOS clock is held against it.
#
# Usage: tests/dos/dosbox_compare.sh DOS_BINARIES CENTURIO_PC [--keep DIR]
#   DOS_BINARIES  CENTRIO.EXE, RESET.COM and the DOSBox run's tools
#   --keep DIR    leave both runs in DIR (new or empty)
# With DISPLAY_ADAPTER=mono both sides have a monochrome adapter: DOSBox's
# Hercules machine and centurio-pc's --set display=mono.
# Exit status 77 (skipped) when DOSBox or faketime is not installed.
set -euo pipefail
case "${DISPLAY_ADAPTER:-colour}" in
  colour) box_machine=svga_s3 ;;
  mono) box_machine=hercules ;;
  *) echo "dosbox compare: DISPLAY_ADAPTER is colour or mono" >&2; exit 64 ;;
esac
display="${DISPLAY_ADAPTER:-colour}"

if [ $# -ne 2 ] && { [ $# -ne 4 ] || [ "$3" != "--keep" ]; }; then
  echo "usage: $0 DOS_BINARIES CENTURIO_PC [--keep DIR]" >&2
  exit 64
fi
binaries=$(realpath "$1")
pc=$(realpath "$2")
cd "$(dirname "$0")/../.."
for tool in dosbox faketime; do
  command -v "$tool" > /dev/null || { echo "dosbox compare: skipped, $tool is not installed"; exit 77; }
done
for tool in iconv od awk cmp; do
  command -v "$tool" > /dev/null || { echo "dosbox compare: $tool is missing" >&2; exit 1; }
done

if [ $# -eq 4 ]; then
  work=$(realpath -m "$4")
  if [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then echo "dosbox compare: $work is not empty" >&2; exit 64; fi
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

start="1999-11-20 10:00:00"
if ! bash scripts/dosbox_run.sh --binaries "$binaries" --keep "$work/dosbox" --start "$start" --machine "$box_machine" > "$work/dosbox.log" 2>&1; then
  cat "$work/dosbox.log" >&2
  echo "dosbox compare: the DOSBox run itself failed" >&2
  exit 1
fi
box_disk="$work/dosbox/a"
box_c="$work/dosbox/c"
# The DOSBox run's boot file carries a line of its harness's (its errorlevel
# before the year shift's last line); the PC's has none.
for name in AUTOEXEC.BAT AUTOEXEC.BAK; do
  [ ! -f "$box_disk/$name" ] || sed -i '/^CALL C:\\LEVEL\.BAT\r$/d' "$box_disk/$name"
done
failures=0
row() { printf '%-28s %-26s %-26s %s\n' "$@"; }
compare() {  # what, DOSBox's, centurio-pc's
  if [ "$2" = "$3" ]; then row "$1" "$2" "$3" "same"; else row "$1" "$2" "$3" "DIFFERENT"; failures=$((failures + 1)); fi
}

# A dumped screen as 25 lines of hex: the characters (field 1) or attributes (2).
dump_hex() { od -An -v -tx1 -w160 "$1" | awk -v f="$2" '{ s = ""; for (i = f; i <= NF; i += 2) s = s $i; print s }'; }
# A snapshot the same way: its text back in CP437, its attribute lines as they are.
shot_chars() {
  local line
  while IFS= read -r line; do printf '%s' "$line" | iconv -f UTF-8 -t CP437 | od -An -v -tx1 | tr -d ' \n'; echo; done < "$1"
}
shot_attrs() { tr 'A-F' 'a-f' < "$1"; }
compare_screen() {  # what, DOSBox's dump, snapshot number
  local shot
  shot=$(printf '%s/%03d' "$shots" "$3")
  if [ ! -f "$2" ] || [ ! -f "$shot.txt" ]; then
    compare "$1" "$( [ -f "$2" ] && basename "$2" || echo none)" "$( [ -f "$shot.txt" ] && echo "snapshot $3" || echo none)"
    return
  fi
  local chars=same attrs=same
  [ "$(dump_hex "$2" 1)" = "$(shot_chars "$shot.txt")" ] || chars=different
  [ "$(dump_hex "$2" 2)" = "$(shot_attrs "$shot.attr")" ] || attrs=different
  if [ $chars = same ] && [ $attrs = same ]; then
    row "$1" "$(basename "$2")" "snapshot $3" "same text and attributes"
  else
    row "$1" "$(basename "$2")" "snapshot $3" "DIFFERENT: text $chars, attributes $attrs"
    failures=$((failures + 1))
  fi
}
# The results character of the armed block the backup holds.
results_character() { sed -n 's/^CENTRIO \(.\)\r$/\1/p' "$1/AUTOEXEC.BAK" 2> /dev/null || true; }
same_file() {  # what, name
  local box="$box_disk/$2" mine="$pc_disk/$2"
  if [ ! -e "$box" ] && [ ! -e "$mine" ]; then row "$1" "none" "none" "same"
  elif [ -f "$box" ] && [ -f "$mine" ] && cmp -s "$box" "$mine"; then row "$1" "$(stat -c %s "$box") bytes" "$(stat -c %s "$mine") bytes" "same bytes"
  else row "$1" "$( [ -e "$box" ] && echo present || echo none)" "$( [ -e "$mine" ] && echo present || echo none)" "DIFFERENT"
    failures=$((failures + 1))
  fi
}
# From the first "YYYY-MM-DD HH:MM:SS" back to the second (hundredths dropped), in whole minutes.
minutes_between() {
  local a b
  a=$(TZ=UTC date -d "${1:0:19}" +%s 2> /dev/null) && b=$(TZ=UTC date -d "${2:0:19}" +%s 2> /dev/null) || { echo "?"; return; }
  printf '%+d min\n' $(( (a - b + (a >= b ? 30 : -30)) / 60 ))
}
# DOS's clock minus the chip's, both read at one moment, in seconds to the
# hundredth (the chip shows whole seconds).
seconds_between() {
  local a b
  a=$(TZ=UTC date -d "$1" +%s.%N 2> /dev/null) && b=$(TZ=UTC date -d "$2" +%s.%N 2> /dev/null) || { echo "?"; return; }
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%+.2f s\n", a - b }'
}
report_value() { sed -n "s/^ *\"$1\": \"\\(.*\\)\",\\?$/\\1/p" "$pc_dir/report.json" 2> /dev/null | head -n 1 || true; }
box_dos=$(sed -n 's/^DOS  \(.*\)\r$/\1/p' "$box_c/CLOCKS.TXT" 2> /dev/null || true)
box_chip=$(sed -n 's/^CMOS \(.*\)\r$/\1/p' "$box_c/CLOCKS.TXT" 2> /dev/null || true)
box_status=$(sed -n 's/^status \([0-9]*\)\r$/\1/p' "$box_c/LEVEL.TXT" 2> /dev/null || true)

# The simulated PC runs the same CENTRIO.EXE on its emulated 386, and the
# program linked in: each is held against DOSBox.
for cpu in x86 host; do
  pc_dir="$work/pc-$cpu"
  pc_disk="$pc_dir/a"
  shots="$pc_dir/screens"
  mkdir -p "$pc_dir"
  pc_status=0
  "$pc" --cpu "$cpu" --machine dosbox --set display="$display" --start "$start" --keys enter,enter,enter \
    --floppy "$pc_disk" --screens "$shots" \
    --report "$pc_dir/report.json" 2> "$pc_dir/stderr" || pc_status=$?
  pc_dos=$(report_value dos)
  pc_chip=$(report_value rtc)

  row "" "DOSBox 0.74" "centurio-pc --cpu $cpu" ""
  compare "results character" "$(results_character "$box_disk")" "$(results_character "$pc_disk")"
  compare "exit status" "$box_status" "$pc_status"
  # DOSBox's first dump of the first boot is the run left with Esc; the second is the one that goes on.
  compare_screen "welcome screen" "$box_c/ONE002.SCR" 1
  compare_screen "results grid" "$box_c/TWO001.SCR" 2
  compare_screen "advice" "$box_c/TWO002.SCR" 3
  compare_screen "closing screen" "$box_c/FINAL.SCR" 4
  compare "screens in the second part" "$(find "$box_c" -name 'TWO*.SCR' | wc -l)" \
    "$(( $(find "$shots" -name '*.txt' 2> /dev/null | wc -l) - 2 ))"
  same_file "boot file AUTOEXEC.BAT" AUTOEXEC.BAT
  same_file "backup AUTOEXEC.BAK" AUTOEXEC.BAK
  same_file "saved time OLDTIME.DAT" OLDTIME.DAT
  compare "files on the disk" "$(ls "$box_disk" | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')" \
    "$(ls "$pc_disk" 2> /dev/null | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')"
  compare "DOS date after the restore" "${box_dos:0:10}" "${pc_dos:0:10}"
  compare "chip date (the true one)" "${box_chip:0:10}" "${pc_chip:0:10}"
  compare "DOS clock minus chip" "$(minutes_between "$box_dos" "$box_chip")" "$(minutes_between "$pc_dos" "$pc_chip")"
  # To the second: DOS's clock against its chip's as the run ends, within
  # half a second once the chip's whole second is set aside.
  box_apart=$(seconds_between "$box_dos" "$box_chip")
  pc_apart=$(seconds_between "$pc_dos" "$pc_chip")
  if [ "$box_apart" != "?" ] && [ "$pc_apart" != "?" ] &&
     awk -v a="${box_apart% s}" -v b="${pc_apart% s}" 'BEGIN { d = a - b; exit !(d <= 1.001 && -d <= 1.001) }'; then
    row "DOS clock minus chip, in s" "$box_apart" "$pc_apart" "within the chip's second"
  else
    row "DOS clock minus chip, in s" "$box_apart" "$pc_apart" "DIFFERENT"; failures=$((failures + 1))
  fi
  echo
done

if [ "$failures" -gt 0 ]; then
  echo "dosbox compare: $failures difference(s); both runs in $work" >&2
  [ $# -eq 4 ] || trap - EXIT
  exit 1
fi
echo "dosbox compare: centurio-pc --machine dosbox predicts DOSBox 0.74 ($display display)"
