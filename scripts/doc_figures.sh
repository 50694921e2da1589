#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the figures the README and docs/ quote and writes each between its
# markers, <!-- figures:begin NAME --> and <!-- figures:end NAME -->, so that
# no figure is typed by hand. With --check it measures only the figures the
# build fixes (the DOS binaries' sizes and stack, and the manual's option
# reference, which centurio-option-reference prints from the option table) and
# fails when a page quotes others: CTest's docs_figures runs that.
#
# Usage: scripts/doc_figures.sh [--check] [--emulators] [--binaries DIR] [--pc FILE]
#   --check         compare the build's fixed figures with the pages; write nothing
#   --emulators     also run the whole test on QEMU and Bochs (a few minutes)
#   --binaries DIR  the real-mode build (default: build/dos, built when missing)
#   --pc FILE       the centurio-pc to run (default: build/centurio-pc, built when missing);
#                   centurio-option-reference is taken from beside it
set -euo pipefail
check=no
emulators=no
binaries=""
pc=""
usage="usage: $0 [--check] [--emulators] [--binaries DIR] [--pc FILE]"
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=yes; shift ;;
    --emulators) emulators=yes; shift ;;
    --binaries|--pc)
      [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 64; }
      [ "$1" = --pc ] && pc=$(realpath "$2") || binaries=$(realpath "$2")
      shift 2 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
done
cd "$(dirname "$0")/.."
pages=(README.md docs/*.md)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Figures the build fixes ------------------------------------------------

[ -n "$binaries" ] || { binaries=$PWD/build/dos; [ -f "$binaries/CENTRIO.EXE" ] || binaries=$(bash scripts/dos_binaries.sh); }
for f in CENTRIO.EXE RESET.COM CENTDOS.SYS centrio.elf stack.txt; do
  [ -f "$binaries/$f" ] || { echo "$0: no $binaries/$f (build the dos_binaries target)" >&2; exit 1; }
done
exe=$(stat -c %s "$binaries/CENTRIO.EXE")
com=$(stat -c %s "$binaries/RESET.COM")
kernel=$(stat -c %s "$binaries/CENTDOS.SYS")
largest=$(awk '$1 == "largest_frame" { print $2 }' "$binaries/stack.txt")
deepest=$(awk '$1 == "deepest_chain" { print $2 }' "$binaries/stack.txt")
# The stack as tests/dos/check_binaries.sh counts it: from the end of the
# data, rounded to a paragraph, to the top.
stack_top=$(nm "$binaries/centrio.elf" | awk '$3 == "__stack_top" { print $1 }')
bss_end=$(nm "$binaries/centrio.elf" | awk '$3 == "__bss_end" { print $1 }')
stack=$(( 0x$stack_top - ((0x$bss_end + 15) / 16 * 16) ))
cat > "$work/dos-sizes" <<EOF
\`CENTRIO.EXE\` $exe bytes (limit 24576), \`RESET.COM\` $com bytes (limit 48); the largest stack
frame $largest bytes, the deepest call chain $deepest bytes of the $stack-byte stack.
EOF
cat > "$work/kernel-size" <<EOF
The kernel, \`CENTDOS.SYS\`, is $kernel bytes (limit 24576, 24 KiB); the boot sector one sector of 512.
EOF
# The manual's option reference: the option table's, as --help is.
if [ -z "$pc" ]; then
  pc=$PWD/build/centurio-pc
  [ -x "$pc" ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null; cmake --build build -j "$(nproc)" --target centurio-pc; }
fi
reference=$(dirname "$pc")/centurio-option-reference
[ -x "$reference" ] || cmake --build "$(dirname "$pc")" -j "$(nproc)" --target centurio-option-reference
"$reference" > "$work/options"
fixed=(dos-sizes kernel-size options)

# The text between NAME's markers in FILE, or nothing.
block() {
  awk -v name="$2" '
    $0 == "<!-- figures:end " name " -->" { inside = 0 }
    inside { print }
    $0 == "<!-- figures:begin " name " -->" { inside = 1 }
  ' "$1"
}

if [ "$check" = yes ]; then
  status=0
  for name in "${fixed[@]}"; do
    found=no
    for page in "${pages[@]}"; do
      grep -qxF "<!-- figures:begin $name -->" "$page" || continue
      found=yes
      if ! block "$page" "$name" | diff -u --label "$page ($name)" --label "the build" - "$work/$name"; then
        status=1
      fi
    done
    [ "$found" = yes ] || { echo "$0: no page has the figures '$name'" >&2; status=1; }
  done
  [ "$status" -eq 0 ] && echo "the pages quote the build's sizes" || echo "$0: the pages' figures differ from the build: run scripts/doc_figures.sh" >&2
  exit "$status"
fi

# --- Figures of runs ------------------------------------------------------

keys=enter,enter,enter

# The summary line of one run, standard error's last line.
summary() { "$pc" "$@" > /dev/null 2> "$work/stderr" || true; tail -n 1 "$work/stderr"; }
# The DOS clock minus the true time at the end of one run, in seconds.
error_seconds() {
  "$pc" "$@" --quiet --report "$work/report.json" > /dev/null 2>&1 || true
  grep -o '"error_seconds": *-\?[0-9.e+-]*' "$work/report.json" | head -n 1 | sed 's/.*: *//'
}

