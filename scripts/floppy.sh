#!/usr/bin/env bash
# Writes the test floppy as a 1.44 MB FAT12 image: AUTOEXEC.BAT with the
# starting block, CENTRIO.EXE and RESET.COM. It boots only with DOS system
# files, which are not ours to ship: give your own with --boot-sector and
# --system (copied first, as older DOS boot sectors need), or make the
# written floppy bootable on the PC itself (see README.md).
#
# Usage: scripts/floppy.sh [--out FILE] [--binaries DIR] [--boot-sector FILE]
#                          [--system FILE]... [--add FILE]...
#   --out FILE          the image (default: centurio.img in this folder)
#   --binaries DIR      CENTRIO.EXE and RESET.COM (default: build them in build/dos)
#   --boot-sector FILE  the first 512 bytes of a bootable DOS floppy
#   --system FILE       a DOS system file (IO.SYS, MSDOS.SYS, ...), marked
#                       system, hidden and read-only, in the order given
#   --add FILE          any other file for the disk (COMMAND.COM, CONFIG.SYS, ...)
set -euo pipefail
out="$PWD/centurio.img"
binaries=""
boot_sector=""
system=()
extra=()
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 64; }
  case "$1" in
    --out) out=$(absolute "$2") ;;
    --binaries) binaries=$(absolute "$2") ;;
    --boot-sector) boot_sector=$(absolute "$2") ;;
    --system) system+=("$(absolute "$2")") ;;
    --add) extra+=("$(absolute "$2")") ;;
    *) echo "usage: $0 [--out FILE] [--binaries DIR] [--boot-sector FILE] [--system FILE]... [--add FILE]..." >&2; exit 64 ;;
  esac
  shift 2
done
cd "$(dirname "$0")/.."

if [ -z "$binaries" ]; then
  bash scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build --target dos_binaries -j "$(nproc)"
  binaries="$PWD/build/dos"
fi
command -v mformat > /dev/null || { echo "$0: mtools is missing (scripts/setup.sh installs it)" >&2; exit 1; }
for file in "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" ${boot_sector:+"$boot_sector"} ${system[@]+"${system[@]}"} \
            ${extra[@]+"${extra[@]}"}; do
  [ -f "$file" ] || { echo "$0: no file $file" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'REM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Starting Centurio...  \r\nCENTRIO  \r\nREM ----- End of Centurio -----\r\n' \
  > "$work/AUTOEXEC.BAT"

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
mcopy -i "$image" "$work/AUTOEXEC.BAT" "$binaries/CENTRIO.EXE" "$binaries/RESET.COM" ::/
mv "$image" "$out"
mdir -i "$out" -a ::
echo "wrote $out"
