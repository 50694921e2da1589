#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the DOS binaries of the sub-build in DIR (centrio.elf, CENTRIO.EXE,
# RESET.COM, stack.txt, and YEARSHFT.EXE with yearshft.elf): the link left nothing undefined and no static
# constructor, the code holds nothing a 386 without coprocessor cannot run,
# the MZ header describes the file, the sizes are within their limits, and
# the deepest call chain leaves the stack room for interrupt handlers.
# Usage: tests/dos/check_binaries.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
elf="$dir/centrio.elf"
exe="$dir/CENTRIO.EXE"
com="$dir/RESET.COM"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

undefined=$(nm -u "$elf")
[ -z "$undefined" ] || fail "undefined symbols in the link: $undefined"

constructors=$(readelf -SW "$elf" | grep -E '\.(init_array|fini_array|ctors|dtors)' || true)
[ -z "$constructors" ] || fail "static constructor or destructor sections: $constructors"
constructors=$(nm "$elf" | grep -E '_GLOBAL__(sub_I|sub_D)_' || true)
[ -z "$constructors" ] || fail "static constructor functions: $constructors"

# Mnemonics (and operands) of instructions a 386 lacks, or that need a 387,
# or bytes objdump cannot decode.
beyond_386='\(bad\)|%[xy]?mm[0-9]|^(cmov|bswap|cmpxchg|xadd|endbr|nop[wl]|cpuid|rdtsc|rdmsr|wrmsr|invd|wbinvd|invlpg|ud[0-2]|sys(enter|exit|call|ret)|popcnt|lzcnt|tzcnt|movbe|[lsm]fence|clflush|prefetch|pause|f[a-z]+|movnt)'
# $1: name for the report; the rest: objdump's arguments.
check_code() {
  local name=$1
  shift
  local found
  found=$(objdump "$@" | awk -F'\t' 'NF >= 3 { print $3 }' | sed 's/^ *//' | grep -E "$beyond_386" || true)
  [ -z "$found" ] || fail "$name has instructions beyond the 386: $(echo "$found" | sort -u | head -5 | tr '\n' ';')"
}
check_code "CENTRIO.EXE" -d -m i8086 "$elf"
check_code "RESET.COM" -D -b binary -m i8086 "$com"

# The header: "MZ", no relocations, 32 bytes, and page counts that give the
# file's own size.
read -r -a h < <(od -An -v -tu2 -N28 "$exe")
size=$(stat -c %s "$exe")
[ "$(head -c 2 "$exe")" = MZ ] || fail "CENTRIO.EXE does not start with MZ"
[ "${h[3]}" = 0 ] || fail "CENTRIO.EXE has ${h[3]} relocations"
[ "${h[4]}" = 2 ] || fail "CENTRIO.EXE header is ${h[4]} paragraphs, not 2"
described=$(( (h[2] - 1) * 512 + (h[1] == 0 ? 512 : h[1]) ))
[ "$described" = "$size" ] || fail "CENTRIO.EXE header says $described bytes, the file has $size"

# Hardware interrupts and the BIOS run on the program's stack.
interrupt_room=1024
stack_top=$(nm "$elf" | awk '$3 == "__stack_top" { print $1 }')
bss_end=$(nm "$elf" | awk '$3 == "__bss_end" { print $1 }')
bss_start=$(nm "$elf" | awk '$3 == "__bss_start" { print $1 }')
# The start-up clears the uninitialised data four bytes a store.
[ $((0x$bss_start % 4)) = 0 ] && [ $((0x$bss_end % 4)) = 0 ] || fail "the uninitialised data ($bss_start-$bss_end) is not in whole double words"
stack=$(( 0x$stack_top - ((0x$bss_end + 15) / 16 * 16) ))
deepest=$(awk '$1 == "deepest_chain" { print $2 }' "$dir/stack.txt")
recursive=$(awk '$1 == "recursive" { print $2 }' "$dir/stack.txt")
echo "stack: $stack bytes; deepest call chain: $deepest bytes"
[ "$recursive" = 0 ] || fail "recursion in the program: its stack depth has no bound"
[ $((deepest + interrupt_room)) -le "$stack" ] || fail "a $deepest-byte call chain leaves less than $interrupt_room of the $stack-byte stack"

# The floppy's own DOS: its kernel within 24 KiB and a 386's instructions,
# nothing left undefined; its boot sector one sector with the signature.
kernel="$dir/CENTDOS.SYS"
boot="$dir/BOOTSECT.BIN"
[ -z "$(nm -u "$dir/centdos.elf")" ] || fail "undefined symbols in the kernel: $(nm -u "$dir/centdos.elf")"
check_code "CENTDOS.SYS" -d -m i8086 "$dir/centdos.elf"
code_end=$(nm "$dir/bootsect.elf" | awk '$3 == "kernel_name" { print $1 }')
check_code "the boot sector" -d -m i8086 --start-address=0x7C3E --stop-address=0x$code_end "$dir/bootsect.elf"
kernel_size=$(stat -c %s "$kernel")
echo "CENTDOS.SYS: $kernel_size bytes (limit 24576)"
[ "$kernel_size" -le 24576 ] || fail "CENTDOS.SYS is $kernel_size bytes, more than 24 KiB"
[ "$(stat -c %s "$boot")" = 512 ] || fail "the boot sector is not 512 bytes"
[ "$(od -An -tx1 -j510 -N2 "$boot" | tr -d ' ')" = 55aa ] || fail "the boot sector has no signature"

# YEARSHFT.EXE: CENTRIO.EXE's start-up and back end, so its checks.
shift_elf="$dir/yearshft.elf"
shift_exe="$dir/YEARSHFT.EXE"
[ -z "$(nm -u "$shift_elf")" ] || fail "undefined symbols in YEARSHFT.EXE's link: $(nm -u "$shift_elf")"
check_code "YEARSHFT.EXE" -d -m i8086 "$shift_elf"
read -r -a y < <(od -An -v -tu2 -N28 "$shift_exe")
[ "$(head -c 2 "$shift_exe")" = MZ ] && [ "${y[3]}" = 0 ] || fail "YEARSHFT.EXE has no MZ header without relocations"
[ $(( (y[2] - 1) * 512 + (y[1] == 0 ? 512 : y[1]) )) = "$(stat -c %s "$shift_exe")" ] || fail "YEARSHFT.EXE's header does not give its size"

com_size=$(stat -c %s "$com")
echo "CENTRIO.EXE: $size bytes (limit 24576); RESET.COM: $com_size bytes (limit 48)"
[ "$size" -le 24576 ] || fail "CENTRIO.EXE is $size bytes, more than 24 KiB"
[ "$com_size" -le 48 ] || fail "RESET.COM is $com_size bytes, more than 48"
[ "$failures" -eq 0 ]