# A clean pass, and how far behind it ends from starts spread over a day and
# over the hundredths of a second.
clean=$(summary --start "1999-06-15 10:20:30" --keys "$keys")
behind=()
for start in "00:00:01.00" "03:17:42.13" "06:40:05.27" "09:59:58.41" "12:00:00.55" "14:23:37.69" "17:11:11.83" "20:08:19.97" "22:45:50.50" "23:30:00.05"; do
  behind+=("$(error_seconds --start "1999-06-15 $start" --keys "$keys")")
done
range=$(printf '%s\n' "${behind[@]}" | awk '{ v = -$1; if (NR == 1 || v < lo) lo = v; if (NR == 1 || v > hi) hi = v }
  END { printf "%.2f and %.2f", lo, hi }')
# At real speed the waits take their real seconds.
t0=$(date +%s.%N)
"$pc" --speed real --start "1999-06-15 10:20:30" --keys "$keys" --quiet > /dev/null 2>&1 || true
t1=$(date +%s.%N)
real_seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", b - a }')
# Scripted, on the virtual clock: the processor time, which the host's load
# changes less than the wall time.
virtual_ms=$( { TIMEFORMAT='%U %S'; time "$pc" --start "1999-06-15 10:20:30" --keys "$keys" --quiet > /dev/null 2>&1 || true; } 2>&1 |
  awk '{ printf "%.0f", ($1 + $2) * 1000 }')
cat > "$work/clean-pass" <<EOF
\`\`\`
$clean
\`\`\`

At real speed that whole test took $real_seconds s here; scripted on the virtual clock, ${virtual_ms} ms of processor
time. From ten starts spread over a day, a clean pass ended between $range s behind the true time.
EOF

# Every machine, and the emulators' among them, as the whole-table run shows them.
"$pc" --matrix --start "1999-06-15 10:20:30" --keys "$keys" --matrix-format text > "$work/matrix.txt"
{ echo '```'; cat "$work/matrix.txt"; echo '```'; } > "$work/machines"
{
  echo '```'
  head -n 2 "$work/matrix.txt"
  grep -E '^(dosbox|qemu-seabios|bochs|dosbox-bios|v86|dosbox-x) ' "$work/matrix.txt"
  echo '```'
} > "$work/emulator-machines"

