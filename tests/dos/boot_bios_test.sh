#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/boot.sh --bios: a BIOS image that is missing, unreadable or empty
# is refused by name (64) before any emulator starts.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
: > "$work/floppy.img"
: > "$work/empty.bin"
printf 'rom' > "$work/locked.bin"
chmod 000 "$work/locked.bin"
# case: BIOS file | what the message must say
cases=("$work/none.bin|no such file: $work/none.bin" "$work/empty.bin|$work/empty.bin is empty")
# root reads any file: the unreadable case only for others.
[ -r "$work/locked.bin" ] || cases+=("$work/locked.bin|cannot read $work/locked.bin")
for c in "${cases[@]}"; do
  file=${c%%|*}
  want=${c#*|}
  for on in qemu bochs; do
    status=0
    err=$(bash "$root/scripts/boot.sh" "$work/floppy.img" --on "$on" --bios "$file" 2>&1 > /dev/null) || status=$?
    [ "$status" = 64 ] || fail "$on --bios $file: status $status, not 64"
    [[ "$err" == *"--bios: $want"* ]] || fail "$on --bios $file: said '$err'"
  done
done
[ "$failures" -eq 0 ] && echo "boot.sh refuses every unusable BIOS image"
[ "$failures" -eq 0 ]
