#!/usr/bin/env bash
# The program's sources (all but the back ends) may include only the
# freestanding headers and the program's own.
set -u
src=$1
bad=$(grep -rn --include='*.cpp' --include='*.h' -E '^\s*#\s*include\s*<' "$src" \
      | grep -v -E '/platform/(sim|dos)/' \
      | grep -v -E '#\s*include\s*<(cstdint|cstddef|cstdarg)>')
if [ -n "$bad" ]; then
  echo "hosted headers in program code:"
  echo "$bad"
  exit 1
fi
echo "program code includes only freestanding headers"
