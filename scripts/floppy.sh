#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the test floppy as a FAT12 image (1.44 MB, or 1.2 MB or 720 KB):
# AUTOEXEC.BAT with the starting block, CENTRIO.EXE, RESET.COM and YEARSHFT.EXE,
# all as the real-mode build wrote them, and by default the floppy's own DOS
# (bootdos/: its boot sector and CENTDOS.SYS), so that it boots any PC.
# To test under your own DOS instead, give its boot sector and system files
# (copied first, as older DOS boot sectors need); --no-system writes a disk
# that does not boot (see docs/floppy-dos.md).
# An image whose test log (A:\CENTURIO.LOG) holds lines is the record of the
# PCs it was carried through: it is not overwritten unless asked.
#
# Usage: scripts/floppy.sh [--out FILE] [--format 1440|1200|720] [--force | --keep-log]
#                          [--binaries DIR] [--boot-sector FILE]
#                          [--system FILE]... [--no-system] [--add FILE]...
#   --out FILE          the image (default: centurio.img in this folder)
#   --format KB         1440: a 3.5-inch 1.44 MB disk (the default); 1200: a
#                       5.25-inch 1.2 MB one; 720: a 3.5-inch 720 KB one
#   --force             overwrite an image whose test log holds lines
#   --keep-log          carry the old image's test log over to the new one
#   --binaries DIR      AUTOEXEC.BAT, CENTRIO.EXE, RESET.COM, YEARSHFT.EXE, CENTDOS.SYS and BOOTSECT.BIN
#                       (default: build them in build/dos)
#   --boot-sector FILE  the first 512 bytes of a bootable DOS floppy
#   --system FILE       a DOS system file (IO.SYS, MSDOS.SYS, ...), marked
#                       system, hidden and read-only, in the order given;
#                       the floppy's own DOS is then left off
#   --no-system         no DOS at all: the data files only
#   --add FILE          any other file for the disk (COMMAND.COM, CONFIG.SYS, ...)
# Exit status: 0 when the image was written, 1 when it was not (an image
# with a test log in the way, a file or tool missing), 64 on a usage error.
set -euo pipefail
out="$PWD/centurio.img"
binaries=""
boot_sector=""
system=()
extra=()
own_dos=yes
format=1440
old_image=""
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
usage="usage: $0 [--out FILE] [--format 1440|1200|720] [--force | --keep-log] [--binaries DIR] [--boot-sector FILE] [--system FILE]... [--no-system] [--add FILE]..."
while [ $# -gt 0 ]; do
  if [ "$1" = --no-system ]; then own_dos=no; shift; continue; fi
  if [ "$1" = --force ] || [ "$1" = --keep-log ]; then
    [ -z "$old_image" ] || [ "$old_image" = "$1" ] || { echo "$0: --force and --keep-log: one or the other" >&2; exit 64; }
    old_image=$1; shift; continue
  fi
  # The usage block at the top of this file, as it stands.
  if [ "$1" = --help ] || [ "$1" = -h ]; then sed -n '/^# Usage:/,/^set -euo pipefail/{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0; fi
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 64; }
  case "$1" in
    --out) out=$(absolute "$2") ;;
    --format)
      case "$2" in 1440|1200|720) format=$2 ;; *) echo "$0: --format takes 1440, 1200 or 720 (KB)" >&2; exit 64 ;; esac ;;
    --binaries) binaries=$(absolute "$2") ;;
    --boot-sector) boot_sector=$(absolute "$2") ;;
    --system) system+=("$(absolute "$2")"); own_dos=no ;;
    --add) extra+=("$(absolute "$2")") ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
  shift 2
done
cd "$(dirname "$0")/.."
# Building first also installs mtools.
[ -n "$binaries" ] || binaries=$(bash scripts/dos_binaries.sh)
command -v mformat > /dev/null || { echo "$0: mtools is missing (scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export MTOOLS_SKIP_CHECK=1
# The log of the image in place, if it is one and has one.
if [ -f "$out" ] && mcopy -n -i "$out" ::/CENTURIO.LOG "$work/CENTURIO.LOG" 2> /dev/null; then
  lines=$(tr -d '\r' < "$work/CENTURIO.LOG" | grep -c . || true)
  if [ "$lines" -gt 0 ] && [ -z "$old_image" ]; then
    echo "$0: $out holds a test log of $lines line(s) (A:\CENTURIO.LOG); --keep-log carries it over to the new image, --force overwrites it" >&2
    exit 1
  fi
  [ "$old_image" = --keep-log ] || rm -f "$work/CENTURIO.LOG"
fi

# The floppy's own DOS: its boot sector, and its kernel as the first file.
if [ "$own_dos" = yes ] && [ -z "$boot_sector" ]; then
  boot_sector="$binaries/BOOTSECT.BIN"
  system=("$binaries/CENTDOS.SYS")
fi
for file in "$binaries/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" "$binaries/YEARSHFT.EXE" ${boot_sector:+"$boot_sector"} ${system[@]+"${system[@]}"} \
            ${extra[@]+"${extra[@]}"}; do
  [ -f "$file" ] || { echo "$0: no file $file" >&2; exit 1; }
done

image="$work/centurio.img"
# mformat writes the parameter block of the format into the boot sector
# given, behind its jump; the code after it is the boot sector's own.
mformat -i "$image" -C -f "$format" -v CENTURIO ${boot_sector:+-B "$boot_sector"} ::
for file in ${system[@]+"${system[@]}"}; do
  name=$(basename "$file" | tr '[:lower:]' '[:upper:]')
  mcopy -i "$image" "$file" "::/$name"
  mattrib -i "$image" +s +h +r "::/$name"
done
for file in ${extra[@]+"${extra[@]}"}; do
  mcopy -i "$image" "$file" "::/$(basename "$file" | tr '[:lower:]' '[:upper:]')"
done
mcopy -i "$image" "$binaries/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" "$binaries/YEARSHFT.EXE" ::/
[ ! -f "$work/CENTURIO.LOG" ] || mcopy -i "$image" "$work/CENTURIO.LOG" ::/CENTURIO.LOG
mv "$image" "$out"
mdir -i "$out" -a ::
echo "wrote $out"