# The same table from the floppy image, its own DOS running the test, beside
# the simulated DOS's; and what each machine's BIOS date looks like to that
# DOS at the boot the second part runs from.
MTOOLS_SKIP_CHECK=1 bash scripts/floppy.sh --force --binaries "$binaries" --out "$work/centurio.img" > /dev/null
cp "$work/centurio.img" "$work/table.img"
"$pc" --image "$work/table.img" --matrix --start "1999-06-15 10:20:30" --keys "$keys" --matrix-format text > "$work/image-matrix.txt"
# A table line's cells: machine, the seven rows' first letters, the
# character, the status and the restore column.
cells() {
  awk 'NR == 1 { status = index($0, "exit"); restore = index($0, "restore") }
    NR > 2 {
      rows = ""
      for (i = 2; i <= 8; i++) rows = rows substr($i, 1, 1)
      s = substr($0, status, restore - status); gsub(/ /, "", s)
      printf "%s|%s|%s|%s|%s\n", $1, rows, $9, s, substr($0, restore)
    }' "$1"
}
cells "$work/matrix.txt" > "$work/folder.cells"
cells "$work/image-matrix.txt" > "$work/image.cells"
# Why a setting that models the PC's own DOS does not reach the floppy's.
why() {
  case "$1" in
    boot-fix=yes) echo "the boot-time century fix is a program of the PC's own DOS; the floppy boots its own DOS, which has none, so the chip's 1900 stays" ;;
    dos-reaches-2000=no) echo "the floppy's DOS moves its date on at the tick count's midnight, into 2000 as any other year" ;;
    dos-leap-2000=no) echo "the floppy's DOS knows 29 February 2000 (the full leap-year rule)" ;;
    dos-accepts-29feb=no) echo "the floppy's DOS takes 29 February 2000 set by hand" ;;
    dos-sets-time=no) echo "the floppy's DOS sets the time it is given, through to the chip" ;;
    dos-midnight=no) echo "the floppy's DOS moves its date on at midnight" ;;
    dos-date-check=loose) echo "the floppy's DOS takes only real dates" ;;
    *) echo "" ;;
  esac
}
"$pc" --list-machines | awk 'NF >= 2 && $1 ~ /^[a-z0-9-]+$/ && /^  [a-z]/ { m = $1; $1 = ""; print m "|" $0 }' > "$work/machine-settings"
{
  echo "| machine | from the image: rows, character, status | over the simulated DOS | restore error, image / simulated DOS | why they differ |"
  echo "|---|---|---|---|---|"
  unexplained=0
  while IFS='|' read -r machine rows char status restore; do
    IFS='|' read -r _ frows fchar fstatus frestore < <(grep "^$machine|" "$work/folder.cells")
    reason=""
    if [ "$rows $char $status" != "$frows $fchar $fstatus" ]; then
      for setting in $(grep "^$machine|" "$work/machine-settings" | cut -d'|' -f2); do
        w=$(why "$setting")
        [ -z "$w" ] || reason="${reason:+$reason; }\`$setting\`: $w"
      done
      [ -n "$reason" ] || { reason="not explained"; unexplained=1; }
    fi
    echo "| $machine | $rows $char $status | $frows $fchar $fstatus | ${restore% behind} / ${frestore% behind} | $reason |"
  done < "$work/image.cells"
  [ "$unexplained" -eq 0 ] || echo "$0: the image's table differs from the simulated DOS's where no setting says why" >&2
} > "$work/image-table"
# One run a machine from the image with a trace: at the boot the second
# part runs from (the first when none came), what POST left in the chip, what
# INT 1Ah 04h gave and the date the floppy's DOS took.
{
  echo "| machine | the chip after the restart (POST) | INT 1Ah 04h gives | the floppy's DOS keeps | BIOS fix row from the image |"
  echo "|---|---|---|---|---|"
  while IFS='|' read -r machine rows _; do
    cp "$work/centurio.img" "$work/one.img"
    "$pc" --image "$work/one.img" --machine "$machine" --start "1999-06-15 10:20:30" --keys "$keys" --quiet \
      --trace "$work/one.trace" > /dev/null 2>&1 || true
    boot=$(grep -c '  boot [0-9]*$' "$work/one.trace" || true)
    [ "$boot" -ge 2 ] && boot=2 || boot=1
    awk -v boot="$boot" -v machine="$machine" -v fix="${rows:3:1}" '
      BEGIN { split("P Pass F Fail N N/A - -", w); for (i = 1; i < 8; i += 2) word[w[i]] = w[i + 1] }
      $NF == boot && $(NF - 1) == "boot" { inside = 1; next }
      !inside { next }
      /  POST[ :]/ && post == "" { sub(/.*  POST:? */, ""); post = $0 }
      / BIOS date read / && bios == "" { sub(/.* BIOS date read /, ""); bios = $0 }
      /E9h: @@clock / && dos == "" { dos = $(NF - 4) " " $(NF - 3) }
      END {
        if (post == "") post = "-"
        if (bios == "") bios = "-"
        n = boot == 2 ? "" : " (no restart)"
        print "| " machine " | " post n " | " bios " | " dos " | " word[fix] " |"
      }' "$work/one.trace"
  done < "$work/image.cells"
} > "$work/image-boot-dates"

{
  echo "| start | exit status | where the DOS clock ends |"
  echo "|---|---|---|"
  for start in "06:00:00" "07:59:00" "08:01:00" "12:00:00" "15:59:00" "16:01:00" "20:00:00"; do
    line=$(summary --machine dosbox --start "1999-06-15 $start" --keys "$keys")
    status=$(sed -n 's/^centurio-pc: completed: status \([0-9]*\).*/\1/p' <<< "$line")
    echo "| $start | ${status:-?} | $(sed 's/.*; the DOS clock ends //' <<< "$line") |"
  done
} > "$work/dosbox-starts"

