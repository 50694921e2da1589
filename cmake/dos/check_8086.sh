#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when the boot sector's code from its entry to the label cpu_checked
# holds an instruction an 8086 lacks: that code is the processor check and
# its message, and must run on any PC the floppy is put in. The entry's jump
# over the parameter block must lead to main; from main to cpu_checked every
# instruction is decoded as 8086 code and its opcode byte checked (80186,
# 80286 and 386 ones: 0Fh, 60h-6Fh with the FS/GS and operand/address size
# prefixes, C0h/C1h, C8h/C9h; FS or GS in an operand).
# Usage: cmake/dos/check_8086.sh BOOTSECT.ELF
set -euo pipefail
elf=${1:?usage: $0 BOOTSECT.ELF}
symbol() { nm "$elf" | awk -v name="$1" '$3 == name { print $1 }'; }
entry=$(symbol _start) main=$(symbol main) end=$(symbol cpu_checked)
for s in _start main cpu_checked; do
  [ -n "$(symbol "$s")" ] || { echo "$0: $elf has no symbol $s" >&2; exit 1; }
done
[ $((0x$main)) -lt $((0x$end)) ] || { echo "$0: cpu_checked is not after main" >&2; exit 1; }

decode() { objdump -d -m i8086 --start-address="0x$1" --stop-address="0x$2" "$elf" | awk -F'\t' 'NF >= 3'; }
first=$(decode "$entry" "$(printf '%x' $((0x$entry + 2)))")
target=$(awk -F'\t' '{ print $3 }' <<< "$first" | awk '{ print $2 }')
case "$(awk -F'\t' '{ print $3 }' <<< "$first")" in
  jmp*) [ $((0x$target)) = $((0x$main)) ] || { echo "FAIL: the entry jumps to $target, not to main ($main)" >&2; exit 1; } ;;
  *) echo "FAIL: the boot sector does not begin with a jump to main: $first" >&2; exit 1 ;;
esac

# Lines of objdump: address, bytes, instruction. Segment, lock and repeat
# prefixes are the 8086's; what follows them is the opcode.
found=$({ echo "$first"; decode "$main" "$end"; } | awk -F'\t' '
  {
    n = split($2, b, " ")
    i = 1
    while (i <= n && b[i] ~ /^(26|2e|36|3e|f0|f2|f3)$/) i++
    op = b[i]
    if (op ~ /^(0f|6[0-9a-f]|c[01]|c[89])$/ || $3 ~ /%[fg]s|\(bad\)/)
      print $1 " " $3
  }')
if [ -n "$found" ]; then
  echo "FAIL: the boot sector runs instructions an 8086 lacks before its processor check:" >&2
  echo "$found" >&2
  exit 1
fi
echo "the boot sector is 8086 code from its entry to its processor check ($entry-$end)"
