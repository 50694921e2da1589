#!/usr/bin/env bash
# Writes the test floppy as a 1.44 MB FAT12 image: AUTOEXEC.BAT with the
# starting block, CENTRIO.EXE, RESET.COM and YEARSHFT.EXE, all as the
# real-mode build wrote them, and by default the floppy's own DOS (bootdos/: its boot sector
# and CENTDOS.SYS), so that it boots any PC.
# To test under your own DOS instead, give its boot sector and system files
# (copied first, as older DOS boot sectors need); --no-system writes a disk
# that does not boot (see docs/floppy-dos.md).
#
# Usage: scripts/floppy.sh [--out FILE] [--binaries DIR] [--boot-sector FILE]
#                          [--system FILE]... [--no-system] [--add FILE]...
#   --out FILE          the image (default: centurio.img in this folder)
#   --binaries DIR      AUTOEXEC.BAT, CENTRIO.EXE, RESET.COM, YEARSHFT.EXE, CENTDOS.SYS and BOOTSECT.BIN
#                       (default: build them in build/dos)
#   --boot-sector FILE  the first 512 bytes of a bootable DOS floppy
#   --system FILE       a DOS system file (IO.SYS, MSDOS.SYS, ...), marked
#                       system, hidden and read-only, in the order given;
#                       the floppy's own DOS is then left off
#   --no-system         no DOS at all: the data files only
#   --add FILE          any other file for the disk (COMMAND.COM, CONFIG.SYS, ...)
set -euo pipefail
out="$PWD/centurio.img"
binaries=""
boot_sector=""
system=()
extra=()
own_dos=yes
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
usage="usage: $0 [--out FILE] [--binaries DIR] [--boot-sector FILE] [--system FILE]... [--no-system] [--add FILE]..."
while [ $# -gt 0 ]; do
  if [ "$1" = --no-system ]; then own_dos=no; shift; continue; fi
  # The usage block at the top of this file, as it stands.
  if [ "$1" = --help ] || [ "$1" = -h ]; then sed -n '/^# Usage:/,/^set -euo pipefail/{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0; fi
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 64; }
  case "$1" in
    --out) out=$(absolute "$2") ;;
    --binaries) binaries=$(absolute "$2") ;;
    --boot-sector) boot_sector=$(absolute "$2") ;;
    --system) system+=("$(absolute "$2")"); own_dos=no ;;
    --add) extra+=("$(absolute "$2")") ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
  shift 2
done
cd "$(dirname "$0")/.."

[ -n "$binaries" ] || binaries=$(bash scripts/dos_binaries.sh)
# The floppy's own DOS: its boot sector, and its kernel as the first file.
if [ "$own_dos" = yes ] && [ -z "$boot_sector" ]; then
  boot_sector="$binaries/BOOTSECT.BIN"
  system=("$binaries/CENTDOS.SYS")
fi
command -v mformat > /dev/null || { echo "$0: mtools is missing (scripts/setup.sh installs it)" >&2; exit 1; }
for file in "$binaries/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" "$binaries/YEARSHFT.EXE" ${boot_sector:+"$boot_sector"} ${system[@]+"${system[@]}"} \
            ${extra[@]+"${extra[@]}"}; do
  [ -f "$file" ] || { echo "$0: no file $file" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export MTOOLS_SKIP_CHECK=1
image="$work/centurio.img"
mformat -i "$image" -C -f 1440 -v CENTURIO ${boot_sector:+-B "$boot_sector"} ::
for file in ${system[@]+"${system[@]}"}; do
  name=$(basename "$file" | tr '[:lower:]' '[:upper:]')
  mcopy -i "$image" "$file" "::/$name"
  mattrib -i "$image" +s +h +r "::/$name"
done
for file in ${extra[@]+"${extra[@]}"}; do
  mcopy -i "$image" "$file" "::/$(basename "$file" | tr '[:lower:]' '[:upper:]')"
done
mcopy -i "$image" "$binaries/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" "$binaries/YEARSHFT.EXE" ::/
mv "$image" "$out"
mdir -i "$out" -a ::
echo "wrote $out"
