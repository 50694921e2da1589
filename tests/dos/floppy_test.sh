#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/floppy.sh with stand-in system files and boot sector: a 1.44 MB
# image whose boot code is the one given, whose system files come first with
# their attributes, and whose test files are the binaries and the starting
# boot file byte for byte; by default the floppy's own DOS, its kernel whole,
# first and contiguous, on each format; an image with a test log kept unless
# asked; with --no-system the data files alone.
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

# Each format: its size, the parameter block mformat writes for it (bytes a
# sector, sectors a cluster, root entries, total sectors, media, sectors a
# FAT, a track, heads), the floppy's own boot code behind it, and the kernel
# contiguous.
# format | bytes | the block's fields
formats=("1440|1474560|512 1 224 2880 240 9 18 2" "1200|1228800|512 1 224 2400 249 7 15 2" "720|737280|512 2 112 1440 249 3 9 2")
for f in "${formats[@]}"; do
  IFS='|' read -r format bytes fields <<< "$f"
  bash "$root/scripts/floppy.sh" --out "f$format.img" --format "$format" --binaries "$binaries" > /dev/null || { fail "--format $format failed"; continue; }
  [ "$(stat -c %s "f$format.img")" = "$bytes" ] || fail "--format $format: $(stat -c %s "f$format.img") bytes, not $bytes"
  block="$(od -An -tu2 -j11 -N2 "f$format.img") $(od -An -tu1 -j13 -N1 "f$format.img") $(od -An -tu2 -j17 -N4 "f$format.img")"
  block="$block $(od -An -tu1 -j21 -N1 "f$format.img") $(od -An -tu2 -j22 -N6 "f$format.img")"
  [ "$(echo $block)" = "$fields" ] || fail "--format $format: parameter block $(echo $block), not $fields"
  cmp -s <(tail -c +63 "f$format.img" | head -c 448) <(tail -c +63 "$binaries/BOOTSECT.BIN" | head -c 448) || fail "--format $format lacks the floppy's own boot code"
  case "$(mshowfat -i "f$format.img" ::/CENTDOS.SYS)" in *,*) fail "--format $format: CENTDOS.SYS is not contiguous" ;; esac
done
status=0
bash "$root/scripts/floppy.sh" --out bad.img --format 360 --binaries "$binaries" > /dev/null 2>&1 || status=$?
[ "$status" = 64 ] || fail "--format 360: status $status, not 64"

# An image whose log holds a line is kept unless asked: refused (the image as
# it was), --force writes a fresh one, --keep-log a fresh one with the log.
# A log without lines is no record: overwritten.
printf '1999-11-20 10:00:19  BIOS 06/23/99 FC  century 32  results 40  PPPNPNP  status  0  re-instated\r\n' > CENTURIO.LOG
printf 'changed\r\n' > AUTOEXEC.BAT
logged() { bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" > /dev/null && mcopy -o -i own.img "$@" ::/; }
logged CENTURIO.LOG AUTOEXEC.BAT
cp own.img before.img
status=0
err=$(bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" 2>&1 > /dev/null) || status=$?
[ "$status" = 1 ] || fail "an image with a log was overwritten (status $status)"
[[ "$err" == *"--keep-log"*"--force"* ]] || fail "the refusal does not name --keep-log and --force: $err"
cmp -s own.img before.img || fail "the refused image was changed"
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" --keep-log > /dev/null || fail "--keep-log failed"
mcopy -n -i own.img ::/CENTURIO.LOG kept.log 2> /dev/null || true
mcopy -n -i own.img ::/AUTOEXEC.BAT kept.bat 2> /dev/null || true
cmp -s kept.log CENTURIO.LOG || fail "--keep-log did not carry the log over"
cmp -s kept.bat expected.bat || fail "--keep-log kept the old boot file"
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" --keep-log --format 720 > /dev/null || fail "--keep-log to another format failed"
mcopy -n -i own.img ::/CENTURIO.LOG kept720.log 2> /dev/null || true
cmp -s kept720.log CENTURIO.LOG || fail "--keep-log did not carry the log over to a 720 KB image"
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" --force > /dev/null || fail "--force failed"
mdir -i own.img ::/CENTURIO.LOG > /dev/null 2>&1 && fail "--force kept the log"
printf '\r\n' > CENTURIO.LOG
logged CENTURIO.LOG
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" > /dev/null || fail "an image whose log holds no line was refused"
status=0
bash "$root/scripts/floppy.sh" --out own.img --binaries "$binaries" --force --keep-log > /dev/null 2>&1 || status=$?
[ "$status" = 64 ] || fail "--force with --keep-log: status $status, not 64"

# --no-system: the data files only, and no boot code of ours.
bash "$root/scripts/floppy.sh" --out data.img --binaries "$binaries" --no-system > /dev/null
order=$(mdir -i data.img -a -b :: | sed 's|^::/||' | tr '\n' ' ')
[ "$order" = "AUTOEXEC.BAT CENTRIO.EXE RESET.COM YEARSHFT.EXE " ] || fail "--no-system directory order: $order"
cmp -s <(tail -c +63 data.img | head -c 448) <(tail -c +63 "$binaries/BOOTSECT.BIN" | head -c 448) && fail "--no-system put the floppy's own boot code on"
[ "$failures" -eq 0 ]
