#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/dos/check_8086.sh against boot sectors built from bootdos/boot.S with
# one instruction planted: each one an 8086 lacks, put in before the
# processor check or in its message's loop, fails the check; the same put in
# after the check, and the boot sector as it is, pass.
# Usage: tests/dos/boot_8086_test.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v gcc > /dev/null || { echo "gcc is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# case: the label the instruction follows | the instruction | pass or fail
cases=(
  "-|-|pass"
  "main:|xor %eax, %eax|fail"
  "main:|movzbw %al, %ax|fail"
  "main:|mov %fs, %ax|fail"
  "main:|mov (%eax), %al|fail"
  "main:|shl \$2, %ax|fail"
  "say:|pusha|fail"
  "say:|push \$1|fail"
  "main:|shl %ax|pass"
  "cpu_checked:|xor %eax, %eax|pass"
  "cpu_checked:|movzbw %al, %ax|pass"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r label instruction want <<< "$c"
  n=$((n + 1))
  if [ "$label" = - ]; then
    cp "$root/bootdos/boot.S" "$work/$n.S"
  else
    awk -v label="$label" -v insn="$instruction" '{ print } $1 == label { print "    " insn }' "$root/bootdos/boot.S" > "$work/$n.S"
    cmp -s "$work/$n.S" "$root/bootdos/boot.S" && { fail "no label $label in boot.S"; continue; }
  fi
  gcc -m16 -march=i386 -c "$work/$n.S" -o "$work/$n.o" &&
    gcc -m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments -T "$root/bootdos/boot.ld" \
      "$work/$n.o" -o "$work/$n.elf" || { fail "'$instruction' after $label does not build"; continue; }
  got=pass
  bash "$root/cmake/dos/check_8086.sh" "$work/$n.elf" > "$work/$n.out" 2>&1 || got=fail
  [ "$got" = "$want" ] || fail "'$instruction' after $label: the check says $got, not $want: $(cat "$work/$n.out")"
done
[ "$failures" -eq 0 ] && echo "$n boot sectors checked"
[ "$failures" -eq 0 ]
