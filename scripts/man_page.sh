#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes centurio-pc(1) from what the program itself prints: help2man reads
# --help and --version, the machines and --set keys come from
# --list-machines, and docs/centurio-pc.h2m adds the sections --help has no
# room for. The build runs it (the man_page target).
#
# Usage: scripts/man_page.sh PROGRAM OUT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PROGRAM OUT" >&2; exit 64; }
program=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
command -v help2man > /dev/null || { echo "$0: help2man is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

machines=$("$program" --list-machines)
{
  cat "$here/docs/centurio-pc.h2m"
  echo "[MACHINES]"
  echo "The machines of"
  echo ".BR \\-\\-machine ,"
  echo "each with what it models and the settings in which it differs from the default,"
  echo "then the keys of"
  echo ".B \\-\\-set"
  echo "that change one behaviour of a machine;"
  echo ".B \\-\\-list\\-machines \\-\\-machine"
  echo ".I NAME"
  echo "shows every setting of one machine."
  # --list-machines gives each machine as "  NAME  SETTINGS APART" on a line
  # (the default: "the default: WHAT IT MODELS"), each key as
  # "  KEY=VALUES  what it changes"; --list-machines --machine NAME begins
  # with "NAME: WHAT IT MODELS".
  printf '%s\n' "$machines" | while IFS= read -r line; do
    if [[ "$line" =~ ^\ \ ([^ ]+)\ +(.*)$ ]] && [ "${part-}" = machines ]; then
      name=${BASH_REMATCH[1]} apart=${BASH_REMATCH[2]}
      models=$("$program" --list-machines --machine "$name" | head -n 1)
      printf 'machine\t%s\t%s\t%s\n' "$name" "${models#"$name: "}" "$apart"
      continue
    fi
    case "$line" in Machines*) part=machines ;; Keys*) part=keys ;; "") part="" ;; esac
    printf '%s\n' "$line"
  done | awk -F '\t' '
    function roff(text) {
      gsub(/\\/, "\\e", text); gsub(/-/, "\\-", text)
      if (text ~ /^[.\047]/) text = "\\&" text
      return text
    }
    /^Machines/ { print ".SS \"Machines\""; part = "machines"; next }
    /^Keys/ { print ".SS \"Keys of \\-\\-set\""; part = "keys"; next }
    /^$/ { next }
    part == "machines" && $1 == "machine" {
      print ".TP"; print ".B " roff($2); print roff($3)
      if ($4 !~ /^the default/) { print ".br"; print roff($4) }
      next
    }
    part == "machines" && !/^  / { next }
    part == "keys" && match($0, /^  [^ =]+=[^ ]+  +/) {
      head = substr($0, 3, RLENGTH - 2); sub(/ +$/, "", head)
      split(head, kv, "=")
      print ".TP"; print ".BR " roff(kv[1]) " = " roff(substr(head, length(kv[1]) + 2))
      print roff(substr($0, RLENGTH + 1)); next
    }
    { print "unexpected line of --list-machines: " $0 > "/dev/stderr"; exit 1 }'
} > "$work/include.h2m"

help2man --no-info --section 1 --manual "User Commands" \
  --include "$work/include.h2m" --output "$work/page.1" "$program"

# --help's "Exit status:" is a section of the page, not a part of its
# options; the failed tests' bits that make up 0-31 sit under that entry.
grep -q '^\.SS "Exit status:"$' "$work/page.1" || { echo "$0: no exit statuses in $program --help" >&2; exit 1; }
awk '
  /^\.SS "Exit status:"$/ { $0 = ".SH \"EXIT STATUS\"" }
  /^\.S[HS] / { if (nested) print ".RE"; nested = 0; statuses = ($0 == ".SH \"EXIT STATUS\"") }
  statuses && /^\.TP$/ { held = 1; next }
  held {
    held = 0
    bit = range && $0 ~ /^[0-9]+$/ && $0 + 0 < 32
    if ($0 == "0\\-31") range = 1
    if (bit && !nested) print ".RS"
    if (!bit && nested) print ".RE"
    nested = bit
    print ".TP"
  }
  { print }
  END { if (nested) print ".RE" }' "$work/page.1" > "$work/page.out"
mv "$work/page.out" "$out"
