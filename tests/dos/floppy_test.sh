#!/usr/bin/env bash
# scripts/floppy.sh with stand-in system files and boot sector: a 1.44 MB
# image whose boot code is the one given, whose system files come first with
# their attributes, and whose test files are the binaries and the starting
# boot file byte for byte; by default the floppy's own DOS, its kernel whole,
# first and contiguous; with --no-system the data files alone.
# Usage: tests/dos/floppy_test.sh DIR (the folder with CENTRIO.EXE and RESET.COM)
set -euo pipefail
binaries=$(cd "${1:?usage: $0 DIR}" && pwd)
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

printf 'stand-in loader' > io.sys
printf 'stand-in kernel' > msdos.sys
printf 'stand-in shell' > command.com
# A jump over the parameter block to boot code that carries a marker.
{ printf '\xeb\x3c\x90'; head -c 93 /dev/zero; printf 'STANDIN BOOT CODE'; head -c 397 /dev/zero; printf '\x55\xaa'; } > boot.bin

bash "$root/scripts/floppy.sh" --out disk.img --binaries "$binaries" --boot-sector boot.bin \
  --system io.sys --system msdos.sys --add command.com > floppy.log

[ "$(stat -c %s disk.img)" = 1474560 ] || fail "image is $(stat -c %s disk.img) bytes, not 1474560"
[ "$(head -c 113 disk.img | tail -c 17)" = "STANDIN BOOT CODE" ] || fail "the boot code given was not used"
[ "$(od -An -tx1 -j510 -N2 disk.img | tr -d ' ')" = 55aa ] || fail "no boot signature"

# Directory order: what older boot sectors load must be first.
order=$(mdir -i disk.img -a -b :: | sed 's|^::/||' | tr '\n' ' ')
[ "$order" = "IO.SYS MSDOS.SYS COMMAND.COM AUTOEXEC.BAT CENTRIO.EXE RESET.COM YEARSHFT.EXE " ] || fail "directory order: $order"
for name in IO.SYS MSDOS.SYS; do
  mattrib -i disk.img "::/$name" | grep -q ' SHR ' || fail "$name is not system, hidden and read-only"
done

mcopy -i disk.img ::/CENTRIO.EXE ::/RESET.COM ::/YEARSHFT.EXE ::/AUTOEXEC.BAT .
cmp -s CENTRIO.EXE "$binaries/CENTRIO.EXE" || fail "CENTRIO.EXE differs from the build"
cmp -s RESET.COM "$binaries/RESET.COM" || fail "RESET.COM differs from the build"
cmp -s YEARSHFT.EXE "$binaries/YEARSHFT.EXE" || fail "YEARSHFT.EXE differs from the build"
printf '@YEARSHFT BEFORE\r\nREM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Starting Centurio...  \r\nCENTRIO  \r\nREM ----- End of Centurio -----\r\n@YEARSHFT AFTER\r\n' > expected.bat
cmp -s AUTOEXEC.BAT expected.bat || fail "AUTOEXEC.BAT is not the starting boot file"
# By default the floppy's own DOS: its boot code behind the parameter block
# and its kernel as the first file of the root directory, whole.
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" > /dev/null
cmp -s <(tail -c +63 own.img | head -c 448) <(tail -c +63 "$binaries/BOOTSECT.BIN" | head -c 448) || fail "the default image lacks the floppy's own boot code"
order=$(mdir -i own.img -a -b :: | sed 's|^::/||' | tr '\n' ' ')
[ "$order" = "CENTDOS.SYS AUTOEXEC.BAT CENTRIO.EXE RESET.COM YEARSHFT.EXE " ] || fail "default directory order: $order"
mattrib -i own.img ::/CENTDOS.SYS | grep -q ' SHR ' || fail "CENTDOS.SYS is not system, hidden and read-only"
mcopy -i own.img ::/CENTDOS.SYS kernel.sys
cmp -s kernel.sys "$binaries/CENTDOS.SYS" || fail "CENTDOS.SYS differs from the build"
# The kernel is one run of clusters, as the boot sector reads it.
clusters=$(mshowfat -i own.img ::/CENTDOS.SYS | sed 's/.*<\(.*\)>.*/\1/')
case "$clusters" in *,*) fail "CENTDOS.SYS is not contiguous: $clusters" ;; esac

# --no-system: the data files only, and no boot code of ours.
bash "$root/scripts/floppy.sh" --out data.img --binaries "$binaries" --no-system > /dev/null
order=$(mdir -i data.img -a -b :: | sed 's|^::/||' | tr '\n' ' ')
[ "$order" = "AUTOEXEC.BAT CENTRIO.EXE RESET.COM YEARSHFT.EXE " ] || fail "--no-system directory order: $order"
cmp -s <(tail -c +63 data.img | head -c 448) <(tail -c +63 "$binaries/BOOTSECT.BIN" | head -c 448) && fail "--no-system put the floppy's own boot code on"
[ "$failures" -eq 0 ]
