#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The simulated PC's layers and rooms, lowest first: no file includes a room
# above its own, every folder has its place here, and nothing in machine/
# includes the program but program/, the join where the program's platform
# interface meets the PC. DOS's interface (dosapi/, beside machine/) is below
# them all and includes nothing but the freestanding headers and its own, as
# the floppy's DOS compiles it too.
set -u
root=${1:?machine directory}
layers=(hw bios dos cpu text image display profiles trace pc kept plan run cli program)
status=0
rank() { for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done; echo 99; }
while IFS= read -r file; do
  own=$(rank "$(echo "${file#"$root"/}" | cut -d/ -f1)")
  if [ "$own" = 99 ]; then
    echo "$file is in a folder with no place among the layers"; status=1; continue
  fi
  while IFS= read -r included; do
    top=$(echo "$included" | cut -d/ -f1)
    case "$top" in
      platform|probe|files|screens|centrio.h)
        [ "${layers[$own]:-}" = program ] && continue
        echo "$file includes the program's $included"; status=1; continue ;;
      dosapi) continue ;;
    esac
    [ "$included" = "${included%/*}" ] && continue  # a name without a folder is a system or same-folder header
    theirs=$(rank "$top")
    if [ "$theirs" != 99 ] && [ "$theirs" -gt "$own" ]; then
      echo "$file (layer ${layers[$own]}) includes $included from a higher layer"; status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$root" -name '*.h' -o -name '*.cpp')
bad=$(grep -rn -E '^\s*#\s*include' "$root/../dosapi" | grep -v -E '#\s*include\s*(<(cstdint|cstddef)>|"dosapi/[a-z_]+\.h")')
[ -z "$bad" ] || { echo "dosapi/ includes more than the freestanding headers:"; echo "$bad"; status=1; }
exit $status
