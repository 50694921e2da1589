#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# centurio-pc(1) renders without a warning and says what the program takes:
# each option of --help under OPTIONS, each exit status with its meaning
# under EXIT STATUS, each machine under MACHINES, and the sections --help
# lacks. Skipped (77) where help2man or man is not installed.
#
# Usage: tests/install/man_page_test.sh PROGRAM PAGE
set -euo pipefail
program=$1
page=$2
command -v help2man > /dev/null || { echo "help2man is not installed: the build made no man page"; exit 77; }
command -v man > /dev/null || { echo "man is not installed: nothing to render the page with"; exit 77; }
[ -s "$page" ] || { echo "FAIL: no man page $page"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wide enough that no line breaks (or hyphenates) a sentence checked below.
LC_ALL=C MANWIDTH=400 man --warnings -l "$page" > "$work/page.txt" 2> "$work/warnings"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ ! -s "$work/warnings" ] || fail "groff warns: $(cat "$work/warnings")"

# A section's text, blanks squeezed to one space.
section() { awk -v s="$1" '/^[A-Z]/ { on = ($0 == s); next } on' "$work/page.txt" | tr -s ' \t\n' ' '; }
headings=$(grep '^[A-Z]' "$work/page.txt" | tr '\n' '|')
expected="NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|MACHINES|ENVIRONMENT|FILES|EXAMPLES|SEE ALSO|"
# The first line is the page's header, the last its footer.
headings=${headings#*|}
headings=${headings%|*|}|
[ "$headings" = "$expected" ] || fail "sections: $headings, not $expected"

section NAME | grep -qF 'centurio-pc - a simulated PC/AT' || fail "NAME: $(section NAME)"
section SYNOPSIS | grep -qF 'centurio-pc [options]' || fail "SYNOPSIS: $(section SYNOPSIS)"

options=$(section OPTIONS)
help=$("$program" --help)
for option in $(printf '%s\n' "$help" | sed -n 's/^ *\(-[a-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p'); do
  [[ " $options" == *" $option "* ]] || fail "OPTIONS lacks $option"
done
for text in '--machine NAME machine profile (default y2k-ready; see --list-machines)' \
            '--keys LIST scripted keys: enter,esc,space,tab,f1..f12,up,down,left,right, ctrl-c,ctrl-break, a single character, wait=SECONDS' \
            '-h, --help this text'; do
  [[ "$options" == *"$text"* ]] || fail "OPTIONS lacks '$text'"
done
[[ "$options" != *"Exit status"* ]] || fail "the exit statuses are left under OPTIONS"

statuses=$(section 'EXIT STATUS')
# Every status --help lists, with its meaning.
while IFS= read -r line; do
  line=$(printf '%s' "$line" | tr -s ' ' ' ')
  [[ "$statuses" == *"$line"* ]] || fail "EXIT STATUS lacks '$line'"
done < <(printf '%s\n' "$help" | sed -n '/^Exit status:/,$p' | sed -n 's/^  *\([0-9].*\)/\1/p')
for text in '0-31 the test completed' '1 CMOSRol: ' '64 a usage error' '73 a report, trace, snapshot, movie or standard output cannot be written' \
            '130 interrupted (Ctrl-C)'; do
  [[ "$statuses" == *"$text"* ]] || fail "EXIT STATUS lacks '$text'"
done

machines=$(section MACHINES)
for machine in $("$program" --list-machines | sed -n '/^Machines/,/^$/s/^  \([^ ]\{1,\}\) .*/\1/p') y2k-ready at-no-fix; do
  [[ " $machines" == *" $machine "* ]] || fail "MACHINES lacks $machine"
done
for text in 'chip=' 'battery=good|dead'; do
  [[ "$machines" == *"$text"* ]] || fail "MACHINES lacks the key '$text'"
done

for text in NO_COLOR TERM TMPDIR; do [[ "$(section ENVIRONMENT)" == *"$text "* ]] || fail "ENVIRONMENT lacks $text"; done
for text in 'A:\CENTURIO.LOG' 'A:\OLDTIME.DAT' '--floppy' 'share/centurio/centurio.img'; do
  [[ "$(section FILES)" == *"$text"* ]] || fail "FILES lacks $text"
done
[[ "$(section 'SEE ALSO')" == *docs/manual.md* ]] || fail "SEE ALSO lacks docs/manual.md"
[ "$failed" = 0 ] || { echo "--- the page as man shows it:"; cat "$work/page.txt"; exit 1; }
echo "the man page shows every option, exit status and machine"