# Whole runs as processes, where hyperfine is installed (the test set-up
# installs it); without it the pages keep the last figures.
if command -v hyperfine > /dev/null; then
  start=(--start "1999-06-15 10:20:30")
  hyperfine -N --warmup 3 --runs 20 --style none --export-markdown "$work/hyperfine.md" \
    -n "a whole test, the emulated 386 (--cpu x86)" "$pc ${start[*]@Q} --keys $keys --quiet --cpu x86" \
    -n "a whole test, linked in (--cpu host)" "$pc ${start[*]@Q} --keys $keys --quiet --cpu host" \
    -n "the whole table (--matrix), every machine" "$pc ${start[*]@Q} --keys $keys --matrix" > /dev/null
  {
    cat "$work/hyperfine.md"
    echo
    echo "(hyperfine $(hyperfine --version | awk '{ print $2 }'), 20 runs each; $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), load average $(cut -d' ' -f1 /proc/loadavg) when measured.)"
  } > "$work/whole-runs"
  # The floppy image booted (--image): its own DOS and every program on the
  # emulated 386. Each whole test boots a fresh copy; the table copies the
  # image for each machine itself.
  image=$(dirname "$pc")/centurio.img
  if [ -f "$image" ]; then
    hyperfine -N --warmup 1 --runs 10 --style none --export-markdown "$work/hyperfine-image.md" \
      --prepare "cp $image $work/boot.img" \
      -n "a whole test from the image (--image), the emulated 386" "$pc ${start[*]@Q} --keys $keys --quiet --image $work/boot.img" \
      -n "a whole test, the emulated 386 (--cpu x86)" "$pc ${start[*]@Q} --keys $keys --quiet --cpu x86" > /dev/null
    hyperfine -N --runs 3 --style none --export-markdown "$work/hyperfine-image-table.md" \
      -n "the whole table from the image (--matrix --image), every machine" "$pc ${start[*]@Q} --keys $keys --matrix --image $image" > /dev/null
    {
      cat "$work/hyperfine-image.md"
      echo
      cat "$work/hyperfine-image-table.md"
      echo
      echo "(hyperfine $(hyperfine --version | awk '{ print $2 }'), 10 runs each, the table 3; $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), load average $(cut -d' ' -f1 /proc/loadavg) when measured.)"
    } > "$work/image-runs"
  else
    echo "$0: no $image (build the floppy_image target): the image's figures are left as they are" >&2
  fi
else
  echo "$0: hyperfine is not installed (scripts/setup.sh installs it): the benchmarks' figures are left as they are" >&2
fi

