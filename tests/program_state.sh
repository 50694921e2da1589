#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# centurio-pc runs the linked-in program in its own process and puts the
# program's data back between runs: every writable global of the program must
# lie in the span cmake/program_state.ld gathers (__centrio_state_start to
# __centrio_state_end), or a run would see what an earlier one left there.
#
#   program_state.sh BINARY PROGRAM_FILE...   (the program's archives and objects)
#
# NM and READELF name the tools (default nm and readelf).
set -u
nm=${NM:-nm}
readelf=${READELF:-readelf}
binary=${1:?the linked binary}
shift
[ $# -gt 0 ] || { echo "name the program's archives and objects after the binary" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writable sections by name, from their flags. Read-only after relocation
# (.data.rel.ro) is writable only for the loader: not the program's to change.
for f in "$@"; do
  "$readelf" -SW "$f" >> "$work/headers" || exit 2
  "$nm" -f sysv "$f" >> "$work/symbols" || exit 2
done
awk '
  /^ *\[ *[0-9]+\]/ {
    sub(/^ *\[ *[0-9]+\] */, "")
    flags = NF == 10 ? $7 : ""
    if (flags ~ /W/ && $1 !~ /^\.data\.rel\.ro/) print $1
  }' "$work/headers" | sort -u > "$work/sections"

# The program's data symbols: name and section, one a line for each definition.
awk -F'|' -v sections="$work/sections" '
  BEGIN { while ((getline s < sections) > 0) writable[s] = 1 }
  NF >= 7 {
    name = $1; type = $4; section = $7
    gsub(/ /, "", name); gsub(/ /, "", type); gsub(/ /, "", section)
    if (type != "OBJECT" && type != "TLS" && section != "*COM*") next
    if (section in writable || section == "*COM*") print name, section
  }' "$work/symbols" > "$work/program"

"$nm" "$binary" > "$work/binary" || exit 2
awk -v program="$work/program" '
  $3 == "__centrio_state_start" { start = $1 }
  $3 == "__centrio_state_end" { end = $1 }
  NF == 3 { at[NR] = $1; name[NR] = $3 }
  END {
    if (start == "" || end == "") { print "no __centrio_state_start/_end in the binary: the span is not linked in"; exit 1 }
    for (i in at) {
      linked[name[i]]++
      # Both in nm'\''s fixed-width hex: as text they compare as numbers.
      if (at[i] >= start && at[i] < end) kept[name[i]]++
    }
    while ((getline line < program) > 0) {
      split(line, f, " ")
      defined[f[1]]++
      where[f[1]] = f[2]
    }
    checked = 0; outside = 0
    for (s in defined) {
      if (!(s in linked)) continue  # left out of the link: no data of a run
      checked++
      want = defined[s] < linked[s] ? defined[s] : linked[s]
      if (kept[s] + 0 < want) {
        printf "%s (%s) lies outside the span put back after a run\n", s, where[s]
        outside++
      }
    }
    if (checked == 0) { print "no writable symbol of the program found in the binary: nothing was checked"; exit 1 }
    if (outside > 0) exit 1
    printf "%d writable symbols of the program, each inside the span\n", checked
  }' "$work/binary"
