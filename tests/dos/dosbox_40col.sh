#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real CENTRIO.EXE on DOSBox's own video BIOS, started in 40x25 text
# (mode 1): when it ends (Esc at the welcome screen) the screen is 40
# columns again with the welcome screen's text carried into it. (A program
# that wrote on in 40 columns leaves its text 80 cells a row instead.)
# Usage: tests/dos/dosbox_40col.sh DOS_BINARIES
# Exit status 77 (skipped) when DOSBox is not installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/dosbox_conf.sh"
binaries=$(realpath "${1:?usage: $0 DOS_BINARIES}")
command -v dosbox > /dev/null || { echo "dosbox 40 columns: skipped, dosbox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$binaries/CENTRIO.EXE" "$binaries/SCRDUMP.COM" "$binaries/KEYSNAP.COM" "$work/c/"
printf '\xb8\x01\x00\xcd\x10\xcd\x20' > "$work/c/MODE1.COM"  # mov ax,1; int 10h; int 20h
printf '\x1b' > "$work/c/ESC.KEY"
cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
$(dosbox_conf_devices)
[autoexec]
@ECHO OFF
MOUNT C "$work/c"
C:
MODE1
KEYSNAP C:\\WAIT
CENTRIO < C:\\ESC.KEY > C:\\OUT.TXT
SCRDUMP C:\\AFTER.SCR
EXIT
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || true

failures=0
# Row $3 (from 0) of a dump $1 laid out $2 cells wide, as text.
row() { od -An -v -tu1 -w2 -j $(( $3 * $2 * 2 )) -N $(( $2 * 2 )) "$1" | awk '{ printf "%c", $1 }'; }
expect_row_with() {  # dump, width, text, what
  local y
  for y in $(seq 0 24); do
    if [[ "$(row "$1" "$2" "$y")" == "$3"* ]]; then echo "ok:   $4"; return; fi
  done
  echo "FAIL: $4" >&2
  failures=$((failures + 1))
}
[ -f "$work/c/WAIT001.SCR" ] && [ -f "$work/c/AFTER.SCR" ] || { echo "FAIL: no screen dumps" >&2; cat "$work/dosbox.log" >&2; exit 1; }
expect_row_with "$work/c/WAIT001.SCR" 80 "          Press [Esc] to quit Centurio  " "the welcome screen written 80 cells a row"
# Only a program that found 40 columns, took 80x25 and set the mode it found
# again carries its text over, 40 cells a row.
expect_row_with "$work/c/AFTER.SCR" 40 "          Press [Esc] to quit Centurio" "its text in 40 columns afterwards"
[ "$failures" -eq 0 ] || exit 1
echo "dosbox 40 columns: the program took 80x25 and gave 40x25 back"