# The real emulators, each run as CTest runs it (tests/dos/emulator_run.sh,
# which also holds centurio-pc's machine for it to the same results). A run
# that fails keeps its row and table as the page has them, and says so.
if [ "$emulators" = yes ]; then
  # The first comparison table a run printed, as it printed it.
  first_table() {
    awk '/^                    +[^ ]/ { if (seen) exit; seen = 1 } seen && NF { print } seen && !NF { exit }' "$1" | sed 's/ *$//'
  }
  {
    echo "| emulator | results character | exit status | DOS clock after the restore | chip after the restore | the same as \`centurio-pc\` | wall time |"
    echo "|---|---|---|---|---|---|---|"
    for on in qemu bochs v86 dosbox; do
      case "$on" in
        qemu) name="QEMU $(qemu-system-i386 --version 2> /dev/null | awk 'NR == 1 { print $4 }'), SeaBIOS" ;;
        bochs) name="Bochs $(dpkg-query -W -f='${Version}' bochs 2> /dev/null | sed 's/[+-].*//'), its BIOS" ;;
        v86) name="v86 $(node -p 'require("./emulators/node_modules/v86/package.json").version.replace(/[+].*/, "")' 2> /dev/null), SeaBIOS" ;;
        dosbox) name="DOSBox $(dpkg-query -W -f='${Version}' dosbox 2> /dev/null | sed 's/[+-].*//'), its BIOS" ;;
      esac
      # The boot run on DOSBox is held against dosbox-bios (dosbox-compare is the DOS program's).
      table=$([ "$on" = dosbox ] && echo dosbox-bios-compare || echo "$on-compare")
      s=0
      bash tests/dos/emulator_run.sh "$binaries" "$on" "$pc" > "$work/$on.log" 2>&1 || s=$?
      if [ "$s" -ne 0 ]; then
        echo "$0: the $on run ended with $s; its row and table stay as they were:" >&2
        grep '^FAIL' "$work/$on.log" | head -n 5 >&2
        block docs/emulators.md emulator-runs | grep "^| ${name%% *} " || true
        [ "$on" = qemu ] || block docs/emulators.md "$table" > "$work/$table"
        continue
      fi
      sed -n "s/^$on: results character '\(.*\)', exit status \([0-9]*\), DOS \(.*\), chip \(.*\)\$/\1|\2|\3|\4/p" "$work/$on.log" | head -n 1 > "$work/$on.row"
      IFS='|' read -r character status dos chip < "$work/$on.row" || true
      took=$(sed -n "s/^$on: the whole test took \([0-9]*\) s of wall time/\1 s/p" "$work/$on.log" | head -n 1)
      echo "| $name | \`${character:-?}\` | ${status:-?} | ${dos:-?} | ${chip:-?} | yes | ${took:-?} |"
      [ "$on" = qemu ] || { echo '```'; first_table "$work/$on.log"; echo '```'; } > "$work/$table"
    done
    # DOSBox-X has no debug console: its row is the floppy's log line.
    name="DOSBox-X, emulators $(node -p 'require("./emulators/node_modules/emulators/package.json").version' 2> /dev/null)"
    s=0
    bash tests/dos/dosboxx_run.sh "$binaries" "$pc" > "$work/dosbox-x.log" 2>&1 || s=$?
    if [ "$s" -eq 0 ]; then
      line=$(sed -n 's/^dosbox-x: the floppy.s log: //p' "$work/dosbox-x.log" | head -n 1)
      character=$(printf "\\x$(sed -n 's/.*  results \([0-9A-F]*\)  .*/\1/p' <<< "$line")")
      status=$(sed -n 's/.*  status *\([0-9]*\)  .*/\1/p' <<< "$line")
      took=$(sed -n "s/^dosbox-x: the whole test took \([0-9]*\) s of wall time/\1 s/p" "$work/dosbox-x.log" | head -n 1)
      echo "| $name | \`$character\` | $status | ${line:0:19} (the time put back, from the floppy's log) | not read (no debug console) | yes | $took |"
      { echo '```'; first_table "$work/dosbox-x.log"; echo '```'; } > "$work/dosbox-x-compare"
    else
      echo "$0: the DOSBox-X run ended with $s; its row and table stay as they were:" >&2
      grep '^FAIL' "$work/dosbox-x.log" | head -n 5 >&2
      block docs/emulators.md emulator-runs | grep "^| DOSBox-X" || true
      block docs/emulators.md dosbox-x-compare > "$work/dosbox-x-compare"
    fi
  } > "$work/emulator-runs"
  # The emulators' timing by their own clocks, against their machines'.
  s=0
  { echo '```'; bash scripts/measure_emulators.sh --binaries "$binaries" --pc "$pc" --runs 3; echo '```'; } \
    > "$work/emulator-timing" 2> "$work/timing.log" || s=$?
  if [ "$s" -ne 0 ]; then
    echo "$0: the timing measurement ended with $s; its table stays as it was" >&2
    block docs/emulators.md emulator-timing > "$work/emulator-timing"
  fi
  s=0
  bash tests/dos/dosbox_compare.sh "$binaries" "$pc" > "$work/dosbox.log" 2>&1 || s=$?
  if [ "$s" -eq 0 ]; then
    { echo '```'; first_table "$work/dosbox.log"; echo '```'; } > "$work/dosbox-compare"
  else
    echo "$0: the DOSBox comparison ended with $s; its table stays as it was" >&2
  fi
fi

# Writes each block measured into every page that has its markers.
for page in "${pages[@]}"; do
  cp "$page" "$work/page"
  for file in "$work"/*; do
    name=$(basename "$file")
    case "$name" in page|page.new|stderr|report.json|matrix.txt|hyperfine*.md|boot.img|*.log|*.row) continue ;; esac
    grep -qxF "<!-- figures:begin $name -->" "$work/page" || continue
    awk -v name="$name" -v content="$file" '
      $0 == "<!-- figures:end " name " -->" { while ((getline line < content) > 0) print line; inside = 0 }
      !inside { print }
      $0 == "<!-- figures:begin " name " -->" { inside = 1 }
    ' "$work/page" > "$work/page.new"
    mv "$work/page.new" "$work/page"
  done
  cmp -s "$work/page" "$page" || { cp "$work/page" "$page"; echo "wrote $page"; }
done
