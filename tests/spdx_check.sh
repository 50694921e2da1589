#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project carries its licence's SPDX line in its
# first lines, so a file copied into another project keeps its terms.
# Usage: tests/spdx_check.sh [ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
missing=0
while IFS= read -r file; do
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' && continue
  echo "no SPDX line: $file" >&2
  missing=$((missing + 1))
done < <(git ls-files -- '*.cpp' '*.h' '*.S' '*.sh' '*.cmake' '*.ld' '*.py' '*.mjs' '*.js' 'CMakeLists.txt' '*/CMakeLists.txt' \
           'scripts/completion/*' '.ci/run' | grep -v '^emulators/node_modules/')
if [ "$missing" -ne 0 ]; then
  echo "$missing source files without 'SPDX-License-Identifier: MIT'" >&2
  exit 1
fi
echo "every source file carries its SPDX line"
