#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes what README.md shows of a run: the results grid and the advice
# screen as PNGs (docs/results-grid.png, docs/advice.png) and the summary
# line under them, all from one scripted run of centurio-pc on at-no-fix
# from a fixed start, so the figures stay the same from one run to the next;
# the closing screen of a PC whose clock says 2027 (docs/closing-2027.png);
# and the movies of two whole runs: a clean pass (docs/clean-pass.gif, which
# the README shows) and that at-no-fix run (docs/at-no-fix.gif).
# The PNGs are squeezed with optipng when it is installed.
#
# Usage: scripts/readme_pictures.sh [--pc FILE]
#   --pc FILE  the centurio-pc to run (default: build/centurio-pc, built when missing)
set -euo pipefail
pc=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pc) [ $# -ge 2 ] || { echo "$0: --pc needs a value" >&2; exit 64; }; pc=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--pc FILE]" >&2; exit 64 ;;
  esac
done
cd "$(dirname "$0")/.."
if [ -z "$pc" ]; then
  pc="$PWD/build/centurio-pc"
  if [ ! -x "$pc" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build -j "$(nproc)" --target centurio-pc >&2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$pc" --machine at-no-fix --start "1999-11-20 10:00:00" --keys enter,enter,enter --floppy "$work/a" \
  --screens "$work/shots" --movie docs/at-no-fix.gif > /dev/null 2> "$work/stderr" || status=$?
summary=$(tail -n 1 "$work/stderr")
if [ "$status" -ne 5 ] || [ -z "$summary" ]; then
  echo "$0: the run did not end as at-no-fix does (status $status):" >&2
  cat "$work/stderr" >&2
  exit 1
fi

# The grid is the snapshot at its own "Press [Enter]"; the advice screen is
# the one after it.
grid=$(grep -l 'Test Results' "$work"/shots/*.txt | head -n 1)
[ -n "$grid" ] || { echo "$0: no snapshot shows the results grid" >&2; exit 1; }
number=$(basename "$grid" .txt)
advice=$(printf '%s/shots/%03d.txt' "$work" $((10#$number + 1)))
grep -q 'suggests' "$advice" 2> /dev/null || { echo "$0: no advice screen after the grid" >&2; exit 1; }
cp "${grid%.txt}.png" docs/results-grid.png
cp "${advice%.txt}.png" docs/advice.png

# A PC of today: the date moved back for the test and forward after it.
"$pc" --start "2027-01-04 10:00:00" --keys enter,enter,enter,enter --floppy "$work/b" \
  --screens "$work/today" > /dev/null 2> "$work/stderr.today" || { cat "$work/stderr.today" >&2; exit 1; }
closing=$(grep -l 'The date is back in 2027' "$work"/today/*.txt | tail -n 1)
[ -n "$closing" ] || { echo "$0: no closing screen says the date is back in 2027" >&2; exit 1; }
cp "${closing%.txt}.png" docs/closing-2027.png
# A clean pass, from the start the README's figures are measured from.
"$pc" --start "1999-06-15 10:20:30" --keys enter,enter,enter --floppy "$work/c" --movie docs/clean-pass.gif \
  > /dev/null 2> "$work/stderr.clean" || { cat "$work/stderr.clean" >&2; exit 1; }
if command -v optipng > /dev/null; then
  optipng -quiet -o7 -strip all docs/results-grid.png docs/advice.png docs/closing-2027.png
else
  echo "$0: optipng is not installed; the pictures are left as centurio-pc wrote them" >&2
fi

# The line under the marker's code fence in README.md.
SUMMARY=$summary awk '
  fence == 1 { print ENVIRON["SUMMARY"]; fence = 2; next }
  marked && /^```/ && fence == 0 { fence = 1 }
  /<!-- summary line: scripts\/readme_pictures.sh -->/ { marked = 1 }
  { print }
  END { if (fence != 2) exit 1 }
' README.md > "$work/README.md" || { echo "$0: README.md has no summary line marker" >&2; exit 1; }
cp "$work/README.md" README.md
ls -l docs/results-grid.png docs/advice.png docs/clean-pass.gif docs/at-no-fix.gif
echo "$summary"
