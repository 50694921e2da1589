#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# After the link: prints CENTRIO.EXE's size, its largest stack frame and its
# deepest call chain from GCC's call-graph files (-fcallgraph-info=su), and
# writes the two figures to stack.txt for the checks.
# Usage: stack_report.sh EXE DIR
set -euo pipefail
exe=$1
dir=$2
shopt -s nullglob
graphs=("$dir"/*.ltrans.ci)
[ ${#graphs[@]} -gt 0 ] || { echo "no call-graph files in $dir" >&2; exit 1; }
awk '
  function deepest(node,    i, d, best, via) {
    if (node in depth) return depth[node]
    if (visiting[node]) { recursive = recursive " " name[node]; return 0 }
    visiting[node] = 1
    best = 0; via = ""
    for (i = 1; i <= calls[node]; i++) {
      d = deepest(callee[node, i])
      if (d > best) { best = d; via = callee[node, i] }
    }
    visiting[node] = 0
    next_on_path[node] = via
    depth[node] = frame[node] + best
    return depth[node]
  }
  /^node:/ {
    match($0, /title: "[^"]*"/); t = substr($0, RSTART + 8, RLENGTH - 9)
    match($0, /label: "[^\\]*/); name[t] = substr($0, RSTART + 8, RLENGTH - 8)
    frame[t] = 0
    if (match($0, /[0-9]+ bytes/)) frame[t] = substr($0, RSTART, RLENGTH - 6) + 0
    if (frame[t] > largest) { largest = frame[t]; largest_name = name[t] }
    if (name[t] == "dos_main") root = t
  }
  /^edge:/ {
    match($0, /sourcename: "[^"]*"/); s = substr($0, RSTART + 13, RLENGTH - 14)
    match($0, /targetname: "[^"]*"/); d = substr($0, RSTART + 13, RLENGTH - 14)
    callee[s, ++calls[s]] = d
  }
  END {
    if (root == "") { print "no dos_main in the call graph" > "/dev/stderr"; exit 1 }
    total = deepest(root)
    chain = name[root]
    for (n = next_on_path[root]; n != ""; n = next_on_path[n]) chain = chain " > " name[n]
    printf "largest stack frame: %d bytes (%s)\n", largest, largest_name
    printf "deepest call chain: %d bytes (%s)\n", total, chain
    if (recursive != "") printf "recursion through:%s\n", recursive
    printf "largest_frame %d\ndeepest_chain %d\nrecursive %d\n", largest, total, recursive != "" > "stack.txt"
  }
' "${graphs[@]}"
echo "CENTRIO.EXE: $(stat -c %s "$exe") bytes"
